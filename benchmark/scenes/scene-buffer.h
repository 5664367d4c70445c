// Partial buffer-object updates of a grid through which a sine wave runs.
#ifndef FENBENCH_SCENE_BUFFER_H_
#define FENBENCH_SCENE_BUFFER_H_

#include <utility>
#include <vector>

#include "mesh.h"
#include "program.h"
#include "scene.h"

// The wave grid: every vertex carries its own position and the three
// corners of its triangle, so the fragment shader can draw edges.
class WaveMesh {
public:
    WaveMesh(double length, double width, size_t nlength, size_t nwidth, double wavelength, double duty_cycle);
    ~WaveMesh();
    WaveMesh(const WaveMesh&) = delete;
    WaveMesh& operator=(const WaveMesh&) = delete;

    // Rewrites the heights the wave changed and uploads only their vertex
    // ranges. Returns the ranges uploaded (inclusive vertex indices).
    std::vector<std::pair<size_t, size_t>> update(double elapsed);
    Mesh& mesh() { return mesh_; }
    Program& program() { return program_; }

    double wave_func(double x);
    double displacement(size_t n, double elapsed);
    size_t vertex_length_index(size_t v) const;

private:
    void create_program();
    void create_mesh();
    void reset();

    Mesh mesh_;
    Program program_;
    double length_;
    double width_;
    size_t nlength_;
    size_t nwidth_;
    double wave_k_;
    double wave_period_;
    double wave_full_period_;
    double wave_velocity_;
    std::vector<double> displacement_;
};

struct SceneBufferPrivate;

class SceneBuffer : public Scene {
public:
    // Upper bounds of "columns" and "rows"; their product sets the vertex
    // count (6 per cell), so larger grids fail setup.
    static const unsigned kMaxColumns = 4096;
    static const unsigned kMaxRows = 4096;
    static const unsigned long kMaxCells = 1u << 20;

    explicit SceneBuffer(Canvas& canvas);
    ~SceneBuffer() override;
    bool supported(bool show_errors) override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    SceneBufferPrivate* priv_;
};

#endif  // FENBENCH_SCENE_BUFFER_H_

// Triangle-list vertices with a free format, drawn from client arrays or
// buffer objects.
#ifndef FENBENCH_MESH_H_
#define FENBENCH_MESH_H_

#include <utility>
#include <vector>

#include "vec.h"

// Collects vertices as rows of floats, one attribute at a time, and holds the state needed to draw
// them. The model code shows the order of calls for filling it: reset(), set_vertex_format(), then
// for each vertex next_vertex() followed by one set_attrib() per attribute. After that the work
// goes through one of two matching sets of build, update, render and delete methods, one for
// arrays and one for buffers.
class Mesh {
public:
    enum VBOUpdateMethod {
        VBOUpdateMethodMap = 0,
        VBOUpdateMethodSubData = 1,
    };
    enum VBOUsage {
        VBOUsageStatic = 0,
        VBOUsageStream = 1,
        VBOUsageDynamic = 2,
    };
    // The four corners are passed as non-const references, so the function can change them in
    // place.
    typedef void (*grid_configuration_func)(Mesh& mesh, int x, int y, int n_x, int n_y, LibMatrix::vec3& ul,
                                            LibMatrix::vec3& ll, LibMatrix::vec3& ur, LibMatrix::vec3& lr);

    Mesh();
    ~Mesh();
    // vertex_arrays_ holds raw pointers and vbos_ holds buffer ids; a copied mesh would share both
    // with the first.
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    void set_vertex_format(const std::vector<int>& format);
    void set_attrib_locations(const std::vector<int>& locations);
    // pos counts the entries of the vertex format from 0, not the attribute locations: with a
    // format of {3, 3, 2}, pos 2 is the two-float entry and takes a vec2.
    void set_attrib(unsigned int pos, const LibMatrix::vec2& v, std::vector<float>* vertex = nullptr);
    void set_attrib(unsigned int pos, const LibMatrix::vec3& v, std::vector<float>* vertex = nullptr);
    void set_attrib(unsigned int pos, const LibMatrix::vec4& v, std::vector<float>* vertex = nullptr);
    void next_vertex();
    std::vector<std::vector<float>>& vertices() { return vertices_; }
    int vertex_size() const { return vertex_size_; }
    const std::vector<std::pair<int, int>>& vertex_format() const { return vertex_format_; }

    // Stores the choice only; this call by itself touches no array or buffer that is already
    // built.
    void interleave(bool interleave) { interleave_ = interleave; }
    void vbo_update_method(VBOUpdateMethod method) { vbo_update_method_ = method; }
    void vbo_usage(VBOUsage usage) { vbo_usage_ = usage; }

    void build_array();
    void build_vbo();
    // Ranges are (first, last) vertex indices, both inclusive.
    void update_array(const std::vector<std::pair<size_t, size_t>>& ranges);
    void update_vbo(const std::vector<std::pair<size_t, size_t>>& ranges);
    void delete_array();
    void delete_vbo();
    void render_array();
    void render_vbo();
    void reset();
    void make_grid(int n_x, int n_y, double width, double height, double spacing,
                   grid_configuration_func conf_func = nullptr);

private:
    bool check_attrib(unsigned int pos, int size);
    // A range that lies within the vertices, first not after last.
    bool valid_range(const std::pair<size_t, size_t>& range) const;
    std::vector<float>& ensure_vertex();

    std::vector<std::pair<int, int>> vertex_format_;
    std::vector<int> attrib_locations_;
    int vertex_size_;
    std::vector<std::vector<float>> vertices_;
    std::vector<float*> vertex_arrays_;
    std::vector<unsigned int> vbos_;
    std::vector<float*> attrib_data_ptr_;
    int vertex_stride_;
    bool interleave_;
    VBOUpdateMethod vbo_update_method_;
    VBOUsage vbo_usage_;
    // Sub-data uploads gather each range here; kept to avoid a per-frame allocation.
    std::vector<float> staging_;
};

#endif  // FENBENCH_MESH_H_

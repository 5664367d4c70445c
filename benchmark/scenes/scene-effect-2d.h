// A full-screen 2D convolution whose kernel is an option.
#ifndef FENBENCH_SCENE_EFFECT_2D_H_
#define FENBENCH_SCENE_EFFECT_2D_H_

#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "mesh.h"
#include "program.h"
#include "scene.h"
#include "vec.h"

class SceneEffect2D : public Scene {
public:
    // Upper bound of kernel elements: one texture fetch each per fragment.
    static const unsigned kMaxKernelElements = 1024;

    explicit SceneEffect2D(Canvas& canvas);
    ~SceneEffect2D() override;
    bool load() override;
    void unload() override;
    bool setup() override;
    void teardown() override;
    void update() override;
    void draw() override;
    ValidationResult validate() override;

private:
    Program program_;
    Mesh mesh_;
    uint32_t texture_;
};

// Kernel text helpers, exposed for tests.
namespace effect2d {
// "a,b,c;d,e,f": rows at ';', elements at ','. False (logged) when the rows
// differ in length; an empty text gives height 0.
bool parse_matrix(const std::string& str, std::vector<float>& matrix, unsigned int& width, unsigned int& height);
// Divides by the sum, or by the positive sum when the sum is about 0.
void normalize(std::vector<float>& kernel);
std::string kernel_printout(const std::vector<float>& kernel, unsigned int width);
LibMatrix::vec2 calc_offset(unsigned int i, unsigned int width, unsigned int height);
// Empty when the kernel size does not match width x height.
std::string create_convolution_fragment_shader(Canvas& canvas, std::vector<float>& array, unsigned int width,
                                               unsigned int height);
}  // namespace effect2d

#endif  // FENBENCH_SCENE_EFFECT_2D_H_

/*
 * Turns a kernel given as text into a fragment shader that convolves a texture over the canvas.
 * During setup the text is parsed into a row-by-row array, optionally normalised, then unrolled
 * into one texture fetch per element, so the weights are fixed in the program and a new kernel
 * needs another setup. load supplies the texture that draw binds, while setup leaves the program
 * current and the mesh built for draw. validate parses the option again and has a reference pixel
 * for two kernels.
 */
#include "scene-effect-2d.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "texture.h"
#include "util.h"

namespace effect2d {

// Values are appended to matrix, which is not cleared first, so callers pass an empty one. On
// failure the rows before the bad one stay in it, and width and height keep their old values.
bool parse_matrix(const std::string& str, std::vector<float>& matrix, unsigned int& width, unsigned int& height)
{
    std::vector<std::string> rows;
    // UINT32_MAX marks that no row has set the width yet: the first row may have any length, and
    // later ones are compared with it.
    unsigned int w = UINT32_MAX;

    Util::split(str, ';', rows, Util::SplitModeNormal);
    Log::debug("Parsing kernel matrix:\n");
    static const std::string format("%f ");
    static const std::string format_cont(Log::continuation_prefix + format);

    for (unsigned int i = 0; i < rows.size(); i++) {
        std::vector<std::string> elems;
        Util::split(rows[i], ',', elems, Util::SplitModeNormal);

        if (w != UINT32_MAX && elems.size() != w) {
            Log::error("Matrix row %u contains %u elements, whereas previous rows had %u\n", i,
                       static_cast<unsigned int>(elems.size()), w);
            return false;
        }
        w = static_cast<unsigned int>(elems.size());

        for (unsigned int j = 0; j < elems.size(); j++) {
            float f = Util::fromString<float>(elems[j]);
            matrix.push_back(f);
            if (j == 0) {
                Log::debug(format.c_str(), f);
            } else {
                Log::debug(format_cont.c_str(), f);
            }
        }
        Log::debug("%s\n", Log::continuation_prefix.c_str());
    }

    width = w;
    height = static_cast<unsigned int>(rows.size());
    return true;
}

void normalize(std::vector<float>& kernel)
{
    // Summed in double to limit rounding over many elements. Fifteen ones sum to 15, so each
    // becomes about 0.0667. For 0,1,0;1,-4,1;0,1,0 the sum is 0 and the positive part 4, which
    // gives 0.25 and -1.
    double acc = 0.0;
    for (float f : kernel) {
        acc += f;
    }
    float sum = static_cast<float>(acc);

    // A kernel summing to about 0 (edge detection) is scaled by its
    // positive part instead.
    if (std::fabs(sum) < 1e-8f) {
        acc = 0.0;
        for (float f : kernel) {
            if (f > 0.0f) {
                acc += f;
            }
        }
        sum = static_cast<float>(acc);
    }
    // Still zero when no element is positive, as in an all-zero kernel, which is then left
    // unchanged instead of being divided into NaN.
    if (sum == 0.0f) {
        return;
    }
    for (float& f : kernel) {
        f /= sum;
    }
}

std::string kernel_printout(const std::vector<float>& kernel, unsigned int width)
{
    std::stringstream ss;
    ss << std::fixed;
    for (size_t i = 0; i < kernel.size(); i++) {
        ss << kernel[i] << " ";
        // The width test comes first because i % 0 is undefined.
        if (width > 0 && i % width == width - 1) {
            ss << std::endl;
        }
    }
    return ss.str();
}

// Maps a row-by-row index to steps from the centre element, with the first row at the highest y.
// In a 3 x 3 kernel index 0 gives (-1, 1), 4 gives (0, 0) and 8 gives (1, -1). An even size has no
// middle, so 4 columns run from -1 to 2.
LibMatrix::vec2 calc_offset(unsigned int i, unsigned int width, unsigned int height)
{
    // The subtraction is unsigned and wraps below zero; the cast to int turns the wrapped 0 - 1
    // back into -1.
    int x = static_cast<int>(i % width - (width - 1) / 2);
    int y = static_cast<int>((height - 1) / 2 - i / width);
    return LibMatrix::vec2(static_cast<float>(x), static_cast<float>(y));
}

std::string create_convolution_fragment_shader(Canvas& canvas, std::vector<float>& array, unsigned int width,
                                               unsigned int height)
{
    static const std::string frg_shader_filename(Options::data_path + "/shaders/effect-2d-convolution.frag");
    ShaderSource source(frg_shader_filename);

    // The cast widens the product to size_t, so it is not cut to 32 bits before the comparison
    // where size_t is larger.
    if (array.size() != static_cast<size_t>(width) * height) {
        Log::error("Convolution filter size doesn't match supplied dimensions\n");
        return "";
    }

    // A step is one canvas pixel in texture coordinates, 0.00125 at a width of 800, so the
    // distance between samples follows the canvas and not the texture's own size.
    source.add_const("TextureStepX", 1.0f / canvas.width());
    source.add_const("TextureStepY", 1.0f / canvas.height());

    std::stringstream ss_def;
    std::stringstream ss_convolution;
    ss_def << std::fixed;
    // Fixed notation with one decimal writes an offset of -1 as -1.0. A bare -1 would be an
    // integer literal, which GLSL ES does not convert when multiplying by a float.
    ss_convolution.precision(1);
    ss_convolution << std::fixed;
    ss_convolution << "result = ";

    for (unsigned int i = 0; i < array.size(); i++) {
        ss_def << "const float Kernel" << i << " = " << array[i] << ";" << std::endl;
        LibMatrix::vec2 offset = calc_offset(i, width, height);
        ss_convolution << "texture2D(Texture0, TextureCoord + vec2(" << offset.x() << " * TextureStepX, "
                       << offset.y() << " * TextureStepY)) * Kernel" << i;
        if (i != array.size() - 1) {
            ss_convolution << " +" << std::endl;
        }
    }
    ss_convolution << ";" << std::endl;

    source.add(ss_def.str());
    source.replace("$CONVOLUTION$", ss_convolution.str());
    return source.str();
}

}  // namespace effect2d

using namespace effect2d;

SceneEffect2D::SceneEffect2D(Canvas& canvas) : Scene(canvas, "effect2d"), texture_(0)
{
    // The default has a single 1 in the centre, so it leaves the fetched colour unchanged.
    options_["kernel"] = Scene::Option("kernel", "0,0,0;0,1,0;0,0,0",
                                       "The convolution kernel matrix to use [format: \"a,b,c...;d,e,f...\"");
    options_["normalize"] =
        Scene::Option("normalize", "true", "Whether to normalize the supplied convolution kernel matrix", "false,true");
}

SceneEffect2D::~SceneEffect2D() {}

bool SceneEffect2D::load()
{
    // Alone this scene may be the first to use the texture table.
    Texture::find_textures();
    GLuint texture = 0;
    Texture::load("effect-2d", &texture, GL_NEAREST, GL_NEAREST, 0);
    texture_ = texture;
    running_ = false;
    return true;
}

void SceneEffect2D::unload()
{
    GLuint texture = texture_;
    glDeleteTextures(1, &texture);
    texture_ = 0;
}

bool SceneEffect2D::setup()
{
    if (!Scene::setup()) {
        return false;
    }
    Texture::find_textures();

    // Built on the first call and then kept, so a later change of Options::data_path does not
    // reach it.
    static const std::string vtx_shader_filename(Options::data_path + "/shaders/effect-2d.vert");

    std::vector<float> kernel;
    unsigned int kernel_width = 0;
    unsigned int kernel_height = 0;
    if (!parse_matrix(options_["kernel"].value, kernel, kernel_width, kernel_height)) {
        return false;
    }
    // Checked before the shader text is made, since that grows by a constant and a fetch per
    // element. The largest square kernel that passes is 32 x 32.
    if (kernel.size() > kMaxKernelElements) {
        Log::info("Warning: option 'kernel' must not have more than %u elements\n", kMaxKernelElements);
        return false;
    }

    if (options_["normalize"].value == "true") {
        normalize(kernel);
        Log::debug("Normalized kernel matrix:\n%s", kernel_printout(kernel, kernel_width).c_str());
    }

    ShaderSource vtx_source(vtx_shader_filename);
    ShaderSource frg_source;
    frg_source.append(create_convolution_fragment_shader(canvas_, kernel, kernel_width, kernel_height));

    if (!Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str(), "None", "None")) {
        return false;
    }

    mesh_.set_vertex_format(std::vector<int>{3});
    mesh_.make_grid(1, 1, 2.0, 2.0, 0.0);
    mesh_.build_vbo();
    // Attribute locations are known only after linking, so this has to follow the shader loading.
    mesh_.set_attrib_locations(std::vector<int>{program_["position"].location()});

    // Uniforms are set on the current program, so start comes first. The sampler gets unit 0, the
    // unit draw binds the texture to, and the program stays current because draw does not start
    // it.
    program_.start();
    program_["Texture0"] = 0;

    start_running();
    return true;
}

void SceneEffect2D::teardown()
{
    mesh_.reset();
    Program::stop();
    program_.release();
    Scene::teardown();
}

void SceneEffect2D::update()
{
    Scene::update();
}

void SceneEffect2D::draw()
{
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    mesh_.render_vbo();
}

Scene::ValidationResult SceneEffect2D::validate()
{
    // The distance between two colours that differ by 1 in each of red, green and blue.
    static const double radius_3d(std::sqrt(3.0));

    struct Kernel {
        std::vector<float> values;
        unsigned int width = 0;
        unsigned int height = 0;
        // The shape counts as well as the values: 5 x 3 and 3 x 5 kernels of ones hold equal
        // arrays.
        bool operator==(const Kernel& o) const
        {
            return values == o.values && width == o.width && height == o.height;
        }
    };
    Kernel edge;
    Kernel blur;
    Kernel kernel;
    if (!parse_matrix("0,1,0;1,-4,1;0,1,0;", edge.values, edge.width, edge.height) ||
        !parse_matrix("1,1,1,1,1;1,1,1,1,1;1,1,1,1,1;", blur.values, blur.width, blur.height) ||
        !parse_matrix(options_["kernel"].value, kernel.values, kernel.width, kernel.height)) {
        return Scene::ValidationUnknown;
    }

    Canvas::Pixel ref;
    if (kernel == edge) {
        ref = Canvas::Pixel(0x17, 0x0c, 0x2f, 0xff);
    } else if (kernel == blur) {
        ref = Canvas::Pixel(0xc7, 0xe1, 0x8d, 0xff);
    } else {
        return Scene::ValidationUnknown;
    }

    return check_scene_pixel(canvas_, 452, 237, ref, radius_3d);
}

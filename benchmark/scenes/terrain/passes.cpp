/*
 * Builds and configures the shader programs of the terrain scene's texture passes and implements
 * the additive overlay. Each texture pass creates its program on the heap before its base class is
 * constructed, hands it over by reference and keeps a pointer of its own to delete it. Uniforms
 * are written between start() and stop(), because GL stores them in the program in use. The blur
 * differs in that part of its fragment shader is written here as text, from radius, sigma,
 * direction and tilt shift.
 */
#include <cmath>
#include <sstream>

#include "gl-headers.h"
#include "options.h"
#include "renderer.h"
#include "scene.h"
#include "util.h"

namespace {

// These are starting values: the pass exposes its program through program(), so a caller can
// change time and uvOffset between frames.
Program* noise_program()
{
    Program* program = TextureRenderer::make_program("terrain-noise.frag");
    program->start();
    (*program)["time"] = 1.0f;
    (*program)["uvOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    (*program)["uvScale"] = SimplexNoiseRenderer::uv_scale();
    Program::stop();
    return program;
}

// The resolution uniform is left out, because the target's size is known only at setup; the two
// setup methods of NormalFromHeightRenderer fill it in.
Program* normal_from_height_program()
{
    Program* program = TextureRenderer::make_program("terrain-normalmap.frag");
    program->start();
    (*program)["heightMap"] = 0;
    (*program)["height"] = 0.05f;
    (*program)["uvOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    (*program)["uvScale"] = LibMatrix::vec2(1.0f, 1.0f);
    Program::stop();
    return program;
}

Program* luminance_program()
{
    Program* program = TextureRenderer::make_program("terrain-luminance.frag");
    program->start();
    (*program)["tDiffuse"] = 0;
    (*program)["uvOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    (*program)["uvScale"] = LibMatrix::vec2(1.0f, 1.0f);
    Program::stop();
    return program;
}

Program* blur_program(int radius, BlurRenderer::BlurDirection direction, const LibMatrix::vec2& step, float sigma,
                      float tilt_shift)
{
    ShaderSource vtx_source;
    ShaderSource frg_source;
    BlurRenderer::create_blur_shaders(vtx_source, frg_source, radius, sigma, direction, tilt_shift);
    // The generated convolution names a step constant only for the axes it samples, so just those
    // are defined. This has to happen before str() hands the finished source to the loader.
    if (direction == BlurRenderer::BlurDirectionHorizontal || direction == BlurRenderer::BlurDirectionBoth) {
        frg_source.add_const("TextureStepX", step.x());
    }
    if (direction == BlurRenderer::BlurDirectionVertical || direction == BlurRenderer::BlurDirectionBoth) {
        frg_source.add_const("TextureStepY", step.y());
    }
    Program* program = new Program();
    Scene::load_shaders_from_strings(*program, vtx_source.str(), frg_source.str());
    program->start();
    (*program)["Texture0"] = 0;
    (*program)["uvOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    (*program)["uvScale"] = LibMatrix::vec2(1.0f, 1.0f);
    Program::stop();
    return program;
}

}  // namespace

// SimplexNoiseRenderer

SimplexNoiseRenderer::SimplexNoiseRenderer() : TextureRenderer(*noise_program()), noise_program_(&program()) {}

SimplexNoiseRenderer::~SimplexNoiseRenderer()
{
    // The base class holds just a reference to this program, so the delete has to happen here.
    delete noise_program_;
}

// NormalFromHeightRenderer

NormalFromHeightRenderer::NormalFromHeightRenderer()
    : TextureRenderer(*normal_from_height_program()), normal_from_height_program_(&program())
{
}

NormalFromHeightRenderer::~NormalFromHeightRenderer()
{
    delete normal_from_height_program_;
}

// The resolution must follow the target, so both setup paths run the base setup and then write the
// new size.
void NormalFromHeightRenderer::setup_onscreen(Canvas& canvas)
{
    TextureRenderer::setup_onscreen(canvas);
    program().start();
    program()["resolution"] =
        LibMatrix::vec2(static_cast<float>(canvas.width()), static_cast<float>(canvas.height()));
    Program::stop();
}

void NormalFromHeightRenderer::setup_offscreen(const LibMatrix::vec2& size, bool has_depth)
{
    TextureRenderer::setup_offscreen(size, has_depth);
    program().start();
    program()["resolution"] = size;
    Program::stop();
}

// LuminanceRenderer

LuminanceRenderer::LuminanceRenderer() : TextureRenderer(*luminance_program()), luminance_program_(&program()) {}

LuminanceRenderer::~LuminanceRenderer()
{
    delete luminance_program_;
}

// BlurRenderer

BlurRenderer::BlurRenderer(int radius, float sigma, BlurDirection direction, const LibMatrix::vec2& step,
                           float tilt_shift)
    : TextureRenderer(*blur_program(radius, direction, step, sigma, tilt_shift)), blur_program_(&program())
{
}

BlurRenderer::~BlurRenderer()
{
    delete blur_program_;
}

void BlurRenderer::create_blur_shaders(ShaderSource& vtx_source, ShaderSource& frg_source, int radius, float sigma,
                                       BlurDirection direction, float tilt_shift)
{
    vtx_source.append_file(TextureRenderer::vertex_file());
    frg_source.append_file(Options::data_path + "/shaders/terrain-blur.frag");

    // A sigma of 0 would make s2 zero and the weights below divide by it; anything under 1 is
    // raised to 1.
    if (sigma < 1.0f) {
        sigma = 1.0f;
    }

    // Weights of one side, normalised over the symmetric kernel -r..r.
    std::vector<float> kernel;
    float s2 = 2.0f * sigma * sigma;
    float sum = 0.0f;
    for (int i = 0; i <= radius; i++) {
        float w = static_cast<float>(1.0 / std::sqrt(M_PI * s2)) * std::exp(-static_cast<float>(i * i) / s2);
        kernel.push_back(w);
        sum += w;
    }
    // Doubling the one-sided sum counts the centre twice, so kernel[0] comes off again. For radius
    // 1 and sigma 1 the weights are 0.399 and 0.242, and their sum 0.641 becomes 0.883. Kernel0 is
    // then 0.452 and Kernel1 0.274, and 0.452 + 2 * 0.274 gives 1. A negative radius leaves the
    // kernel empty, hence the check.
    if (!kernel.empty()) {
        sum += sum - kernel[0];
    }
    for (size_t i = 0; i < kernel.size(); i++) {
        frg_source.add_const("Kernel" + Util::toString(i), kernel[i] / sum);
    }
    frg_source.add_const("TiltShift", tilt_shift);

    std::stringstream ss;
    bool horizontal = direction == BlurDirectionHorizontal || direction == BlurDirectionBoth;
    bool vertical = direction == BlurDirectionVertical || direction == BlurDirectionBoth;
    if (horizontal) {
        // At 1.0 the divisor abs(1.0 - TiltShift) would be 0, so the step stays constant.
        // Otherwise it grows with the distance from the line y = TiltShift: for 0.5 it is 0 at y =
        // 0.5, half at 0.75 and full at 1.0.
        if (tilt_shift == 1.0f) {
            ss << "const float stepX = TextureStepX;" << std::endl;
        } else {
            ss << "float stepX = TextureStepX * abs(TiltShift - TextureCoord.y) / abs(1.0 - TiltShift);"
               << std::endl;
        }
    }
    if (vertical) {
        if (tilt_shift == 1.0f) {
            ss << "const float stepY = TextureStepY;" << std::endl;
        } else {
            ss << "float stepY = TextureStepY * abs(TiltShift - TextureCoord.y) / abs(1.0 - TiltShift);"
               << std::endl;
        }
    }
    ss << "result = " << std::endl;
    // Each term ends in a plus sign, so a closing 0.0 completes the sum. Radius 1 gives the
    // offsets -1.0, 0.0 and 1.0 with Kernel1, Kernel0 and Kernel1. The ".0" is needed because GLSL
    // ES does not convert int to float implicitly.
    if (direction == BlurDirectionHorizontal) {
        for (int i = -radius; i <= radius; i++) {
            ss << "texture2D(Texture0, TextureCoord + vec2(" << i << ".0 * stepX, 0.0)) * Kernel"
               << static_cast<unsigned>(std::abs(i)) << " +" << std::endl;
        }
        ss << "0.0 ;" << std::endl;
    } else if (direction == BlurDirectionVertical) {
        for (int i = -radius; i <= radius; i++) {
            ss << "texture2D(Texture0, TextureCoord + vec2(0.0, " << i << ".0 * stepY)) * Kernel"
               << static_cast<unsigned>(std::abs(i)) << " +" << std::endl;
        }
        ss << "0.0 ;" << std::endl;
    } else if (direction == BlurDirectionBoth) {
        // Both axes at once cost (2r + 1) squared texture reads: 81 for radius 4, against 9 in
        // each of two single-direction passes.
        for (int i = -radius; i <= radius; i++) {
            for (int j = -radius; j <= radius; j++) {
                ss << "texture2D(Texture0, TextureCoord + vec2(" << i << ".0 * stepX, " << j << ".0 * stepY))"
                   << " * Kernel" << static_cast<unsigned>(std::abs(i)) << " * Kernel"
                   << static_cast<unsigned>(std::abs(j)) << " +" << std::endl;
            }
        }
        ss << " 0.0;" << std::endl;
    }
    frg_source.replace("$CONVOLUTION$", ss.str());
}

// OverlayRenderer

OverlayRenderer::OverlayRenderer(IRenderer& target, float opacity)
    : target_renderer_(target), opacity_(opacity), input_texture_(0)
{
    // Uniforms are set only on a program that built. The quad comes last, as it is tied to the
    // program's position attribute.
    if (TextureRenderer::load_program(program_, "terrain-overlay.frag")) {
        set_uniforms(program_, opacity_);
    }
    TextureRenderer::build_quad(mesh_, program_);
}

void OverlayRenderer::set_uniforms(Program& program, float opacity)
{
    program.start();
    program["tDiffuse"] = 0;
    program["opacity"] = opacity;
    program["uvOffset"] = LibMatrix::vec2(0.0f, 0.0f);
    program["uvScale"] = LibMatrix::vec2(1.0f, 1.0f);
    Program::stop();
}

void OverlayRenderer::render()
{
    target_renderer_.make_current();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, input_texture_);
    glEnable(GL_BLEND);
    // The source times its alpha is added to what the target holds: 0.3 under a source of 0.4 at
    // alpha 0.5 becomes 0.5. Nothing is cleared here, so the target's own pass has to draw first.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    program_.start();
    mesh_.render_vbo();
    Program::stop();
    // Blending is global GL state; left on, later passes would mix with the old contents of their
    // targets.
    glDisable(GL_BLEND);
    target_renderer_.update_mipmap();
}

// Option strings of the shading, pulsar, loop, terrain and refract scenes
// through set_option and the GL-free shader text generation, and shader
// files whose markers are missing or repeated.
//   first byte: bit 0 selects "file" mode, the other bits pick flags;
//   the rest: an option value, or the content of one shader file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "log.h"
#include "mivo_testing/temp_dir.h"
#include "options.h"
#include "scene-grid.h"
#include "scene-loop.h"
#include "scene-pulsar.h"
#include "scene-refract.h"
#include "scene-shading.h"
#include "scene-terrain.h"
#include "shader-source.h"
#include "terrain/renderer.h"
#include "util.h"

namespace {

// Fuzzes option parsing and shader text building without drawing anything. The first run creates a
// temporary data directory with one small default for each shader file listed here and points
// Options::data_path at it. After that, each input either replaces one of those files for a single
// pass through generate, or is given as the value of each listed scene option and then goes
// through generate as text. The files on disk and the static scenes outlive a run, so both are put
// back to their defaults around each use.
const char* const kFiles[] = {"light-phong.frag", "loop.vert", "loop.frag", "loop-step-simple.all",
                              "loop-step-loop.all", "terrain-texture.vert", "terrain-blur.frag"};
// Paired with kFiles by index, so both tables must keep the same length and order. Where an entry
// contains $...$ markers, they are what the generators have to find and replace.
const char* const kDefaults[] = {
    "vec4 compute_color(vec4 p, vec4 c) { return c; }\nvoid main(void)\n{\n$DO_LIGHTS$}\n",
    "uniform int VertexLoops;\nvoid main(void)\n{\n    float d = 0.0;\n$MAIN$\n    gl_Position = vec4(d);\n}\n",
    "uniform int FragmentLoops;\nvoid main(void)\n{\n    float d = 0.0;\n$MAIN$\n    gl_FragColor = vec4(d);\n}\n",
    "    d = d * 0.9;\n",
    "    for (int i = 0; i < $NLOOPS$; i++) { d = d * 0.9; }\n",
    "void main() { gl_Position = vec4(0.0); }\n",
    "void main() {\nvec4 result;\n$CONVOLUTION$\ngl_FragColor = result;\n}\n",
};

// Set by init before the first write_file, which builds its paths from it.
std::string g_dir;

void write_file(const std::string& name, const std::string& content)
{
    // Truncation leaves no tail of a longer earlier version, and the stream is flushed and closed
    // on return, so the next reader sees the whole content.
    std::ofstream out(g_dir + "/shaders/" + name, std::ios::binary | std::ios::trunc);
    out << content;
}

bool init()
{
    if (!freopen("/dev/null", "w", stdout)) {
        return false;
    }
    // Removed at exit.
    static const MIVO::testing::TempDir dir("fenbench-effect-fuzz");
    g_dir = dir.path();
    // The directories must exist before the loop below, because opening an ofstream does not
    // create them.
    mkdir((g_dir + "/shaders").c_str(), 0755);
    mkdir((g_dir + "/models").c_str(), 0755);
    mkdir((g_dir + "/textures").c_str(), 0755);
    for (size_t i = 0; i < sizeof(kFiles) / sizeof(kFiles[0]); i++) {
        write_file(kFiles[i], kDefaults[i]);
    }
    Options::data_path = g_dir;
    Log::init("fuzz", false);
    return true;
}

// What the scenes' setups make of the counts before any GL call.
void generate(const std::string& text, uint8_t flags)
{
    unsigned lights = 0;
    // Each count is used only if its reader accepted the text; a refused one skips just its own
    // block.
    if (SceneShading::read_light_count(text, lights)) {
        SceneShading::get_fragment_shader_source(g_dir + "/shaders/light-phong.frag", lights);
    }
    int quads = 0;
    if (ScenePulsar::read_quad_count(text, quads)) {
        // The cap of 64 bounds the time spent on a huge but accepted count.
        for (int i = 0; i < quads && i < 64; i++) ScenePulsar::fixed_rotation_speed(i);
    }
    int steps = 0;
    if (read_step_count("fragment-steps", text, steps)) {
        bool loop = flags & 2, uniform = flags & 4;
        SceneLoop::get_vertex_shader_source(steps, loop, uniform);
        SceneLoop::get_fragment_shader_source(steps, loop, uniform);
    }
    ShaderSource refract;
    // Text with no leading number reads as 0, and "1.5x" reads as 1.5, so a constant is generated
    // for every input.
    refract.add_const("RefractiveIndex", Util::fromString<float>(text));
    refract.str();
    float value = Util::fromString<float>(text);
    ShaderSource vtx, frg;
    // The modulos keep both selectors in range. With flags 44, 44 >> 3 gives 5 and (44 >> 1) % 3
    // gives direction 1; bits 1 and 2 also serve as the loop and uniform switches above.
    BlurRenderer::create_blur_shaders(vtx, frg, (flags >> 3) % 6, value,
                                      static_cast<BlurRenderer::BlurDirection>((flags >> 1) % 3), value);
    frg.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Must stay ahead of the scenes: function statics are initialised in the order they are
    // reached, so the data path is set before any scene is constructed.
    static bool ready = init();
    static SceneShading shading(Canvas::dummy());
    static ScenePulsar pulsar(Canvas::dummy());
    static SceneLoop loop(Canvas::dummy());
    static SceneTerrain terrain(Canvas::dummy());
    static SceneRefract refract(Canvas::dummy());
    // Guards the read of data[0] below; an input of one byte is accepted and leaves text empty.
    if (!ready || size < 1) {
        return 0;
    }
    uint8_t flags = data[0];
    // The explicit length keeps zero bytes inside the text.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (flags & 1) {
        // One shader file replaced by the input, then every text built.
        size_t which = (flags >> 1) % (sizeof(kFiles) / sizeof(kFiles[0]));
        // Flags 7, for example, has bit 0 set and 7 >> 1 = 3, which selects loop-step-simple.all.
        write_file(kFiles[which], text);
        // The option text is fixed so that the file content and the flag bits are all that vary.
        generate("3", flags);
        // Restores the default; otherwise the outcome of later inputs would depend on this one and
        // a finding could not be replayed alone.
        write_file(kFiles[which], kDefaults[which]);
        return 0;
    }

    const std::pair<Scene*, const char*> options[] = {
        {&shading, "num-lights"}, {&shading, "shading"},          {&pulsar, "quads"},
        {&pulsar, "texture"},     {&loop, "fragment-steps"},      {&loop, "vertex-steps"},
        {&loop, "vertex-loop"},   {&terrain, "repeat-overlay"},   {&terrain, "bloom"},
        {&refract, "index"},      {&refract, "use-vbo"},
    };
    for (const auto& o : options) {
        // Resetting first means each option is tried on its own, without the value set for the
        // previous option or by an earlier run.
        o.first->reset_options();
        o.first->set_option(o.second, text);
        o.first->construct_title("");
    }
    generate(text, flags);
    return 0;
}

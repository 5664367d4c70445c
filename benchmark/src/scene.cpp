/*
 * Holds the behaviour shared by the scenes: string options, the clock and frame count of a run,
 * and shader program loading. Options are changed as strings through set_option() and turned into
 * numbers by setup(), so a change to the duration or frame limit counts from the next setup().
 * start_running() then starts the clock, each update() counts a frame and may end the run, and
 * average_fps() reads the frame count and times that update() left behind. Most lifecycle methods
 * are virtual, with base versions that do little or nothing.
 */
#include "scene.h"

#include <algorithm>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "program.h"
#include "shader-source.h"
#include "util.h"

namespace {

// The option named opt when there is one and it accepts val (an empty list
// of values accepts any); null otherwise.
Scene::Option* accepting_option(std::map<std::string, Scene::Option>& options, const std::string& opt,
                                const std::string& val)
{
    auto iter = options.find(opt);
    if (iter == options.end()) {
        return nullptr;
    }
    const std::vector<std::string>& values = iter->second.acceptable_values;
    // For show-fps, whose list is "false,true", the value "yes" is refused here, while title has
    // no list and takes any text.
    if (!values.empty() && std::find(values.begin(), values.end(), val) == values.end()) {
        return nullptr;
    }
    return &iter->second;
}

// Adds one shader of the program; on failure logs why and releases the
// program.
bool add_shader(Program& program, GLenum type, const char* kind, const std::string& text,
                const std::string& filename)
{
    Log::debug("Loading %s shader from file %s:\n%s", kind, filename.c_str(), text.c_str());
    program.addShader(type, text);
    if (!program.valid()) {
        Log::error("Failed to add %s shader from file %s:\n  %s\n", kind, filename.c_str(),
                   program.errorMessage().c_str());
        program.release();
        return false;
    }
    return true;
}

}  // namespace

Scene::Option::Option(const std::string& nam, const std::string& val, const std::string& desc,
                      const std::string& values)
    : name(nam), value(val), default_value(val), description(desc), set(false)
{
    Util::split(values, ',', acceptable_values, Util::SplitModeNormal);
}

Scene::Scene(Canvas& canvas, const std::string& name)
    : canvas_(canvas), name_(name), startTime_(0), lastUpdateTime_(0), currentFrame_(0), running_(false),
      duration_(0), nframes_(0)
{
    options_["duration"] = Scene::Option("duration", "10.0", "The duration of each benchmark in seconds");
    options_["nframes"] = Scene::Option("nframes", "", "The number of frames to render");
    options_["vertex-precision"] =
        Scene::Option("vertex-precision", "default,default,default,default",
                      "The precision values for the vertex shader (\"int,float,sampler2d,samplercube\")");
    options_["fragment-precision"] =
        Scene::Option("fragment-precision", "default,default,default,default",
                      "The precision values for the fragment shader (\"int,float,sampler2d,samplercube\")");
    options_["show-fps"] = Scene::Option("show-fps", "false", "Show live FPS counter", "false,true");
    options_["fps-pos"] = Scene::Option("fps-pos", "-1.0,-1.0", "The position on screen where to show FPS");
    options_["fps-size"] = Scene::Option("fps-size", "0.03", "The width of each glyph for the FPS");
    options_["title"] = Scene::Option("title", "", "The scene title to show");
    options_["title-pos"] =
        Scene::Option("title-pos", "-0.7,-1.0", "The position on screen where to show the title");
    options_["title-size"] = Scene::Option("title-size", "0.03", "The width of each glyph in the title");
}

Scene::~Scene() {}

bool Scene::supported(bool /*show_errors*/)
{
    return true;
}

bool Scene::load()
{
    return true;
}

void Scene::unload() {}

bool Scene::setup()
{
    // The limits are parsed once here; update() uses only the parsed numbers.
    duration_ = Util::fromString<double>(options_["duration"].value);
    nframes_ = Util::fromString<unsigned>(options_["nframes"].value);
    // The precision defaults are not tied to this object, so each setup() puts its own in place of
    // those a previous scene left.
    ShaderSource::default_precision(ShaderSource::Precision(options_["vertex-precision"].value),
                                    ShaderSource::ShaderTypeVertex);
    ShaderSource::default_precision(ShaderSource::Precision(options_["fragment-precision"].value),
                                    ShaderSource::ShaderTypeFragment);
    currentFrame_ = 0;
    // The scene is prepared but not yet running; start_running() turns this on.
    running_ = false;
    startTime_ = Util::get_timestamp_us() / 1000000.0;
    lastUpdateTime_ = startTime_;
    return supported(true);
}

void Scene::start_running()
{
    currentFrame_ = 0;
    running_ = true;
    // The clock is read again, because the start time from setup() would count the loading in
    // between as part of the run and lower the average rate.
    startTime_ = Util::get_timestamp_us() / 1000000.0;
    lastUpdateTime_ = startTime_;
}

void Scene::teardown() {}

// Ends the run at whichever limit is reached first. The frame is counted before the checks, so
// with nframes 3 the third call gives currentFrame_ 3 and stops the run.
void Scene::update()
{
    double current_time = Util::get_timestamp_us() / 1000000.0;
    double elapsed_time = current_time - startTime_;
    currentFrame_++;
    lastUpdateTime_ = current_time;
    if (elapsed_time >= duration_) {
        running_ = false;
    }
    // Zero means no frame limit, which leaves the duration alone to end the run.
    if (nframes_ > 0 && currentFrame_ >= nframes_) {
        running_ = false;
    }
}

void Scene::draw() {}

std::string Scene::info_string(const std::string& title)
{
    return "[" + name_ + "] " + construct_title(title);
}

// Frames divided by the seconds between the start and the last update, with the fraction cut off:
// 599 frames in 10 seconds give 59.
unsigned Scene::average_fps()
{
    double elapsed = lastUpdateTime_ - startTime_;
    // No update yet (validation draws without one): no rate rather than 0/0.
    if (!(elapsed > 0.0)) {
        return 0;
    }
    double fps = currentFrame_ / elapsed;
    // Converting a double beyond the range of unsigned is undefined, so a huge rate from a tiny
    // elapsed time is capped first.
    if (fps >= 4294967295.0) {
        return 4294967295u;
    }
    return static_cast<unsigned>(fps);
}

Scene::ValidationResult Scene::validate()
{
    return ValidationUnknown;
}

// A refused option leaves everything as it was. An accepted one is also marked as set, which makes
// construct_title() list it.
bool Scene::set_option(const std::string& opt, const std::string& val)
{
    Option* option = accepting_option(options_, opt, val);
    if (!option) {
        return false;
    }
    option->value = val;
    option->set = true;
    return true;
}

void Scene::reset_options()
{
    for (auto& entry : options_) {
        // Defaults changed through set_option_default() become the current values here.
        entry.second.value = entry.second.default_value;
        entry.second.set = false;
    }
}

// Changes only the default. The current value stays as it is until reset_options() copies the
// default over, and the option does not count as set.
bool Scene::set_option_default(const std::string& opt, const std::string& val)
{
    Option* option = accepting_option(options_, opt, val);
    if (!option) {
        return false;
    }
    option->default_value = val;
    return true;
}

// A title passed in wins. Otherwise the options that were set are joined in key order, as the map
// is sorted: nframes 100 and duration 5 give "duration=5:nframes=100:".
std::string Scene::construct_title(const std::string& title)
{
    if (!title.empty()) {
        return title;
    }
    std::string result;
    for (auto& entry : options_) {
        if (entry.second.set || Options::show_all_options) {
            result += entry.first + "=" + entry.second.value + ":";
        }
    }
    return result.empty() ? "<default>:" : result;
}

bool Scene::load_shaders_from_strings(Program& program, const std::string& vtx_shader,
                                      const std::string& frg_shader, const std::string& vtx_shader_filename,
                                      const std::string& frg_shader_filename)
{
    program.init();
    // The fragment shader is not tried when the vertex shader fails. add_shader() has already
    // logged the error and released the program by then, so there is nothing left to undo.
    if (!add_shader(program, GL_VERTEX_SHADER, "vertex", vtx_shader, vtx_shader_filename) ||
        !add_shader(program, GL_FRAGMENT_SHADER, "fragment", frg_shader, frg_shader_filename)) {
        return false;
    }
    program.build();
    if (!program.ready()) {
        Log::error("Failed to link program created from files %s and %s:  %s\n", vtx_shader_filename.c_str(),
                   frg_shader_filename.c_str(), program.errorMessage().c_str());
        program.release();
        return false;
    }
    return true;
}

Scene& Scene::dummy()
{
    // Built on the first call and shared by all callers, so option changes made through one
    // reference are seen through the others.
    static Scene dummy_scene(Canvas::dummy(), "");
    return dummy_scene;
}

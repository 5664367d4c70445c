/*
 * Draws a wireframe grid with a travelling wave and rewrites only the vertices the wave touches,
 * to exercise vertex buffer updates. SceneBuffer reads and checks its options in setup and then
 * creates a WaveMesh, which owns the shader program and the mesh. On each update the elapsed time
 * gives the height of every line across the mesh, changed lines are merged into vertex ranges, and
 * those ranges are passed to the buffer. The wave exists only between a successful setup and
 * teardown, and update and draw do nothing without it.
 */
#include "scene-buffer.h"

#include <cmath>

#include "gl-headers.h"
#include "log.h"
#include "options.h"
#include "scene-pixel-check.h"
#include "shader-source.h"
#include "stack.h"
#include "util.h"

namespace {

const std::string& vtx_shader_filename()
{
    // Built on the first call and kept, so Options::data_path must be set by then; later changes
    // to it have no effect here.
    static const std::string name(Options::data_path + "/shaders/buffer-wireframe.vert");
    return name;
}

const std::string& frg_shader_filename()
{
    static const std::string name(Options::data_path + "/shaders/buffer-wireframe.frag");
    return name;
}

void wave_grid_conf(Mesh& mesh, int /*x*/, int /*y*/, int /*n_x*/, int /*n_y*/, LibMatrix::vec3& ul,
                    LibMatrix::vec3& ll, LibMatrix::vec3& ur, LibMatrix::vec3& lr)
{
    // Triangles (ll, ur, ul) and (ur, ll, lr): the odd positions lie on the
    // cell's right edge, which vertex_length_index relies on.
    LibMatrix::vec3 corners[6] = {ll, ur, ul, ur, ll, lr};
    for (int k = 0; k < 6; k++) {
        mesh.next_vertex();
        mesh.set_attrib(0, corners[k]);
        // Attributes 1 to 3 repeat the three corners of the vertex's own triangle, the same for
        // all its vertices. 3 * (k / 3) is the triangle's first corner: k = 4 gives 3, so corners
        // 3, 4 and 5 are stored.
        mesh.set_attrib(1, corners[3 * (k / 3)]);
        mesh.set_attrib(2, corners[3 * (k / 3) + 1]);
        mesh.set_attrib(3, corners[3 * (k / 3) + 2]);
    }
}

}  // namespace

WaveMesh::WaveMesh(double length, double width, size_t nlength, size_t nwidth, double wavelength,
                   double duty_cycle)
    : length_(length), width_(width), nlength_(nlength), nwidth_(nwidth)
{
    // One wave spans wavelength * length, and the pattern repeats after that span divided by
    // duty_cycle. With length 5, wavelength 0.50005 and duty cycle 0.5, the wave is 2.50025 long
    // and repeats every 5.0005, so about half the mesh moves at a time.
    wave_k_ = 2 * M_PI / (wavelength * length);
    wave_period_ = 2.0 * M_PI / wave_k_;
    wave_full_period_ = wave_period_ / duty_cycle;
    // The wave travels one mesh length in 10 units of elapsed time.
    wave_velocity_ = 0.1 * length;
    // There is one entry per line across the mesh, and nlength_ cells have nlength_ + 1 such
    // lines.
    displacement_.assign(nlength_ + 1, 0.0);
    // Comes before create_mesh, which asks the program for its attribute locations.
    create_program();
    create_mesh();
}

WaveMesh::~WaveMesh()
{
    reset();
}

// Returns one full sine of height 0.2 over the first wave_period_ of each repeat and exactly 0
// over the rest.
double WaveMesh::wave_func(double x)
{
    double r = fmod(x, wave_full_period_);
    // fmod keeps the sign of x, and x turns negative as the wave moves on. With a repeat of
    // 5.0005, x = -1 becomes 4.0005.
    if (r < 0) {
        r += wave_full_period_;
    }
    if (r > wave_period_) {
        return 0.0;
    }
    return 0.2 * std::sin(wave_k_ * r);
}

double WaveMesh::displacement(size_t n, double elapsed)
{
    double x = static_cast<double>(n) * length_ / nlength_;
    return wave_func(x - wave_velocity_ * elapsed);
}

size_t WaveMesh::vertex_length_index(size_t v) const
{
    return v / (nwidth_ * 6) + (v % 2);
}

// Returns the changed parts as inclusive vertex index ranges; the list is empty when nothing
// moved.
std::vector<std::pair<size_t, size_t>> WaveMesh::update(double elapsed)
{
    std::vector<std::pair<size_t, size_t>> ranges;
    for (size_t n = 0; n <= nlength_; n++) {
        double d = displacement(n, elapsed);
        // An exact comparison is enough, since the flat stretch yields 0.0 every time and so drops
        // out of the update.
        if (d != displacement_[n]) {
            // Line n is also the far edge of the cells before it, so a new range starts at n - 1,
            // and a change right after the last range extends it. At n = 0 the list is still
            // empty, so n - 1 is not evaluated there.
            if (!ranges.empty() && ranges.back().second == n - 1) {
                ranges.back().second = n;
            } else if (n > 0) {
                ranges.push_back(std::make_pair(n - 1, n));
            } else {
                ranges.push_back(std::make_pair(n, n));
            }
        }
        displacement_[n] = d;
    }

    std::vector<std::vector<float>>& vertices = mesh_.vertices();
    // Runs only after all displacements are stored, because a triangle reads the heights of both
    // of its lines.
    for (std::pair<size_t, size_t>& range : ranges) {
        size_t vstart = range.first * nwidth_ * 6 + (range.first % 2);
        size_t vend = range.second < nlength_ ? (range.second + 1) * nwidth_ * 6 : range.second * nwidth_ * 6;
        for (size_t v = vstart; v < vend; v++) {
            size_t vt = 3 * (v / 3);
            std::vector<float>& vertex = vertices[v];
            // Offsets 2, 5, 8 and 11 are the z values of the four 3-float attributes; they depend
            // on the vertex format chosen in create_mesh.
            vertex[2] = static_cast<float>(displacement_[vertex_length_index(v)]);
            vertex[5] = static_cast<float>(displacement_[vertex_length_index(vt)]);
            vertex[8] = static_cast<float>(displacement_[vertex_length_index(vt + 1)]);
            vertex[11] = static_cast<float>(displacement_[vertex_length_index(vt + 2)]);
        }
        // Reuses the list in place: from here on it holds vertex indices instead of line numbers.
        range = std::make_pair(vstart, vend - 1);
    }
    mesh_.update_vbo(ranges);
    return ranges;
}

void WaveMesh::create_program()
{
    ShaderSource vtx_source(vtx_shader_filename());
    ShaderSource frg_source(frg_shader_filename());
    // A failure is logged; the mesh is built all the same.
    Scene::load_shaders_from_strings(program_, vtx_source.str(), frg_source.str(), "None", "None");
}

void WaveMesh::create_mesh()
{
    // Four attributes of three floats, in the order wave_grid_conf fills them; the locations below
    // must be pushed in that same order.
    mesh_.set_vertex_format(std::vector<int>{3, 3, 3, 3});
    std::vector<int> attrib_locations;
    attrib_locations.push_back(program_["position"].location());
    attrib_locations.push_back(program_["tvertex0"].location());
    attrib_locations.push_back(program_["tvertex1"].location());
    attrib_locations.push_back(program_["tvertex2"].location());
    mesh_.set_attrib_locations(attrib_locations);
    mesh_.make_grid(static_cast<int>(nlength_), static_cast<int>(nwidth_), length_, width_, 0.0, wave_grid_conf);
}

void WaveMesh::reset()
{
    Program::stop();
    program_.release();
    mesh_.reset();
}

// Owns the wave. Teardown deletes it and clears the pointer, so the destructor frees it only if
// teardown did not run.
struct SceneBufferPrivate {
    SceneBufferPrivate() : wave(nullptr) {}
    ~SceneBufferPrivate() { delete wave; }
    WaveMesh* wave;
};

SceneBuffer::SceneBuffer(Canvas& canvas) : Scene(canvas, "buffer"), priv_(new SceneBufferPrivate())
{
    options_["interleave"] =
        Scene::Option("interleave", "false", "Whether to interleave vertex attribute data", "false,true");
    options_["update-method"] =
        Scene::Option("update-method", "map", "Which method to use to update vertex data", "map,subdata");
    options_["update-fraction"] = Scene::Option(
        "update-fraction", "1.0", "The fraction of the mesh length that is updated at every iteration (0.0-1.0)");
    options_["update-dispersion"] =
        Scene::Option("update-dispersion", "0.0", "How dispersed the updates are [0.0 - 1.0]");
    options_["columns"] = Scene::Option("columns", "100", "The number of mesh subdivisions length-wise");
    options_["rows"] = Scene::Option("rows", "20", "The number of mesh subdisivisions width-wise");
    options_["buffer-usage"] =
        Scene::Option("buffer-usage", "static", "How the buffer will be used", "static,stream,dynamic");
}

SceneBuffer::~SceneBuffer()
{
    delete priv_;
}

bool SceneBuffer::supported(bool show_errors)
{
    // Any value other than "subdata" counts as mapping, as in setup, and needs both extension
    // functions.
    if (options_["update-method"].value != "subdata" &&
        (GLExtensions::MapBuffer == nullptr || GLExtensions::UnmapBuffer == nullptr)) {
        if (show_errors) {
            Log::error("Requested MapBuffer VBO update method but GL_OES_mapbuffer is not supported!\n");
        }
        return false;
    }
    return true;
}

bool SceneBuffer::load()
{
    running_ = false;
    return true;
}

void SceneBuffer::unload() {}

bool SceneBuffer::setup()
{
    if (!Scene::setup()) {
        return false;
    }

    bool interleave = options_["interleave"].value == "true";
    Mesh::VBOUpdateMethod update_method =
        options_["update-method"].value == "subdata" ? Mesh::VBOUpdateMethodSubData : Mesh::VBOUpdateMethodMap;
    Mesh::VBOUsage usage = Mesh::VBOUsageStatic;
    if (options_["buffer-usage"].value == "stream") {
        usage = Mesh::VBOUsageStream;
    } else if (options_["buffer-usage"].value == "dynamic") {
        usage = Mesh::VBOUsageDynamic;
    }
    // Text that is not a number reads as 0, which the check below refuses for the fraction but
    // which is a valid dispersion.
    double update_fraction = Util::fromString<double>(options_["update-fraction"].value);
    double update_dispersion = Util::fromString<double>(options_["update-dispersion"].value);
    // Signed reads, so that "-1" is refused instead of wrapping around.
    long long nlength = Util::fromString<long long>(options_["columns"].value);
    long long nwidth = Util::fromString<long long>(options_["rows"].value);

    if (nlength < 1 || nlength > kMaxColumns) {
        Log::info("Warning: option 'columns' must lie in 1..%u\n", kMaxColumns);
        return false;
    }
    if (nwidth < 1 || nwidth > kMaxRows) {
        Log::info("Warning: option 'rows' must lie in 1..%u\n", kMaxRows);
        return false;
    }
    // Done after the two range checks, so both factors are positive and bounded when they are
    // multiplied.
    if (static_cast<unsigned long>(nlength * nwidth) > kMaxCells) {
        Log::info("Warning: options 'columns' and 'rows' give more than %lu cells\n", kMaxCells);
        return false;
    }
    // Written as a negation so that NaN is refused too. A zero fraction would make the wave length
    // zero and be a divisor in the WaveMesh constructor.
    if (!(update_fraction > 0.0)) {
        Log::info("Warning: option 'update-fraction' must be greater than 0\n");
        return false;
    }

    // More dispersion means a shorter wave that repeats more often, with the same moving share.
    // The 0.0001 keeps the wavelength above zero at dispersion 1.0. All refusals come earlier, so
    // a failed setup allocates nothing here.
    priv_->wave = new WaveMesh(5.0, 2.0, static_cast<size_t>(nlength), static_cast<size_t>(nwidth),
                               update_fraction * (1.0 - update_dispersion + 0.0001), update_fraction);

    Mesh& mesh = priv_->wave->mesh();
    // The layout, update method and usage are set before build_vbo creates the buffer.
    mesh.interleave(interleave);
    mesh.vbo_update_method(update_method);
    mesh.vbo_usage(usage);
    mesh.build_vbo();

    // The program has to be current before its uniforms are set.
    priv_->wave->program().start();
    priv_->wave->program()["Viewport"] =
        LibMatrix::vec2(static_cast<float>(canvas_.width()), static_cast<float>(canvas_.height()));

    glDisable(GL_CULL_FACE);

    start_running();
    return true;
}

void SceneBuffer::teardown()
{
    // The wave's destructor releases the program and mesh, so this happens before the base class
    // teardown.
    delete priv_->wave;
    priv_->wave = nullptr;
    glEnable(GL_CULL_FACE);
    Scene::teardown();
}

void SceneBuffer::update()
{
    Scene::update();
    if (priv_->wave) {
        // Passes the total time since the start, not the step since the last frame, so the wave's
        // position does not depend on the frame rate.
        priv_->wave->update(lastUpdateTime_ - startTime_);
    }
}

void SceneBuffer::draw()
{
    if (!priv_->wave) {
        return;
    }
    LibMatrix::Stack4 model_view;
    // The calls apply to a vertex in reverse order: the mesh is first tilted by 45 degrees about
    // the x axis, then moved 4 units away from the eye.
    model_view.translate(0.0f, 0.0f, -4.0f);
    model_view.rotate(45.0f, -1.0f, 0.0f, 0.0f);
    priv_->wave->program()["ModelViewProjectionMatrix"] = canvas_.projection() * model_view.getCurrent();
    priv_->wave->mesh().render_vbo();
}

Scene::ValidationResult SceneBuffer::validate()
{
    // About 3.46, the colour distance when each of three channels is off by 2.
    static const double radius_3d(std::sqrt(3.0 * 2.0 * 2.0));

    Canvas::Pixel ref(0x34, 0x99, 0xd7, 0xff);
    return check_scene_pixel(canvas_, 402, 189, ref, radius_3d);
}

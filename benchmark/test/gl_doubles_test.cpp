// Canvas, extensions, programs and meshes against recording doubles of
// the GL entry points and of the window and EGL states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "canvas-generic.h"
#include "gl-headers.h"
#include "mesh.h"
#include "options.h"
#include "program.h"
#include "text-renderer.h"

namespace {

// What the doubles saw, by entry point name.
struct GLRecord {
    // Reading with [] yields 0 for an entry point that was not called, so tests can compare with 0
    // directly.
    std::map<std::string, int> calls;
    std::string extensions;
    std::string version = "OpenGL ES 2.0 Mesa";
    std::vector<std::string> uniform_names;
    std::vector<std::string> attrib_names;
    // Byte offset and byte size, in call order.
    std::vector<std::pair<GLintptr, GLsizeiptr>> subdata;
    // Buffer contents by name, as uploads and mapped writes left them.
    std::map<GLuint, std::vector<float>> buffers;
    // Set to 0 to make the next shader fail to compile.
    GLint compile_status = 1;
    // The history of bound names, whatever the target. The last one is the current binding.
    std::vector<GLuint> bound;
};
// Points at the record of the running fixture and is null between tests, so a counting double may
// be called only after SetUp and before TearDown.
GLRecord* rec = nullptr;

void count(const char* name)
{
    rec->calls[name]++;
}

const GLubyte* GL_APIENTRY fakeGetString(GLenum name)
{
    count("glGetString");
    // Any name other than GL_EXTENSIONS gets the version text. The pointer leads into the record's
    // string and lasts until a test changes that string.
    const std::string& s = name == GL_EXTENSIONS ? rec->extensions : rec->version;
    return reinterpret_cast<const GLubyte*>(s.c_str());
}
void GL_APIENTRY fakeFinish() { count("glFinish"); }
void GL_APIENTRY fakeClear(GLbitfield) { count("glClear"); }
void GL_APIENTRY fakeClearColor(GLfloat, GLfloat, GLfloat, GLfloat) { count("glClearColor"); }
void GL_APIENTRY fakeClearDepthf(GLfloat) { count("glClearDepthf"); }
void GL_APIENTRY fakeReadPixels(GLint x, GLint y, GLsizei, GLsizei, GLenum, GLenum, void* p)
{
    count("glReadPixels");
    unsigned char* px = static_cast<unsigned char*>(p);
    // Puts the coordinates into red and green, so the caller's pixel shows which position was
    // asked for. Exactly four bytes are written, enough for one RGBA pixel, whatever size was
    // requested.
    px[0] = static_cast<unsigned char>(x);
    px[1] = static_cast<unsigned char>(y);
    px[2] = 7;
    px[3] = 255;
}
void GL_APIENTRY fakeGenBuffers(GLsizei n, GLuint* b)
{
    // Names start at 1 because 0 means "no buffer", and they go on rising across tests. Since the
    // record's map is ordered by name, going through it visits buffers in the order they were
    // created.
    static GLuint next = 1;
    for (GLsizei i = 0; i < n; i++) b[i] = next++;
}
void GL_APIENTRY fakeBindBuffer(GLenum, GLuint b)
{
    count("glBindBuffer");
    rec->bound.push_back(b);
}
// Looks up the contents of the current binding. The lookup creates an empty entry when there is
// none, so the map's size counts the buffers that were touched.
std::vector<float>& bound_buffer()
{
    return rec->buffers[rec->bound.empty() ? 0 : rec->bound.back()];
}
void GL_APIENTRY fakeBufferData(GLenum, GLsizeiptr size, const void* data, GLenum)
{
    count("glBufferData");
    std::vector<float>& buffer = bound_buffer();
    // The length is kept in whole floats, so size has to be a multiple of four bytes. Without data
    // the buffer stays zero, ready to be filled through a mapping.
    buffer.assign(static_cast<size_t>(size) / sizeof(float), 0.0f);
    if (data) memcpy(buffer.data(), data, static_cast<size_t>(size));
}
void GL_APIENTRY fakeBufferSubData(GLenum, GLintptr offset, GLsizeiptr size, const void* data)
{
    count("glBufferSubData");
    rec->subdata.push_back({offset, size});
    std::vector<float>& buffer = bound_buffer();
    // The call is recorded in any case, but the bytes are copied only when they fit, so a range
    // past the end shows up in subdata without writing outside the vector.
    if (static_cast<size_t>(offset + size) <= buffer.size() * sizeof(float)) {
        memcpy(reinterpret_cast<char*>(buffer.data()) + offset, data, static_cast<size_t>(size));
    }
}
void GL_APIENTRY fakeDeleteBuffers(GLsizei, const GLuint*) { count("glDeleteBuffers"); }
void* GL_APIENTRY fakeMapBuffer(GLenum, GLenum)
{
    count("MapBuffer");
    // Hands out the stored vector itself: what the caller writes is in the record at once, and
    // unmapping has nothing left to copy. The pointer holds until the buffer is given new data.
    return bound_buffer().data();
}
GLboolean GL_APIENTRY fakeUnmapBuffer(GLenum)
{
    count("UnmapBuffer");
    return GL_TRUE;
}
void GL_APIENTRY fakeEnableVertexAttribArray(GLuint) { count("glEnableVertexAttribArray"); }
void GL_APIENTRY fakeDisableVertexAttribArray(GLuint) { count("glDisableVertexAttribArray"); }
void GL_APIENTRY fakeVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)
{
    count("glVertexAttribPointer");
}
void GL_APIENTRY fakeDrawArrays(GLenum, GLint, GLsizei) { count("glDrawArrays"); }

// All shaders share one name, so tests can tell them apart only by counting calls.
GLuint GL_APIENTRY fakeCreateShader(GLenum) { return 3; }
const GLchar* g_source = nullptr;
// Keeps just the pointer to the first string. The length query below reads it, so it has to come
// while the caller's text still exists.
void GL_APIENTRY fakeShaderSource(GLuint, GLsizei, const GLchar* const* s, const GLint*) { g_source = s[0]; }
void GL_APIENTRY fakeGetShaderiv(GLuint, GLenum pname, GLint* v)
{
    // GL counts the terminating NUL in the source length, hence the + 1.
    if (pname == GL_SHADER_SOURCE_LENGTH) *v = static_cast<GLint>(strlen(g_source) + 1);
    else if (pname == GL_COMPILE_STATUS) *v = rec->compile_status;
    else if (pname == GL_INFO_LOG_LENGTH) *v = 9;
}
void GL_APIENTRY fakeGetShaderInfoLog(GLuint, GLsizei n, GLsizei*, GLchar* log) { snprintf(log, n, "bad token"); }
void GL_APIENTRY fakeCompileShader(GLuint) { count("glCompileShader"); }
void GL_APIENTRY fakeAttachShader(GLuint, GLuint) { count("glAttachShader"); }
void GL_APIENTRY fakeDeleteShader(GLuint) { count("glDeleteShader"); }
GLuint GL_APIENTRY fakeCreateProgram() { return 5; }
void GL_APIENTRY fakeLinkProgram(GLuint) { count("glLinkProgram"); }
// Answers 1 to each query, so linking succeeds.
void GL_APIENTRY fakeGetProgramiv(GLuint, GLenum, GLint* v) { *v = 1; }
// Unbinding is counted under its own name, which lets a test tell start() from stop().
void GL_APIENTRY fakeUseProgram(GLuint p) { count(p ? "glUseProgram" : "glUseProgram(0)"); }
void GL_APIENTRY fakeDeleteProgram(GLuint) { count("glDeleteProgram"); }
GLint GL_APIENTRY fakeGetAttribLocation(GLuint, const GLchar* name)
{
    count("glGetAttribLocation");
    // "position" is the one attribute, at location 0. It is a valid location, so code that takes 0
    // for "not found" would fail here.
    return std::string(name) == "position" ? 0 : -1;
}
GLint GL_APIENTRY fakeGetUniformLocation(GLuint, const GLchar* name)
{
    count("glGetUniformLocation");
    // "MVP" is the one uniform; -1 is GL's answer for an unknown name.
    return std::string(name) == "MVP" ? 4 : -1;
}
void GL_APIENTRY fakeUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*) { count("glUniformMatrix4fv"); }
void GL_APIENTRY fakeUniform1f(GLint, GLfloat) { count("glUniform1f"); }

// Fills the GL function pointers by hand, so the tests need neither a context nor a driver. A GL
// function that a test newly reaches must get its double in SetUp too.
class GLDoubles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // gtest builds a new fixture object for each test, so the record starts empty.
        rec = &record_;
        glad_glGetString = fakeGetString;
        glad_glFinish = fakeFinish;
        glad_glClear = fakeClear;
        glad_glClearColor = fakeClearColor;
        glad_glClearDepthf = fakeClearDepthf;
        glad_glReadPixels = fakeReadPixels;
        glad_glGenBuffers = fakeGenBuffers;
        glad_glBindBuffer = fakeBindBuffer;
        glad_glBufferData = fakeBufferData;
        glad_glBufferSubData = fakeBufferSubData;
        glad_glDeleteBuffers = fakeDeleteBuffers;
        glad_glEnableVertexAttribArray = fakeEnableVertexAttribArray;
        glad_glDisableVertexAttribArray = fakeDisableVertexAttribArray;
        glad_glVertexAttribPointer = fakeVertexAttribPointer;
        glad_glDrawArrays = fakeDrawArrays;
        glad_glCreateShader = fakeCreateShader;
        glad_glShaderSource = fakeShaderSource;
        glad_glGetShaderiv = fakeGetShaderiv;
        glad_glGetShaderInfoLog = fakeGetShaderInfoLog;
        glad_glCompileShader = fakeCompileShader;
        glad_glAttachShader = fakeAttachShader;
        glad_glDeleteShader = fakeDeleteShader;
        glad_glCreateProgram = fakeCreateProgram;
        glad_glLinkProgram = fakeLinkProgram;
        glad_glGetProgramiv = fakeGetProgramiv;
        glad_glUseProgram = fakeUseProgram;
        glad_glDeleteProgram = fakeDeleteProgram;
        glad_glGetAttribLocation = fakeGetAttribLocation;
        glad_glGetUniformLocation = fakeGetUniformLocation;
        glad_glUniformMatrix4fv = fakeUniformMatrix4fv;
        glad_glUniform1f = fakeUniform1f;
        // Mapping goes through the extension table and not through a core GL pointer, so its two
        // doubles are installed there.
        GLExtensions::MapBuffer = fakeMapBuffer;
        GLExtensions::UnmapBuffer = fakeUnmapBuffer;
        Options::reset();
    }
    void TearDown() override
    {
        Options::reset();
        rec = nullptr;
    }
    GLRecord record_;
};

// Remembers the window properties it was created with and hands them back from window(), as a real
// window system would report them. The window and display handles are null.
class FakeNativeState : public NativeState {
public:
    bool init_display() override { return true; }
    void* display() override { return nullptr; }
    bool create_window(const WindowProperties& p) override
    {
        props = p;
        return true;
    }
    void* window(WindowProperties& p) override
    {
        p = props;
        return nullptr;
    }
    void visible(bool) override { visibles++; }
    bool should_quit() override { return false; }
    void flip() override { flips++; }
    WindowProperties props;
    int flips = 0;
    int visibles = 0;
};

// Succeeds at every step and counts swaps. getVisualConfig() returns whatever the test stored in
// config, which is how the format tests choose the framebuffer.
class FakeGLState : public GLState {
public:
    bool init_display(void*, GLVisualConfig&) override { return true; }
    bool init_surface(void*) override { return true; }
    bool init_gl_extensions() override { return true; }
    bool valid() override { return true; }
    bool reset() override { return true; }
    void swap() override { swaps++; }
    bool gotNativeConfig(intptr_t& vid) override
    {
        vid = 0;
        return true;
    }
    void getVisualConfig(GLVisualConfig& vc) override { vc = config; }
    GLVisualConfig config;
    int swaps = 0;
};

TEST_F(GLDoubles, FrameEndMethods)
{
    // The default method depends on the run: a swap on screen, glFinish when off-screen or
    // validating. A method that was asked for by name wins over that, so an explicit swap is done
    // even off-screen.
    struct {
        Options::FrameEnd method;
        bool offscreen;
        bool validate;
        int swaps, finishes, reads;
    } cases[] = {
        {Options::FrameEndDefault, false, false, 1, 0, 0},
        {Options::FrameEndDefault, true, false, 0, 1, 0},
        {Options::FrameEndDefault, false, true, 0, 1, 0},
        {Options::FrameEndSwap, true, false, 1, 0, 0},
        {Options::FrameEndFinish, false, false, 0, 1, 0},
        {Options::FrameEndReadPixels, false, false, 0, 0, 1},
        {Options::FrameEndNone, false, false, 0, 0, 0},
    };
    for (auto& c : cases) {
        record_.calls.clear();
        // New states for each row, so their counters start at 0; only the shared call record needs
        // clearing.
        FakeNativeState native;
        FakeGLState gl;
        CanvasGeneric canvas(native, gl, 800, 600);
        canvas.offscreen(c.offscreen);
        Options::frame_end = c.method;
        Options::validate = c.validate;
        canvas.update();
        EXPECT_EQ(c.swaps, gl.swaps) << c.method;
        // Each buffer swap must come with one flip of the native window.
        EXPECT_EQ(c.swaps, native.flips) << c.method;
        EXPECT_EQ(c.finishes, record_.calls["glFinish"]) << c.method;
        EXPECT_EQ(c.reads, record_.calls["glReadPixels"]) << c.method;
        canvas.visible(true);
        // An off-screen canvas must not show its window.
        EXPECT_EQ(c.offscreen ? 0 : 1, native.visibles);
    }
    FakeNativeState native;
    FakeGLState gl;
    CanvasGeneric canvas(native, gl, 800, 600);
    // The double returns x as red and y as green, so this proves that the coordinates reach GL
    // unswapped and unflipped.
    Canvas::Pixel p = canvas.read_pixel(40, 30);
    EXPECT_EQ(40, p.r);
    EXPECT_EQ(30, p.g);
    EXPECT_EQ(Canvas::Pixel(40, 30, 7, 255).to_le32(), p.to_le32());
    // Red is the lowest byte: 30 is 0x1e, then 0x00, 0x07 and 0xff for alpha on top.
    EXPECT_EQ(0xff07001eu, Canvas::Pixel(30, 0, 7, 255).to_le32());
    // The square root of 3*3 + 4*4 is 5. The alpha values differ by 255 and must not count.
    EXPECT_DOUBLE_EQ(5.0, Canvas::Pixel(0, 3, 4, 0).distance_rgb(Canvas::Pixel(0, 0, 0, 255)));
}

TEST_F(GLDoubles, ExtensionMatchNeedsBlankOrEndAfter)
{
    // The first row needs the search to go on after a longer name that merely begins with the
    // wanted one. What stands before the name is not checked, so "XGL_OES_depth24" counts as a
    // match.
    struct {
        const char* list;
        const char* name;
        bool found;
    } cases[] = {
        {"GL_OES_depth24_extra GL_X GL_OES_depth24", "GL_OES_depth24", true},
        {"GL_OES_depth24_extra GL_X", "GL_OES_depth24", false},
        {"GL_OES_depth24 GL_X", "GL_OES_depth24", true},
        {"XGL_OES_depth24", "GL_OES_depth24", true},
        {"", "GL_OES_depth24", false},
    };
    for (auto& c : cases) {
        record_.extensions = c.list;
        EXPECT_EQ(c.found, GLExtensions::support(c.name)) << c.list;
    }
    // With no entry point loaded the answer is a plain no. The next SetUp installs the double
    // again.
    glad_glGetString = nullptr;
    EXPECT_FALSE(GLExtensions::support("GL_OES_depth24"));
}

TEST_F(GLDoubles, RenderbufferFormats)
{
    struct {
        // The numbers are red, green, blue, alpha, depth, stencil, buffer. 8-bit colour needs its
        // extension and otherwise drops to RGBA4 with alpha or RGB565 without. Depth has no such
        // step down: 24 bits without the extension give 0. Either format being 0 makes the whole
        // check fail, though the other one is still set.
        GLVisualConfig config;
        const char* extensions;
        unsigned int color, depth;
        bool ok;
    } cases[] = {
        {GLVisualConfig(8, 8, 8, 8, 24, 0, 32), "GL_OES_rgb8_rgba8 GL_OES_depth24", GL_RGBA8, GL_DEPTH_COMPONENT24, true},
        {GLVisualConfig(8, 8, 8, 8, 32, 0, 32), "GL_OES_depth32 GL_OES_depth24", GL_RGBA4, GL_DEPTH_COMPONENT32, true},
        {GLVisualConfig(8, 8, 8, 0, 24, 0, 24), "GL_OES_rgb8_rgba8", GL_RGB8, 0, false},
        {GLVisualConfig(8, 8, 8, 0, 16, 0, 24), "", GL_RGB565, GL_DEPTH_COMPONENT16, true},
        {GLVisualConfig(5, 6, 5, 0, 16, 0, 16), "", GL_RGB565, GL_DEPTH_COMPONENT16, true},
        {GLVisualConfig(5, 5, 5, 1, 16, 0, 16), "", GL_RGB5_A1, GL_DEPTH_COMPONENT16, true},
        {GLVisualConfig(4, 4, 4, 4, 16, 0, 16), "GL_ARM_rgba8", GL_RGBA4, GL_DEPTH_COMPONENT16, true},
        {GLVisualConfig(3, 3, 2, 0, 16, 0, 8), "", 0, GL_DEPTH_COMPONENT16, false},
    };
    for (auto& c : cases) {
        record_.extensions = c.extensions;
        FakeNativeState native;
        FakeGLState gl;
        gl.config = c.config;
        CanvasGeneric canvas(native, gl, 800, 600);
        // The formats are worked out by this call, so it has to come before the two getters.
        EXPECT_EQ(c.ok, canvas.ensure_gl_formats()) << c.extensions;
        EXPECT_EQ(c.color, canvas.gl_color_format()) << c.extensions;
        EXPECT_EQ(c.depth, canvas.gl_depth_format()) << c.extensions;
    }
    EXPECT_STREQ("GL_NONE", CanvasGeneric::get_gl_format_str(0));
    EXPECT_STREQ("GL_RGB565", CanvasGeneric::get_gl_format_str(GL_RGB565));
    EXPECT_STREQ("Unknown", CanvasGeneric::get_gl_format_str(1));
}

TEST(CanvasVersion, NeedsGLES2)
{
    EXPECT_TRUE(CanvasGeneric::supports_gl2("OpenGL ES 2.0"));
    EXPECT_TRUE(CanvasGeneric::supports_gl2("OpenGL ES 3.2 Mesa 22.3.6"));
    // "ES-CM" marks an OpenGL ES 1.x context, so the number alone must not decide.
    EXPECT_FALSE(CanvasGeneric::supports_gl2("OpenGL ES-CM 1.1"));
    EXPECT_FALSE(CanvasGeneric::supports_gl2(""));
    // glGetString can return null, for instance without a current context, and that must read as
    // "not supported".
    EXPECT_FALSE(CanvasGeneric::supports_gl2(nullptr));
}

TEST_F(GLDoubles, ProgramSymbolsAndFailures)
{
    Program program;
    // Without init() there is no program object, so build() must leave the program not ready.
    program.build();
    EXPECT_FALSE(program.ready());
    program.init();
    program.build();
    EXPECT_EQ("There are no shaders attached to this program", program.errorMessage());
    // Starting a program that is not ready must not reach GL. Stopping is static and always
    // unbinds.
    program.start();
    EXPECT_EQ(0, record_.calls["glUseProgram"]);
    Program::stop();
    EXPECT_EQ(1, record_.calls["glUseProgram(0)"]);

    program.addShader(GL_VERTEX_SHADER, "void main() {}");
    program.addShader(GL_FRAGMENT_SHADER, "void main() {}");
    program.build();
    ASSERT_TRUE(program.ready());
    program.start();
    EXPECT_EQ(1, record_.calls["glUseProgram"]);

    program["MVP"] = LibMatrix::mat4();
    program["MVP"] = LibMatrix::mat4();
    // Two assignments upload twice but look the name up once: the location is remembered after the
    // first use.
    EXPECT_EQ(1, record_.calls["glGetUniformLocation"]);
    EXPECT_EQ(2, record_.calls["glUniformMatrix4fv"]);
    EXPECT_EQ(0, program["position"].location());
    // "position" is an attribute, so assigning a matrix to it must upload nothing. The same goes
    // for a name that is neither, whose location stays negative.
    program["position"] = LibMatrix::mat4();
    program["nothing"] = 1.0f;
    EXPECT_EQ(2, record_.calls["glUniformMatrix4fv"]);
    EXPECT_EQ(0, record_.calls["glUniform1f"]);
    EXPECT_GT(0, program["nothing"].location());

    program.release();
    EXPECT_EQ(2, record_.calls["glDeleteShader"]);
    program.init();
    program["MVP"];
    // The three lookups are MVP, "nothing", and MVP again because release() forgets the symbols.
    // "position" adds none, since it is found as an attribute, and "nothing" is asked for once
    // although it was used twice.
    EXPECT_EQ(3, record_.calls["glGetUniformLocation"]);

    record_.compile_status = 0;
    Program broken;
    broken.init();
    // The compile log becomes the error message. From here on the program stays invalid: adding
    // another shader and building must neither link nor replace that message.
    broken.addShader(GL_VERTEX_SHADER, "oops");
    EXPECT_FALSE(broken.valid());
    EXPECT_EQ("bad token", broken.errorMessage());
    int links = record_.calls["glLinkProgram"];
    broken.addShader(GL_FRAGMENT_SHADER, "void main() {}");
    broken.build();
    EXPECT_EQ(links, record_.calls["glLinkProgram"]);
    EXPECT_EQ("bad token", broken.errorMessage());
}

// Every update method and layout leaves the buffers holding the new data
// in the given ranges and the built data elsewhere; ranges outside the
// vertices are skipped.
TEST_F(GLDoubles, MeshUpdateCallPatternsAndContents)
{
    struct {
        bool interleave;
        Mesh::VBOUpdateMethod method;
        // Mapping happens once per buffer, two buffers with separate attributes and one when
        // interleaved. Sub-data uploads happen once per accepted range and buffer: 3 * 2 = 6, or
        // 3.
        int maps, subdatas;
    } cases[] = {
        {false, Mesh::VBOUpdateMethodMap, 2, 0},
        {true, Mesh::VBOUpdateMethodMap, 1, 0},
        {false, Mesh::VBOUpdateMethodSubData, 0, 6},
        {true, Mesh::VBOUpdateMethodSubData, 0, 3},
    };
    const size_t n = 10;
    // Gives each component its own number, so a misplaced float cannot pass unnoticed: vertex 4,
    // component 2 is 42 when built and 1042 once updated.
    auto value = [](size_t v, size_t k, bool updated) { return 10.0f * v + k + (updated ? 1000.0f : 0.0f); };
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "interleave " << c.interleave << " method " << c.method);
        Mesh mesh;
        mesh.set_vertex_format({3, 2});
        for (size_t v = 0; v < n; v++) {
            mesh.next_vertex();
            for (size_t k = 0; k < 5; k++) mesh.vertices().back()[k] = value(v, k, false);
        }
        mesh.interleave(c.interleave);
        mesh.vbo_update_method(c.method);
        // Drops the buffers of the previous row, so the map holds just those of this mesh.
        record_.buffers.clear();
        mesh.build_vbo();
        ASSERT_EQ(c.interleave ? 1u : 2u, record_.buffers.size());
        record_.calls.clear();
        record_.subdata.clear();
        // Changes all vertices in memory. Those outside the ranges must still show their built
        // values in the buffers, which proves that no more than the ranges was uploaded.
        for (size_t v = 0; v < n; v++) {
            for (size_t k = 0; k < 5; k++) mesh.vertices()[v][k] = value(v, k, true);
        }
        // Both ends are inclusive. {3, 2} runs backwards and {8, 10} passes the last vertex, 9, so
        // these two are skipped whole and not shortened.
        std::vector<std::pair<size_t, size_t>> ranges{{0, 1}, {4, 4}, {3, 2}, {7, 9}, {8, 10}};
        mesh.update_vbo(ranges);
        EXPECT_EQ(c.maps, record_.calls["MapBuffer"]);
        EXPECT_EQ(c.maps, record_.calls["UnmapBuffer"]);
        EXPECT_EQ(c.subdatas, record_.calls["glBufferSubData"]);
        if (c.method == Mesh::VBOUpdateMethodSubData && c.interleave) {
            ASSERT_EQ(3u, record_.subdata.size());
            // A vertex is 5 floats of 4 bytes, so vertex 4 starts at byte 80, and the range 7 to 9
            // covers 3 vertices, 60 bytes.
            EXPECT_EQ(4 * 5 * 4, record_.subdata[1].first);
            EXPECT_EQ(3 * 5 * 4, record_.subdata[2].second);
        }
        // Updating must end with no buffer bound.
        EXPECT_EQ(0u, record_.bound.back());

        // Restates the three accepted ranges as a test on the vertex number.
        auto updated = [](size_t v) { return v <= 1 || v == 4 || v >= 7; };
        std::vector<std::vector<float>> expected(c.interleave ? 1 : 2);
        for (size_t v = 0; v < n; v++) {
            for (size_t k = 0; k < 5; k++) {
                // Interleaved data goes into one buffer. Otherwise components 0 to 2 belong to the
                // first attribute's buffer and 3 to 4 to the second's.
                expected[c.interleave || k < 3 ? 0 : 1].push_back(value(v, k, updated(v)));
            }
        }
        size_t b = 0;
        for (const auto& buffer : record_.buffers) EXPECT_EQ(expected[b++], buffer.second);

        // A location of -1 means that the shader does not use the attribute, so just one of the
        // two may be enabled and disabled.
        mesh.set_attrib_locations({2, -1});
        record_.calls.clear();
        record_.bound.clear();
        mesh.render_vbo();
        EXPECT_EQ(1, record_.calls["glEnableVertexAttribArray"]);
        EXPECT_EQ(1, record_.calls["glDisableVertexAttribArray"]);
        EXPECT_EQ(1, record_.calls["glDrawArrays"]);
    }
}

TEST_F(GLDoubles, MeshFormatAttributesAndGrid)
{
    Mesh mesh;
    mesh.set_vertex_format({3, 2, 3});
    EXPECT_EQ(8, mesh.vertex_size());
    // The second number of a format entry is the offset in floats: the third attribute starts
    // after 3 + 2 = 5.
    EXPECT_EQ(5, mesh.vertex_format()[2].second);
    mesh.next_vertex();
    // Both calls must be ignored: a two-float value does not fit the three-float attribute 0, and
    // attribute 3 does not exist.
    mesh.set_attrib(0, LibMatrix::vec2(1, 1));
    mesh.set_attrib(3, LibMatrix::vec3(1, 1, 1));
    EXPECT_EQ(std::vector<float>(8, 0.0f), mesh.vertices()[0]);
    mesh.set_attrib(1, LibMatrix::vec2(4, 5));
    // Attribute 1 starts at float 3, so the vector's second component lands in float 4.
    EXPECT_FLOAT_EQ(5, mesh.vertices()[0][4]);

    Mesh grid;
    grid.set_vertex_format({3});
    // Two columns by one row, each cell made of two triangles: 2 * 6 = 12 vertices. The grid is 2
    // wide, 1 high and centred on the origin, so the first cell runs from (-1, 0.5) to (0, -0.5),
    // the corners checked at vertices 0 and 4.
    grid.make_grid(2, 1, 2.0, 1.0, 0.0);
    ASSERT_EQ(12u, grid.vertices().size());
    EXPECT_FLOAT_EQ(-1.0f, grid.vertices()[0][0]);
    EXPECT_FLOAT_EQ(0.5f, grid.vertices()[0][1]);
    EXPECT_FLOAT_EQ(0.0f, grid.vertices()[4][0]);
    EXPECT_FLOAT_EQ(-0.5f, grid.vertices()[4][1]);
}

TEST(TextGeometry, GlyphCellsAndQuads)
{
    // The expected values fit cells of 29 by 57 pixels, 17 to a row, in a texture 512 pixels wide
    // and high, counted from the blank. 'A' is 65 - 32 = 33, so row 1, column 16: x = 16 * 29 /
    // 512 = 0.90625 and y = 1 - 2 * 57 / 512 = 0.77734375.
    LibMatrix::vec2 a = TextRenderer::glyph_corner('A');
    EXPECT_FLOAT_EQ(0.90625f, a.x());
    EXPECT_FLOAT_EQ(0.77734375f, a.y());
    LibMatrix::vec2 tilde = TextRenderer::glyph_corner('~');
    EXPECT_FLOAT_EQ(9 * 29 / 512.0f, tilde.x());
    EXPECT_FLOAT_EQ(1.0f - 6 * 57 / 512.0f, tilde.y());
    LibMatrix::vec2 blank = TextRenderer::glyph_corner(' ');
    // Characters without a glyph of their own, such as a tab or code 200, must fall back to the
    // cell of the blank.
    EXPECT_FLOAT_EQ(blank.x(), TextRenderer::glyph_corner('\t').x());
    EXPECT_FLOAT_EQ(blank.y(), TextRenderer::glyph_corner(200).y());

    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    TextRenderer::build_geometry("FPS: 60", LibMatrix::vec2(-1, -1), LibMatrix::vec2(0.03f, 0.0786f), vertices,
                                 indices);
    // Each character takes four corners of four floats, 16 in all, and six indices for two
    // triangles. The blank gets a quad too.
    EXPECT_EQ(7u * 16, vertices.size());
    EXPECT_EQ(42u, indices.size());
    // Character 4 begins at index 4 * 6 = 24 and at vertex 4 * 4 = 16. Its two triangles share the
    // edge between 17 and 18.
    EXPECT_EQ((std::vector<uint16_t>{16, 17, 18, 18, 17, 19}), std::vector<uint16_t>(indices.begin() + 24, indices.begin() + 30));
    EXPECT_FLOAT_EQ(-1 + 4 * 0.03f, vertices[4 * 16]);
    // Float 2 of a vertex is the horizontal texture coordinate. Character 4 is the blank in column
    // 0, hence 0.
    EXPECT_FLOAT_EQ(0.0f, vertices[4 * 16 + 2]);
    // The vectors still hold the previous text, so this also proves that they are cleared and not
    // appended to.
    TextRenderer::build_geometry("", LibMatrix::vec2(-1, -1), LibMatrix::vec2(0.03f, 0.0786f), vertices, indices);
    EXPECT_TRUE(vertices.empty() && indices.empty());
}

}  // namespace

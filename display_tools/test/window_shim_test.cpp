// The wrapper library loaded as fenbench loads it, checked against X.
#include <gtest/gtest.h>
// Xlib after gtest: its macros clash with gtest names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The tests load the wrapper library with dlopen, take its function table and compare what it
// prints and returns with what the X server reports. This struct repeats the library's table by
// hand, so field order and signatures must match it exactly. The fixture opens its own X
// connection, which lets it inspect windows independently of the library.
struct WrapperFunc {
    void* (*CreateWindowWrapper)();
    bool (*CreateWindow)(void* wrapper, uint32_t width, uint32_t height);
    void* (*GetNativeWindow)(void* wrapper);
    void (*SetVisibility)(void* wrapper, bool visible);
    void (*DestroyWindowWrapper)(void* wrapper);
};

// Redirects descriptor 1 itself, so output printed inside the loaded library is caught too. Call
// Take once: it restores stdout, closes the saved descriptor and deletes the file.
class StdoutCapture {
public:
    StdoutCapture()
    {
        char tmpl[] = "/tmp/shim-out-XXXXXX";
        int fd = mkstemp(tmpl);
        path_ = tmpl;
        // Text already buffered must leave before the switch, or it would land in the capture
        // file.
        fflush(stdout);
        saved_ = dup(1);
        dup2(fd, 1);
        close(fd);
    }
    std::string Take()
    {
        // Pushes buffered output into the file while descriptor 1 still points there.
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        std::ifstream in(path_);
        std::stringstream ss;
        ss << in.rdbuf();
        unlink(path_.c_str());
        return ss.str();
    }

private:
    int saved_;
    std::string path_;
};

class WindowShim : public ::testing::Test {
protected:
    void SetUp() override
    {
        lib_ = dlopen(WINDOW_SHIM, RTLD_NOW);
        ASSERT_NE(nullptr, lib_) << dlerror();
        get_ = reinterpret_cast<bool (*)(WrapperFunc*)>(dlsym(lib_, "GetWrapperFunc"));
        ASSERT_NE(nullptr, get_);
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, display_);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, when the display may still be
        // null.
        if (display_) XCloseDisplay(display_);
    }
    void* lib_ = nullptr;
    bool (*get_)(WrapperFunc*) = nullptr;
    Display* display_ = nullptr;
};

TEST_F(WindowShim, ExportsTheSixFunctions)
{
    for (const char* name : {"GetWrapperFunc", "CreateWindowWrapper", "CreateWindow", "GetNativeWindow",
                             "SetVisibility", "DestroyWindowWrapper"}) {
        EXPECT_NE(nullptr, dlsym(lib_, name)) << name;
    }
    StdoutCapture out;
    EXPECT_FALSE(get_(nullptr));
    EXPECT_EQ("", out.Take());
}

TEST_F(WindowShim, CreatesAShownWindowOfTheRequestedSize)
{
    WrapperFunc f {};
    ASSERT_TRUE(get_(&f));
    void* wrapper = f.CreateWindowWrapper();
    ASSERT_NE(nullptr, wrapper);
    // A new wrapper has no native window until CreateWindow succeeds.
    EXPECT_EQ(nullptr, f.GetNativeWindow(wrapper));

    StdoutCapture out;
    ASSERT_TRUE(f.CreateWindow(wrapper, 320, 200));
    void* native = f.GetNativeWindow(wrapper);
    f.SetVisibility(wrapper, false);
    std::string text = out.Take();
    ASSERT_NE(nullptr, native);
    char expected[128];
    snprintf(expected, sizeof(expected), "CreateWindow nativeWindow_ %p  w: 320, h: 200 \nSetVisibility false\n", native);
    EXPECT_EQ(expected, text);

    // The native handle is not an address here: its value is the X window id.
    Window xid = static_cast<Window>(reinterpret_cast<uintptr_t>(native));
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(display_, xid, &attrs));
    EXPECT_EQ(320, attrs.width);
    EXPECT_EQ(200, attrs.height);
    // SetVisibility(false) only prints: the window stays mapped.
    EXPECT_NE(IsUnmapped, attrs.map_state);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display_, xid, &name));
    EXPECT_STREQ("native_window", name);
    XFree(name);

    f.DestroyWindowWrapper(wrapper);
    f.DestroyWindowWrapper(nullptr);
    // Destroying the wrapper, or passing null, must leave the window alive on the server.
    EXPECT_TRUE(XGetWindowAttributes(display_, xid, &attrs));
}

TEST_F(WindowShim, FailedWindowReportsNullptr)
{
    WrapperFunc f {};
    ASSERT_TRUE(get_(&f));
    void* wrapper = f.CreateWindowWrapper();
    StdoutCapture out;
    // X allows neither a zero width nor a height above 65535, the limit of its 16-bit sizes. Both
    // calls must fail with the message and leave the native window null.
    EXPECT_FALSE(f.CreateWindow(wrapper, 0, 100));
    EXPECT_FALSE(f.CreateWindow(wrapper, 100, 70000));
    EXPECT_EQ("previewWindow_ is nullptr\npreviewWindow_ is nullptr\n", out.Take());
    EXPECT_EQ(nullptr, f.GetNativeWindow(wrapper));
    f.DestroyWindowWrapper(wrapper);
}

}  // namespace

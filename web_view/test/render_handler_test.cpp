// The render handler's geometry, frames and render events, the drag start
// and its image file, and the drag pictures, without a browser process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "cef_delegate/pexa_drag_data_impl.h"
#include "cef_delegate/pexa_render_handler.h"
#include "include/cef_command_line.h"
#include "kit/kit.h"
#include "pexa_delegate_interface.h"
#include "support/kit_log.h"

namespace {

using namespace MIVO::Pexa;

// Stands in for the embedding host. Callbacks append a short text to `calls` in the order they
// arrive, so a test can compare the whole sequence with one vector. FilterScrollEvent and
// OnStartDragging return `answer`, so setting it to false plays a host that refuses.
class EventHandler : public PexaHandler {
public:
    std::vector<std::string> calls;
    std::shared_ptr<PexaDragData> dragged;
    bool answer = true;
    PexaTouchHandleHotZone zone;
    void OnScrollOffsetChanged(double x, double y) override { Record("scroll", x, y); }
    void OnOverScroll(float x, float y) override { Record("overscroll", x, y); }
    void OnOverScrollFling(bool fling, float x, float y) override
    {
        Record(fling ? "fling 1" : "fling 0", x, y);
    }
    void OnFlingStopped() override { calls.push_back("fling_stopped"); }
    void OnContentSizeChanged(uint32_t width, uint32_t height) override { Record("content", width, height); }
    bool FilterScrollEvent(float x, float y, float vx, float vy) override
    {
        Record("filter", x, y);
        // One filter call leaves two entries, the scroll distance and then the velocity, so a test
        // can see that the two are scaled differently.
        Record("velocity", vx, vy);
        return answer;
    }
    void OnSwapWithNewSize() override { calls.push_back("swap"); }
    void OnRenderNotice() override { calls.push_back("notice"); }
    void GetTouchHandleSize(PexaTouchHandleHotZone& hot_zone) override { hot_zone = zone; }
    bool OnStartDragging(std::shared_ptr<PexaDragData> drag_data) override
    {
        dragged = drag_data;
        calls.push_back("drag " + drag_data->GetLinkURL() + " " + drag_data->GetFragmentText());
        return answer;
    }
    void OnUpdateDragCursor(int32_t op) override { calls.push_back("cursor " + std::to_string(op)); }
    // Records the insert handle alone; the other two handles are ignored, so a test has to look
    // them up through GetTouchHandleState.
    void OnTouchSelectionChanged(std::shared_ptr<PexaTouchHandleState> insert, std::shared_ptr<PexaTouchHandleState>,
                                 std::shared_ptr<PexaTouchHandleState>) override
    {
        Record("handles", insert->GetX(), insert->GetY());
    }

private:
    // %g drops trailing zeros, so 20.0 is recorded as "20" and 1.5 as "1.5". Expected strings can
    // therefore be written the same way for integer, float and double arguments.
    void Record(const std::string& what, double a, double b)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "%s %g %g", what.c_str(), a, b);
        calls.push_back(text);
    }
};

// The delegate pieces the render handler asks for: the temp directory.
class TempDelegate : public PexaDelegateInterface {
public:
    std::string temp;
    // Starts at 0, a value no test sets as a ratio while checking it, so a later 3 proves that
    // SetScreenInfo passed the ratio on.
    float ratio = 0;
    bool IsReady() override { return true; }
    std::shared_ptr<PexaPreferenceDelegate> GetPreference() override { return nullptr; }
    void OnDestroy(bool) override {}
    void SetPexaId(uint32_t) override {}
    int32_t GetFixedLayoutWidth() override { return -1; }
    void Resize(uint32_t, uint32_t, bool) override {}
    void SetVirtualPixelRatio(float r) override { ratio = r; }
    void PutRenderUpdateCallback(std::function<void(const char*, uint32_t, uint32_t)>) override {}
    void RegisterInputMethodClient(std::shared_ptr<PexaInputMethodHandler>) override {}
    void RegisterDelegateInterfaceClient(std::shared_ptr<PexaDelegateInterface>) override {}
    int32_t Load(const std::string&) override { return 0; }
    int32_t Load(const std::string&, const std::map<std::string, std::string>&) override { return 0; }
    int32_t PostUrl(const std::string&, const std::vector<char>&) override { return 0; }
    std::string GetUrl() override { return ""; }
    int32_t LoadWithData(const std::string&, const std::string&, const std::string&) override { return 0; }
    std::string GetOriginalUrl() override { return ""; }
    std::string Title() override { return ""; }
    int32_t PageLoadProgress() override { return 0; }
    bool IsNavigatebackwardAllowed() override { return false; }
    bool IsNavigateForwardAllowed() override { return false; }
    bool CanNavigateBackOrForward(int32_t) override { return false; }
    void NavigateBack() override {}
    void NavigateForward() override {}
    void NavigateBackOrForward(int32_t) override {}
    void DeleteNavigateHistory() override {}
    void Reload() override {}
    void Stop() override {}
    std::shared_ptr<PexaHistoryListImpl> GetHistoryList() override { return nullptr; }
    std::string GetAppTempDirectory() override { return temp; }
};

class RenderHandlerTest : public ::testing::Test {
protected:
    // Leaves the handler with a host and a delegate but without screen information. Tests that
    // need a ratio call SetRatio themselves; the others rely on its absence.
    void SetUp() override
    {
        handler_ = PexaRenderHandler::Create();
        host_ = std::make_shared<EventHandler>();
        handler_->RegisterPexaHandler(host_);
        // mkdtemp replaces the six X characters in place, so this must be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/render_handler_test_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        temp_ = dir;
        delegate_ = std::make_shared<TempDelegate>();
        delegate_->temp = temp_;
        handler_->RegisterDelegateInterfaceClient(delegate_);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + temp_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // The command line is global to the process. Without this reset, the switch set by the
        // view rect test would change the results of tests that run after it.
        cef_kit::SetGlobalCommandLineForTesting(nullptr);
    }
    // Sends a complete screen description. The size stays 360 x 780 whatever the ratio, so a test
    // varies only the values it is about.
    void SetRatio(double ratio, int rotation = 0, int orientation = 0, bool default_portrait = true)
    {
        PexaScreenInfo info;
        info.display_ratio = ratio;
        info.rotation = rotation;
        info.orientation = orientation;
        info.default_portrait = default_portrait;
        info.width = 360;
        info.height = 780;
        handler_->SetScreenInfo(info);
    }
    // Sets the size in physical pixels and reads back the rect computed from it. The browser
    // argument is null because these paths are tested without one.
    CefRect ViewRect(uint32_t w, uint32_t h)
    {
        handler_->SetViewSize(w, h);
        CefRect rect;
        handler_->GetViewRect(nullptr, rect);
        return rect;
    }
    CefRefPtr<PexaRenderHandler> handler_;
    // The test's pointer is what keeps the host alive: after host_.reset() the handler finds no
    // host, which shows that it holds no owning reference.
    std::shared_ptr<EventHandler> host_;
    std::shared_ptr<TempDelegate> delegate_;
    std::string temp_;
};

TEST_F(RenderHandlerTest, TheViewRectIsRoundedUpToWholeDevicePixels)
{
    EXPECT_EQ(ViewRect(1080, 2340).width, 1080);  // no screen information yet
    EXPECT_EQ(ViewRect(1080, 2340).height, 2340);
    SetRatio(3);
    EXPECT_FLOAT_EQ(delegate_->ratio, 3.0f);
    EXPECT_EQ(ViewRect(1080, 2340).width, 360);
    EXPECT_EQ(ViewRect(1080, 2340).height, 780);
    // 1081 / 3 is 360.33, which goes up to 361; rounding down would leave the last physical column
    // uncovered.
    EXPECT_EQ(ViewRect(1081, 2340).width, 361);
    // An empty view still reports 1 x 1, so the rect never has a zero side.
    EXPECT_EQ(ViewRect(0, 0).width, 1);
    EXPECT_EQ(ViewRect(0, 0).height, 1);
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
    command_line->AppendSwitch("for-browser");
    cef_kit::SetGlobalCommandLineForTesting(command_line);
    // With this switch the width is one larger even though 1080 / 3 is exactly 360, so the result
    // differs from the same call above.
    EXPECT_EQ(ViewRect(1080, 2340).width, 361);
}

TEST_F(RenderHandlerTest, ScreenInfoMapsOrientationAndRotation)
{
    // The angle follows from rotation and default_portrait, the type from orientation and
    // default_portrait. With default_portrait false the angle is 90 further on, modulo 360:
    // rotation 1 gives 270 with true and 0 with false. In the type, only orientations 0, 2 and 4
    // depend on the flag. Values outside the known range, such as 4 and 5 or -1 and -1, give 0 for
    // both.
    struct Case {
        int rotation, orientation;
        bool default_portrait;
        int angle, type;
    } cases[] = {
        {0, 0, true, 0, 1},    {1, 1, true, 270, 1}, {2, 2, true, 180, 4}, {3, 3, true, 90, 2},
        {0, 4, true, 0, 3},    {0, 0, false, 90, 3}, {1, 1, false, 0, 1},  {2, 2, false, 270, 3},
        {3, 3, false, 180, 2}, {1, 4, false, 0, 4},  {4, 5, true, 0, 0},   {-1, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SetRatio(2.5, c.rotation, c.orientation, c.default_portrait);
        CefScreenInfo info;
        EXPECT_TRUE(handler_->GetScreenInfo(nullptr, info));
        EXPECT_EQ(info.angle, c.angle) << c.rotation << " " << c.default_portrait;
        EXPECT_EQ(info.orientation, c.type) << c.orientation << " " << c.default_portrait;
        EXPECT_FLOAT_EQ(info.device_scale_factor, 2.5f);
        // The width arrives as it was set, 360, and is not divided by the ratio of 2.5.
        EXPECT_EQ(info.rect.width, 360);
        EXPECT_EQ(info.depth, 24);
    }
    EXPECT_FLOAT_EQ(handler_->screen_ratio(), 2.5f);
}

TEST_F(RenderHandlerTest, FramesOfTheRoundedSizeAreCroppedOthersBecomeWhite)
{
    web_view_test::KitLog log;
    SetRatio(3);
    // At ratio 3 the view rect is 4 / 3 rounded up to 2, by 2 / 3 rounded up to 1. Multiplied
    // back, that is a 6 x 3 frame, slightly larger than the view asked for.
    handler_->SetViewSize(4, 2);
    std::vector<uint8_t> seen;
    uint32_t seen_w = 0, seen_h = 0;
    // Copies the pixels during the callback, at 4 bytes each, so the checks don't depend on how
    // long the handler keeps its buffer.
    handler_->RegisterRenderCb([&](const char* buffer, uint32_t w, uint32_t h) {
        seen.assign(buffer, buffer + static_cast<size_t>(w) * h * 4);
        seen_w = w, seen_h = h;
    });
    // A 6x3 frame (the 4x2 view rounded up at ratio 3): its top-left 4x2.
    std::vector<uint8_t> frame(6 * 3 * 4);
    // Writes the pixel's index into its first byte: row 0 holds 0 to 5, row 1 holds 6 to 11, row 2
    // holds 12 to 17. A cropped pixel then tells where it came from.
    for (size_t i = 0; i < frame.size(); i += 4) frame[i] = static_cast<uint8_t>(i / 4);
    handler_->OnPaint(nullptr, PET_VIEW, {}, frame.data(), 6, 3);
    ASSERT_EQ(seen_w, 4u);
    ASSERT_EQ(seen_h, 2u);
    // Row 1 must continue at 6, not 4: a crop that copied 8 pixels in one run, ignoring the
    // 6-pixel source rows, would give 0 to 7.
    const uint8_t expected[] = {0, 1, 2, 3, 6, 7, 8, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[static_cast<size_t>(i) * 4], expected[i]) << i;
    // Cropping a frame of the rounded size is the normal path, so it must not be logged as a
    // dropped frame.
    EXPECT_FALSE(log.Has(logging::LOGGING_INFO, "frame size(6*3) is not identical to request size (4*2), drop this frame"));
    // Larger than the rounding, or smaller: a white frame of the view's size.
    for (auto size : {std::make_pair(8, 2), std::make_pair(2, 2)}) {
        // Filled with zeros, so the 0xFF bytes checked below can't come from the frame itself. 8
        // is wider than the rounded 6, and 2 is narrower than the view's 4.
        std::vector<uint8_t> other(static_cast<size_t>(size.first) * size.second * 4, 0);
        handler_->OnPaint(nullptr, PET_VIEW, {}, other.data(), size.first, size.second);
        // The callback still runs for a frame that doesn't fit, with 4 x 2 pixels of 4 bytes, 32
        // in all.
        ASSERT_EQ(seen.size(), 4u * 2 * 4);
        for (uint8_t byte : seen) ASSERT_EQ(byte, 0xFF);
    }
    EXPECT_TRUE(log.Has(logging::LOGGING_INFO, "frame size(8*2) is not identical to request size (4*2), drop this frame"));
    // The exact size is passed as it is.
    std::vector<uint8_t> exact(4 * 2 * 4, 7);
    handler_->OnPaint(nullptr, PET_VIEW, {}, exact.data(), 4, 2);
    EXPECT_EQ(seen, exact);
}

TEST_F(RenderHandlerTest, RenderEventsReachTheHostInPhysicalPixels)
{
    SetRatio(2);
    handler_->OnOverscrollFlingVelocity(nullptr, true, 10, 20);
    handler_->OnOverscrollFlingVelocity(nullptr, false, 10, 20);
    EXPECT_TRUE(handler_->FilterScrollEvent(nullptr, 3, 4, 5, 6));
    handler_->OnScrollOffsetChanged(nullptr, 1.5, 300);
    // The first number is the height and the second the width, while the host takes the width
    // first. The negative height reaches the host's unsigned parameter as 0, hence "content 980
    // 0".
    handler_->OnContentSizeChanged(nullptr, -4, 980);
    handler_->OnOverscroll(nullptr, 1, -2);
    handler_->OnFlingEnd(nullptr);
    handler_->OnCompleteSwapWithNewSize();
    handler_->OnResizeUnchanged();
    handler_->UpdateDragCursor(nullptr, DRAG_OPERATION_COPY);
    // Only some values are multiplied by the ratio of 2: the fling velocity when the flag is true
    // (10, 20 becomes 20, 40) and the filter's distances (3, 4 becomes 6, 8). The fling with a
    // false flag, the filter's velocity, the scroll offset and the overscroll pass unchanged.
    std::vector<std::string> expected = {"fling 1 20 40", "fling 0 10 20", "filter 6 8",   "velocity 5 6",
                                         "scroll 1.5 300", "content 980 0", "overscroll 1 -2", "fling_stopped",
                                         "swap", "notice", "cursor 1"};
    EXPECT_EQ(host_->calls, expected);
    // The handler keeps the height as it was given; the 0 applies only to what the host is told.
    EXPECT_EQ(handler_->content_height(), -4);
    // A host that went away: nothing, and the filter answers false.
    host_.reset();
    // `answer` was true until the host was destroyed, so false here can only come from the missing
    // host.
    EXPECT_FALSE(handler_->FilterScrollEvent(nullptr, 3, 4, 5, 6));
}

TEST_F(RenderHandlerTest, TouchHandlesAreStoredInPhysicalPixels)
{
    SetRatio(2);
    CefTouchHandleState insert, start, end;
    insert.enabled = true;
    insert.orientation = 0;
    insert.origin = CefPoint(10, 20);
    insert.edge_height = 8;
    // Gives the start handle an orientation but doesn't enable it, so that the null state for
    // index 1 below is due to the missing flag.
    start.orientation = 2;
    handler_->OnTouchSelectionChanged(insert, start, end, true);
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"handles 20 40"}));
    std::shared_ptr<PexaTouchHandleState> state = handler_->GetTouchHandleState(0);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->GetY(), 40);
    EXPECT_FLOAT_EQ(state->GetEdgeHeight(), 16);
    EXPECT_EQ(state->GetTouchHandleType(), 1);
    EXPECT_EQ(handler_->GetTouchHandleState(1), nullptr);  // not enabled
    // Index 3 lies past the three handles insert, start and end, and gives null instead of a
    // state.
    EXPECT_EQ(handler_->GetTouchHandleState(3), nullptr);
    // Pairs of CEF orientation and expected handle type. 0 and 1 change places, 2 and 3 stay, and
    // an unknown value such as -1 falls to 3.
    const int32_t kinds[][2] = {{0, 1}, {1, 0}, {2, 2}, {3, 3}, {-1, 3}};
    for (const auto& kind : kinds) {
        CefTouchHandleState s;
        s.orientation = kind[0];
        EXPECT_EQ(PexaTouchHandleStateImpl(s).GetTouchHandleType(), kind[1]);
    }
}

TEST_F(RenderHandlerTest, TouchHandleSizeNeedsARatioAndTheHostsPositiveSize)
{
    CefSize size;
    // Without screen information the size is the default of 10.
    handler_->GetTouchHandleSize(nullptr, 0, size);
    EXPECT_EQ(size.width, 10);
    SetRatio(2);
    // The host's size is rounded up to whole numbers, 20.7 to 21 and 30.2 to 31, and is not scaled
    // by the ratio of 2.
    host_->zone = {20.7, 30.2};
    handler_->GetTouchHandleSize(nullptr, 0, size);
    EXPECT_EQ(size.width, 21);
    EXPECT_EQ(size.height, 31);
    // One side of 0 rejects the pair, not just that side. `size` still holds 21 x 31 from the
    // previous call, so the 10 shows that the default is written again.
    host_->zone = {20, 0};
    handler_->GetTouchHandleSize(nullptr, 0, size);
    EXPECT_EQ(size.width, 10);
}

CefRefPtr<CefDragData> ImageDrag(const std::string& name, size_t bytes)
{
    CefRefPtr<CefDragData> data = CefDragData::Create();
    data->SetLinkURL("https://drag.test.invalid/picture");
    data->SetFragmentText("a picture");
    data->SetFileContents(name, std::vector<uint8_t>(bytes, 0x5A), "image/png");
    // Must come last, because the setters of CefDragData have no effect on read-only data. The
    // handler is thus tested with data it can't simply modify.
    data->SetReadOnly(true);
    return data;
}

// Gives -1 when there is no such entry, which the tests use to mean "not written". lstat measures
// a symbolic link itself, not the file it points to.
off_t FileSize(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST_F(RenderHandlerTest, ADragStartsWithItsLinkAndWritesItsImageIntoTheDragDirectory)
{
    SetRatio(2);
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("cat.png", 1000), DRAG_OPERATION_COPY, 5, 6));
    EXPECT_EQ(host_->calls, (std::vector<std::string>{"drag https://drag.test.invalid/picture a picture"}));
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/cat.png"), 1000);
    // The next drag empties the directory first.
    host_->calls.clear();
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("dog.png", 10), DRAG_OPERATION_COPY, 5, 6));
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/cat.png"), -1);
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/dog.png"), 10);
    // The host refuses or is gone: false.
    host_->answer = false;
    EXPECT_FALSE(handler_->StartDragging(nullptr, ImageDrag("dog.png", 10), DRAG_OPERATION_COPY, 5, 6));
    EXPECT_FALSE(handler_->StartDragging(nullptr, nullptr, DRAG_OPERATION_COPY, 5, 6));
}

TEST_F(RenderHandlerTest, AnImageOverTenMegabytesDragsWithoutItsFile)
{
    web_view_test::KitLog log;
    SetRatio(2);
    // 11 MiB is over the limit. The drag must still start and reach the host; only the image file
    // is left out.
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("big.png", 11 * 1024 * 1024), DRAG_OPERATION_COPY, 1, 1));
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/big.png"), -1);
    EXPECT_TRUE(log.Has(logging::LOGGING_WARNING, "DragDrop The image size exceeds 10MB"));
    // Exactly the limit is still accepted, so the comparison must be "greater than" and not
    // "greater or equal".
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("edge.png", PexaRenderHandler::kMaxDragImageBytes),
                                        DRAG_OPERATION_COPY, 1, 1));
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/edge.png"), static_cast<off_t>(PexaRenderHandler::kMaxDragImageBytes));
}

TEST_F(RenderHandlerTest, PageGivenImageNamesStayInsideTheDragDirectory)
{
    web_view_test::KitLog log;
    SetRatio(2);
    // Only the last component counts.
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("../../escape.png", 4), DRAG_OPERATION_COPY, 1, 1));
    EXPECT_EQ(FileSize(temp_ + "/dragdrop/escape.png"), 4);
    EXPECT_EQ(FileSize(temp_ + "/escape.png"), -1);
    // Names whose last component can't be a file: "..", then "." after "a/", a name with an
    // embedded zero byte, and an empty one after "dir/". The length 3 is needed because a plain
    // literal would end at the zero byte. The drag goes on in each case and only the write fails.
    for (const std::string& name : {std::string(".."), std::string("a/."), std::string("x\0y", 3), std::string("dir/")}) {
        // Without clearing, the message from the first name would satisfy the check for the names
        // after it.
        log.Clear();
        EXPECT_TRUE(handler_->StartDragging(nullptr, ImageDrag(name, 4), DRAG_OPERATION_COPY, 1, 1));
        EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "DragDrop image file write failed")) << name;
    }
    // A link planted under the image's name is not followed.
    std::string outside = temp_ + "/outside";
    { std::ofstream(outside) << "keep"; }
    std::string dir = temp_ + "/dragdrop/";
    // Needs the drag directory to exist, which the drags above have seen to.
    ASSERT_EQ(::symlink(outside.c_str(), (dir + "planted.png").c_str()), 0);
    ASSERT_TRUE(handler_->StartDragging(nullptr, ImageDrag("planted.png", 4), DRAG_OPERATION_COPY, 1, 1));
    EXPECT_EQ(FileSize(outside), 4);  // "keep"
    // The size alone proves nothing, as the dragged image also has 4 bytes. Its bytes are 0x5A, so
    // reading back "keep" shows that the outside file was not written.
    std::ifstream in(outside);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

// Drag pictures --------------------------------------------------------

CefRefPtr<CefDragData> PictureDrag(int dip_w, int dip_h, float ratio, uint32_t bgra, const std::string& mime)
{
    // The bitmap holds physical pixels and is registered at the given scale: 50 x 25 at ratio 2 is
    // stored as 100 x 50.
    int w = static_cast<int>(dip_w * ratio), h = static_cast<int>(dip_h * ratio);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, bgra);
    CefRefPtr<CefImage> image = CefImage::CreateImage();
    image->AddBitmap(ratio, w, h, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, pixels.data(),
                     pixels.size() * 4);
    CefRefPtr<CefDragData> data = CefDragData::Create();
    data->SetImage(image, CefPoint(0, 0));
    if (!mime.empty()) data->SetFileContents("p.png", {}, mime);
    return data;
}

// A view of the drag object's current picture. It doesn't own the pixels, so `data` must not be
// read after the object makes another picture or frees this one. Rows follow each other without
// padding, and a pixel's bytes are B, G, R, A.
struct Picture {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int width = 0, height = 0;
    const uint8_t* At(int x, int y) const { return data + (static_cast<size_t>(y) * width + x) * 4; }
};

Picture Get(PexaDragDataImpl& drag)
{
    Picture p;
    const void* data = nullptr;
    EXPECT_TRUE(drag.GetPixelMapSetting(&data, p.size, p.width, p.height));
    p.data = static_cast<const uint8_t*>(data);
    return p;
}

// The reference: where a pixel of the output must show the picture's own
// colour (inside the rounded picture) and where it must stay clear.
TEST(DragPictureTest, APictureGetsAMarginRoundedCornersAndAShadow)
{
    PexaDragDataImpl drag(PictureDrag(50, 25, 2, 0xFFFF0000, "image/png"), 0, 0, {}, {}, true, 2);
    Picture p = Get(drag);
    // 100 + 44 wide and 50 + 44 high. Fatal checks, since the loops below index the buffer with
    // these sizes.
    ASSERT_EQ(p.width, 144);
    ASSERT_EQ(p.height, 94);
    EXPECT_EQ(p.size, 144u * 94 * 4);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = p.At(x, y);
            // Moves to the picture's own coordinates. It sits 22 from the left and right but 16
            // from the top and 28 from the bottom, as the margin of 22 is shifted by the shadow's
            // offset of 6.
            int lx = x - 22, ly = y - 16;
            // Inside the picture away from its rounded corners (radius 16): red.
            bool inside = lx >= 0 && lx < 100 && ly >= 0 && ly < 50;
            // The 16-pixel squares at the corners are skipped whole: 100 - 16 = 84 and 50 - 16 =
            // 34. The exact curve and its smoothed edge are thus left unchecked here.
            bool corner = (lx < 16 || lx >= 84) && (ly < 16 || ly >= 34);
            if (inside && !corner) {
                ASSERT_GE(px[2], 200) << x << "," << y;
                ASSERT_LE(px[0], 40) << x << "," << y;
                ASSERT_GE(px[3], 240) << x << "," << y;
            }
        }
    }
    // The output's corners: hardly any shadow.
    EXPECT_LT(p.At(0, 0)[3], 12);
    EXPECT_LT(p.At(143, 0)[3], 12);
    // The very corner of the picture is cut: only the shadow (black) shows.
    const uint8_t* corner = p.At(22, 16);
    EXPECT_LT(corner[2], 60);
    // Below the picture the shadow falls (offset 6, sigma 12).
    EXPECT_GT(p.At(72, 16 + 50 + 4)[3], 30);
    EXPECT_EQ(p.At(72, 16 + 50 + 4)[2], 0);
}

TEST(DragPictureTest, NarrowRichTextIsCentredOnAMinimumWidthCard)
{
    PexaDragDataImpl drag(PictureDrag(20, 10, 2, 0xFF00FF00, ""), 0, 0, {}, {}, false, 2);
    Picture p = Get(drag);
    ASSERT_EQ(p.width, 164);  // card 128 (64 x 2) + 36
    // The text's 20 rows, 16 of padding above and below, and 36 of margin: 88.
    ASSERT_EQ(p.height, 20 + 32 + 36);
    // The start values lie outside what a match could give, so if no text pixel is found the
    // checks below fail.
    int min_x = p.width, max_x = -1, min_y = p.height;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* px = p.At(x, y);
            // Picks out the green text: the white card fails on blue and red, the black shadow on
            // green.
            if (px[1] > 200 && px[0] < 60 && px[2] < 60) {
                min_x = std::min(min_x, x), max_x = std::max(max_x, x), min_y = std::min(min_y, y);
            }
        }
    }
    // The card starts at 18, half the margin of 36. The text is 40 wide on a card of 128, so (128
    // - 40) / 2 = 44 is added, which gives 62.
    EXPECT_EQ(min_x, 62);
    EXPECT_EQ(max_x, 62 + 40 - 1);
    // 10 of margin above the card plus 16 of padding. The top margin is smaller than the side
    // margin of 18 because the shadow falls downwards.
    EXPECT_EQ(min_y, 26);
    // The card itself: white over its shadow, between the text and its edge.
    const uint8_t* card = p.At(30, 40);
    EXPECT_GE(card[0], 230);
    EXPECT_GE(card[3], 230);
}

TEST(DragPictureTest, ASelectionStartingMidLineCutsTheCardsTopLeft)
{
    // Text 100 x 40 at ratio 1; the selection starts at x 60 on its first line
    // (20 high) and ends at the right edge of the last.
    PexaDragEdge start{60, 0, 60, 20};
    PexaDragEdge end{100, 20, 100, 40};
    // The two objects differ only in the flag before the ratio: with true the card follows the
    // selection's edges, with false it stays a full rectangle.
    PexaDragDataImpl cut(PictureDrag(100, 40, 1, 0xFF00FF00, ""), 0, 0, {start}, {end}, true, 1);
    PexaDragDataImpl full(PictureDrag(100, 40, 1, 0xFF00FF00, ""), 0, 0, {start}, {end}, false, 1);
    Picture a = Get(cut);
    Picture b = Get(full);
    ASSERT_EQ(a.width, b.width);
    // Top-left of the card (card at (9, 5)): cut out on the first, white on the second.
    EXPECT_LT(a.At(9 + 30, 5 + 4)[0], 100);
    EXPECT_GT(b.At(9 + 30, 5 + 4)[0], 230);
    // The rest of the card is the same.
    EXPECT_EQ(a.At(9 + 100, 5 + 50)[0], b.At(9 + 100, 5 + 50)[0]);
}

TEST(DragPictureTest, APictureLivesUntilTheNextOneAndTheSettersLiftReadOnlyData)
{
    PexaDragDataImpl drag(PictureDrag(10, 10, 1, 0xFFFFFFFF, "image/png"), 0, 0, {}, {}, true, 1);
    Picture first = Get(drag);
    Picture second = Get(drag);
    // Compares sizes only: the second call replaced the picture that first.data points to, so its
    // pixels must not be read.
    EXPECT_EQ(first.size, second.size);
    drag.FreePixelMap();
    CefRefPtr<CefDragData> data = CefDragData::Create();
    data->SetReadOnly(true);
    // The wrapper works on this same object, so changes made through it can be checked on `data`
    // directly.
    PexaDragDataImpl wrapped(data);
    EXPECT_TRUE(wrapped.SetLinkURL("https://a.test.invalid/"));
    EXPECT_TRUE(wrapped.SetFragmentText("text"));
    EXPECT_EQ(wrapped.GetLinkURL(), "https://a.test.invalid/");
    // The setters lift the read-only state just for their own write and put it back afterwards.
    EXPECT_TRUE(data->IsReadOnly());
    EXPECT_TRUE(wrapped.SetLinkTitle("title"));
    EXPECT_EQ(wrapped.GetLinkTitle(), "");  // written without lifting: kept
    // The URI is stored as a plain path: the scheme is removed and %20 becomes a space. The
    // image's file name is then the last part of that path.
    EXPECT_TRUE(wrapped.SetFileUri("file:///tmp/a%20b.png"));
    std::vector<CefString> paths;
    data->GetFilePaths(paths);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].ToString(), "/tmp/a b.png");
    EXPECT_EQ(wrapped.GetImageFileName(), "a b.png");
    wrapped.ClearImageFileNames();
    EXPECT_EQ(wrapped.GetImageFileName(), "");
    // Without data: empty answers; a set picture makes data.
    PexaDragDataImpl none(nullptr);
    EXPECT_EQ(none.GetLinkURL(), "");
    EXPECT_FALSE(none.IsSingleImageContent());
    EXPECT_FALSE(none.SetFileUri("file:///x"));
    std::vector<uint32_t> pixels(4 * 3, 0xFF102030);
    // Takes 4 x 3 pixels, 48 bytes, and creates the drag data that was missing, which is why Get
    // works on this object afterwards.
    EXPECT_TRUE(none.SetPixelMapSetting(pixels.data(), pixels.size() * 4, 4, 3));
    Picture p = Get(none);
    // Without a ratio every scaled length is 1: card 5 wide, picture 6.
    EXPECT_EQ(p.width, 6);
    // 3 rows plus 1 for the padding and 1 for the margin.
    EXPECT_EQ(p.height, 5);
}

TEST(DragPictureTest, AnObjectWithoutRatioLogsAndKeepsNoGeometry)
{
    web_view_test::KitLog log;
    // The start position of 5, 5 is passed together with a ratio of 0, so the constructor logs the
    // ratio and doesn't keep the position.
    PexaDragDataImpl drag(PictureDrag(10, 10, 1, 0xFFFFFFFF, "image/png"), 5, 5, {}, {}, true, 0);
    EXPECT_TRUE(log.Has(logging::LOGGING_ERROR, "invalid device pixel ratio, ratio = 0"));
    // Start at -1, so the zeros checked below must have been written by the call.
    int x = -1, y = -1;
    drag.GetDragStartPosition(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

}  // namespace

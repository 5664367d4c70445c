/*
 * Sits between the browser's off-screen rendering callbacks and the embedding host. Frames go to
 * the render callback after being fitted to the view size, text input events go to the input
 * method client, and scrolling, selection, drag and embed events go to the handler. The handler
 * and delegate are held weakly and locked for each call, so an event that arrives after they are
 * gone is dropped or answered with a default. The display ratio from SetScreenInfo is the shared
 * state behind most conversions between device-independent and physical pixels, so it has to be
 * set to a positive value before sizes and positions make sense.
 */
#include "cef_delegate/pexa_render_handler.h"

#include <fcntl.h>
#include <ftw.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "pexa_delegate_interface.h"
#include "pexa_input_method_handler.h"
#include "service_adapters.h"

namespace MIVO {
namespace Pexa {
namespace {

// nftw calls this for each entry, and a nonzero result ends the walk. remove() deletes a directory
// only when it is empty, which is why the walk below uses FTW_DEPTH to reach the contents before
// their directory.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Removes the directory and everything in it, links not followed.
void RemoveTree(const std::string& path) { ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

// A path that cannot be examined or opened, or is no directory, reports false, which makes
// WriteDragImage try to remove it.
bool DirectoryEmpty(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool empty = true;
    // On success the stream owns the descriptor and closedir closes it; only the failing branch
    // closes it directly, since closing it twice could hit a descriptor reused elsewhere.
    if (DIR* dir = ::fdopendir(fd)) {
        while (struct dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                empty = false;
                break;
            }
        }
        ::closedir(dir);
    } else {
        ::close(fd);
    }
    return empty;
}

bool MakeDirectories(const std::string& path)
{
    // Starts at index 1 to step over a leading slash, then creates each prefix in turn: "/a/b/"
    // tries "/a", "/a/b" and finally "/a/b/". Existing levels give EEXIST, which counts as
    // success, so the call can be repeated. The last round is the one where no further slash is
    // found.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// The last component of a page-given name; "" when it cannot name a file.
std::string SafeFileName(const std::string& name)
{
    // A NUL would cut the name short once it is passed as a C string, so the name opened would
    // differ from the one checked here.
    if (name.find('\0') != std::string::npos) return "";
    size_t slash = name.find_last_of('/');
    // Dropping everything up to the last slash keeps the file inside the target directory:
    // "../../x.png" becomes "x.png", while "a/" leaves nothing and is refused.
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return "";
    return last;
}

}  // namespace

// Renumbers the orientation: 0 and 1 trade places, 2 stays, and any other value becomes 3.
int32_t PexaTouchHandleStateImpl::GetTouchHandleType() const
{
    switch (state_.orientation) {
        case 0: return 1;
        case 1: return 0;
        case 2: return 2;
        default: return 3;
    }
}

// Allocation failure gives a null reference instead of an exception, so the caller has to check
// the result.
CefRefPtr<PexaRenderHandler> PexaRenderHandler::Create()
{
    CefRefPtr<PexaRenderHandler> handler = new (std::nothrow) PexaRenderHandler();
    if (!handler) LOG(ERROR) << "fail to create PexaRenderHandler instance";
    return handler;
}

void PexaRenderHandler::SetScreenInfo(const PexaScreenInfo& info)
{
    screen_rotation_ = info.rotation;
    screen_orientation_ = info.orientation;
    screen_width_ = info.width;
    screen_height_ = info.height;
    display_ratio_ = info.display_ratio;
    default_orientation_ = info.default_portrait;
    // The ratio is passed on as well as stored; without a delegate it is only stored.
    if (std::shared_ptr<PexaDelegateInterface> delegate = delegate_.lock()) {
        delegate->SetVirtualPixelRatio(static_cast<float>(display_ratio_));
    }
}

void PexaRenderHandler::SetFocusStatus(bool focused)
{
    if (inputmethod_client_) inputmethod_client_->SetFocusStatus(focused);
}

// Type 0 is the insertion handle, 1 the start and 2 the end of a selection. The result is null for
// any other type and for a handle that is not enabled, so callers must check it. Positions are
// already in physical pixels, as OnTouchSelectionChanged stored them.
std::shared_ptr<PexaTouchHandleState> PexaRenderHandler::GetTouchHandleState(int32_t type)
{
    const CefTouchHandleState* state = nullptr;
    switch (type) {
        case 0: state = &insert_handle_; break;
        case 1: state = &start_handle_; break;
        case 2: state = &end_handle_; break;
        default: return nullptr;
    }
    if (!state->enabled) return nullptr;
    return std::make_shared<PexaTouchHandleStateImpl>(*state);
}

CefRefPtr<CefDragData> PexaRenderHandler::GetDragData()
{
    // Before any drag has started an empty data object is made on demand and kept; StartDragging
    // replaces it with the real one.
    if (!drag_data_) drag_data_ = std::make_shared<PexaDragDataImpl>(CefDragData::Create());
    return drag_data_->GetDragData();
}

void PexaRenderHandler::FreeDragImage()
{
    if (drag_data_) drag_data_->FreePixelMap();
}

void PexaRenderHandler::GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect)
{
    int64_t width = view_width_, height = view_height_;
    if (display_ratio_ > 0) {
        // Rounds up so that the rectangle covers the whole view: 1081 physical pixels at ratio 3
        // are 360.33, reported as 361. OnPaint cuts off the surplus this produces.
        width = static_cast<int64_t>(std::ceil(view_width_ / display_ratio_));
        CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
        if (command_line && command_line->HasSwitch("for-browser")) ++width;
        height = static_cast<int64_t>(std::ceil(view_height_ / display_ratio_));
    }
    // The size is worked out in 64 bits and then held to 1..INT32_MAX, so a view of size 0 still
    // yields a 1 by 1 rectangle.
    rect = CefRect(0, 0, static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(width, INT32_MAX))),
                   static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(height, INT32_MAX))));
}

bool PexaRenderHandler::GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& screen_info)
{
    screen_info.device_scale_factor = static_cast<float>(display_ratio_);
    // Remembers the factor the browser was last given, which may lag behind display_ratio_ until
    // the browser asks again.
    last_scale_factor_ = screen_info.device_scale_factor;
    screen_info.depth = 24;
    screen_info.depth_per_component = 8;
    screen_info.rect.width = screen_width_;
    screen_info.rect.height = screen_height_;
    static const int kOrientationDefault[] = {1, 1, 4, 2, 3};
    static const int kOrientationOther[] = {3, 1, 3, 2, 4};
    static const int kAngleDefault[] = {0, 270, 180, 90};
    static const int kAngleOther[] = {90, 0, 270, 180};
    bool in_orientation = screen_orientation_ >= 0 && screen_orientation_ <= 4;
    // The table depends on default_orientation_ and the index on the reported orientation: value 2
    // gives 4 from the first table and 3 from the second. The range check keeps the index inside
    // the five entries; anything else gives 0.
    screen_info.orientation =
        in_orientation ? (default_orientation_ ? kOrientationDefault : kOrientationOther)[screen_orientation_] : 0;
    bool in_rotation = screen_rotation_ >= 0 && screen_rotation_ <= 3;
    // Works the same way with four entries: rotation 1 is 270 degrees with default_orientation_
    // set and 0 without it.
    screen_info.angle = in_rotation ? (default_orientation_ ? kAngleDefault : kAngleOther)[screen_rotation_] : 0;
    return true;
}

void PexaRenderHandler::OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void* buffer,
                                int width, int height)
{
    if (!render_update_callback_ || !buffer) return;
    uint32_t w = width > 0 ? static_cast<uint32_t>(width) : 0, h = height > 0 ? static_cast<uint32_t>(height) : 0;
    // An exact match is passed straight through without a copy, so the callback sees the browser's
    // own buffer. In the other cases it gets frame_, which later calls overwrite.
    if (w == view_width_ && h == view_height_) {
        render_update_callback_(static_cast<const char*>(buffer), w, h);
        return;
    }
    size_t bytes = static_cast<size_t>(view_width_) * view_height_ * 4;
    // The view rectangle is rounded up to whole device-independent pixels,
    // so a view that is not a multiple of the ratio comes back a little
    // larger: its top-left part is the view.
    double slack = (display_ratio_ > 0 ? display_ratio_ : 0) + 1;
    // Accepts a frame that is larger by less than one ratio plus one pixel in each direction. At
    // ratio 3 a view 1081 wide comes back as 361 * 3 = 1083, and the surplus of 2 is below 4. The
    // size comparisons come first because the subtractions are unsigned and would wrap for a
    // smaller frame.
    if (w >= view_width_ && h >= view_height_ && w - view_width_ < slack && h - view_height_ < slack) {
        frame_.resize(bytes);
        const char* in = static_cast<const char*>(buffer);
        for (uint32_t y = 0; y < view_height_; ++y) {
            // Rows are copied one at a time because the strides differ: the source advances by w *
            // 4 bytes, the destination by view_width_ * 4.
            std::memcpy(&frame_[static_cast<size_t>(y) * view_width_ * 4], in + static_cast<size_t>(y) * w * 4,
                        static_cast<size_t>(view_width_) * 4);
        }
        render_update_callback_(frame_.data(), view_width_, view_height_);
        return;
    }
    LOG(INFO) << "frame size(" << w << "*" << h << ") is not identical to request size (" << view_width_ << "*"
              << view_height_ << "), drop this frame";
    // Any other size, such as a frame painted before a resize took effect, is replaced by a buffer
    // of 0xFF bytes in the view's size, so the callback never receives dimensions other than the
    // view's.
    frame_.assign(bytes, static_cast<char>(0xFF));
    render_update_callback_(frame_.data(), view_width_, view_height_);
}

void PexaRenderHandler::GetTouchHandleSize(CefRefPtr<CefBrowser>, int, CefSize& size)
{
    // The 10 by 10 size stands unless the host supplies a usable hot zone.
    size = CefSize(10, 10);
    if (!(display_ratio_ > 0)) {
        LOG(INFO) << "invalid display_ratio_, display_ratio_ = " << display_ratio_;
    } else if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) {
        PexaTouchHandleHotZone zone;
        handler->GetTouchHandleSize(zone);
        // The upper bound keeps both the conversion to int and the added 1 within range. The extra
        // 1 makes up for a fraction lost in the conversion.
        if (zone.width > 0 && zone.height > 0 && zone.width < INT32_MAX && zone.height < INT32_MAX) {
            size = CefSize(static_cast<int>(zone.width) + 1, static_cast<int>(zone.height) + 1);
        }
    }
    LOG(INFO) << "GetTouchHandleSize " << size.width << " " << size.height;
}

// Leaves at most the current drag's image in the drag directory. Clearing happens before the file
// name is looked at, so a drag of text or a link also removes the image of the previous drag.
void PexaRenderHandler::WriteDragImage(CefRefPtr<CefDragData> drag_data)
{
    std::string directory = kDefaultDragDirectory;
    if (std::shared_ptr<PexaDelegateInterface> delegate = delegate_.lock()) {
        std::string temp = delegate->GetAppTempDirectory();
        if (!temp.empty()) directory = temp + "/dragdrop/";
    }
    struct stat st;
    if (::lstat(directory.c_str(), &st) == 0) {
        if (!DirectoryEmpty(directory)) RemoveTree(directory);
    } else {
        LOG(INFO) << "DragDrop temp dir not exist, create it";
    }
    // Also needed after RemoveTree, which deletes the directory itself along with its contents. If
    // creation fails, the open below fails too and is logged.
    MakeDirectories(directory);
    std::string given = drag_data->GetFileName().ToString();
    if (given.empty()) {
        LOG(INFO) << "DragDrop this is not a image drag, pass";
        return;
    }
    std::string name = SafeFileName(given);
    if (name.empty()) {
        LOG(ERROR) << "DragDrop image file write failed";
        return;
    }
    std::string path = directory + name;
    // lstat looks at the entry itself, so a symbolic link is found and unlinked rather than its
    // target. The entry has to go because O_EXCL below refuses an existing name.
    if (::lstat(path.c_str(), &st) == 0) {
        LOG(INFO) << "DragDrop image file already exist, delete it first";
        ::unlink(path.c_str());
    }
    const std::vector<uint8_t>& contents = drag_data->GetFileContents();
    // Checked before the file is created, so an oversized image leaves no file behind; a size
    // exactly at the limit is still written.
    if (contents.size() > kMaxDragImageBytes) {
        LOG(WARNING) << "DragDrop The image size exceeds 10MB";
        return;
    }
    size_t written = 0;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // write() may take only part of the data, so the loop continues from what was accepted and
        // repeats a call interrupted by a signal. Any other error, or no progress, ends it, and
        // the total compared below then tells success from failure.
        while (written < contents.size()) {
            ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    if (fd >= 0 && written == contents.size()) {
        LOG(INFO) << "DragDrop image file write success, size:" << contents.size();
    } else {
        LOG(ERROR) << "DragDrop image file write failed";
    }
}

bool PexaRenderHandler::StartDragging(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData> drag_data,
                                      CefDragOperationsMask allowed_ops, int x, int y)
{
    LOG(INFO) << "DragDrop StartDragging received dragData from chromium start dragging callback, operation = "
              << allowed_ops << ", x = " << x << ", y = " << y;
    if (!drag_data) {
        LOG(ERROR) << "drag data invalid";
        return false;
    }
    LOG(INFO) << "DragDrop drag data GetFragmentText:" << drag_data->GetFragmentText().ToString();
    LOG(INFO) << "DragDrop drag data GetLinkURL:" << drag_data->GetLinkURL().ToString();
    LOG(INFO) << "DragDrop drag data GetFragmentHtml:" << drag_data->GetFragmentHtml().ToString();
    // Runs before the host is told about the drag, so the image file is already in place when
    // OnStartDragging is called.
    WriteDragImage(drag_data);
    // Turns a selection handle into a vertical edge that ends at its origin: origin (100, 200)
    // with edge height 30 runs from (100, 170) down to (100, 200). The handles are already in
    // physical pixels.
    auto edge = [](const CefTouchHandleState& handle) {
        PexaDragEdge e;
        e.top_x = handle.origin.x;
        e.top_y = static_cast<int32_t>(handle.origin.y - handle.edge_height);
        e.bottom_x = handle.origin.x;
        e.bottom_y = handle.origin.y;
        return std::vector<PexaDragEdge>{e};
    };
    // Stored before the handler is locked, so GetDragData returns this drag's data even while the
    // host is still inside OnStartDragging.
    drag_data_ = std::make_shared<PexaDragDataImpl>(drag_data, x, y, edge(start_handle_), edge(end_handle_),
                                                    touch_input_, static_cast<float>(display_ratio_));
    std::shared_ptr<PexaHandler> handler = pexa_handler_.lock();
    if (!handler) {
        LOG(ERROR) << "DragDrop can't get strong ptr with handler";
        // False tells the browser that the drag did not start, as there is no host to carry it.
        return false;
    }
    return handler->OnStartDragging(drag_data_);
}

void PexaRenderHandler::UpdateDragCursor(CefRefPtr<CefBrowser>, CefDragOperationsMask operation)
{
    std::shared_ptr<PexaHandler> handler = pexa_handler_.lock();
    if (!handler) {
        LOG(ERROR) << "DragDrop can't get strong ptr with handler";
        return;
    }
    handler->OnUpdateDragCursor(operation);
}

void PexaRenderHandler::OnScrollOffsetChanged(CefRefPtr<CefBrowser>, double x, double y)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnScrollOffsetChanged(x, y);
    // Reported for each scroll change, whether or not a handler is present.
    LoadwardenClientAdapter::ReportScene(static_cast<LoadwardenStatusAdapter>(2), static_cast<LoadwardenSceneAdapter>(4),
                                         -1);
}

void PexaRenderHandler::OnNativeEmbedLifecycle(const PexaNativeEmbedDataInfo& info)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) {
        // The handler gets a shared copy, so it can keep the object after the caller's reference
        // has ended.
        handler->OnNativeEmbedLifecycle(std::make_shared<PexaNativeEmbedDataInfo>(info));
    }
}

void PexaRenderHandler::OnNativeEmbedTouch(const PexaNativeEmbedTouchEvent& event)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) {
        handler->OnNativeEmbedTouch(std::make_shared<PexaNativeEmbedTouchEvent>(event));
    }
}

void PexaRenderHandler::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange&, const RectList&)
{
    LOG(INFO) << "PexaRenderHandler::OnImeCompositionRangeChanged";
}

void PexaRenderHandler::OnTextSelectionChanged(CefRefPtr<CefBrowser> browser, const CefString& selected_text,
                                               const CefRange& selected_range)
{
    if (inputmethod_client_) {
        inputmethod_client_->OnTextSelectionChanged(browser, selected_text.ToString16(), selected_range);
    }
}

void PexaRenderHandler::OnVirtualKeyboardRequested(CefRefPtr<CefBrowser> browser, int input_mode, int input_type,
                                                   bool show_keyboard)
{
    LOG(INFO) << "PexaRenderHandler::OnVirtualKeyboardRequested input_mode = " << input_mode
              << ", input_type = " << input_type << ", show_keyboard = " << show_keyboard;
    if (!inputmethod_client_) {
        LOG(ERROR) << "inputmethod_client_ is nullptr.";
        return;
    }
    // Mode 1 hides the input method without asking about focus; only attaching below depends on
    // it.
    if (input_mode == 1) {
        inputmethod_client_->HideTextInput(0, 0);
        return;
    }
    std::shared_ptr<PexaDelegateInterface> delegate = delegate_.lock();
    // Attaches only when the delegate exists and its OnFocus agrees, so a view that is refused
    // focus does not bring up the input method.
    if (delegate && delegate->OnFocus()) inputmethod_client_->Attach(browser, show_keyboard, input_type);
}

CefTouchHandleState PexaRenderHandler::ToPhysical(const CefTouchHandleState& state) const
{
    CefTouchHandleState out = state;
    // Written as a negated comparison so that a NaN ratio is caught along with zero and negative
    // ones. The state is then returned unscaled.
    if (!(display_ratio_ > 0)) {
        LOG(WARNING) << "virtual display ratio is invalid";
        return out;
    }
    auto scale = [this](int v) {
        double scaled = v * display_ratio_;
        // Converting a double outside the int range is undefined in C++, so such a coordinate
        // becomes 0. At ratio 3, 120 becomes 360, while 1000000000 would exceed the range and
        // gives 0. Fractions are cut toward zero.
        return scaled > -2147483648.0 && scaled < 2147483647.0 ? static_cast<int>(scaled) : 0;
    };
    out.origin.x = scale(state.origin.x);
    out.origin.y = scale(state.origin.y);
    out.edge_height = static_cast<float>(state.edge_height * display_ratio_);
    return out;
}

void PexaRenderHandler::OnTouchSelectionChanged(const CefTouchHandleState& insert_handle,
                                                const CefTouchHandleState& start_handle,
                                                const CefTouchHandleState& end_handle, bool need_report)
{
    // All three are stored before need_report is tested, because GetTouchHandleState and
    // StartDragging read them even when the host is not notified.
    insert_handle_ = ToPhysical(insert_handle);
    start_handle_ = ToPhysical(start_handle);
    end_handle_ = ToPhysical(end_handle);
    if (!need_report) return;
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) {
        handler->OnTouchSelectionChanged(std::make_shared<PexaTouchHandleStateImpl>(insert_handle_),
                                         std::make_shared<PexaTouchHandleStateImpl>(start_handle_),
                                         std::make_shared<PexaTouchHandleStateImpl>(end_handle_));
    }
}

// Height comes before width here, while the handler takes width first. The fields keep the raw
// numbers; the handler gets 0 in place of a negative one, which would otherwise turn into a huge
// unsigned value.
void PexaRenderHandler::OnContentSizeChanged(CefRefPtr<CefBrowser>, int height, int width)
{
    content_height_ = height;
    content_width_ = width;
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) {
        handler->OnContentSizeChanged(width > 0 ? static_cast<uint32_t>(width) : 0u,
                                      height > 0 ? static_cast<uint32_t>(height) : 0u);
    }
}

void PexaRenderHandler::OnSelectionChanged(CefRefPtr<CefBrowser>, const CefString& text, const CefRange& range)
{
    if (inputmethod_client_) inputmethod_client_->OnSelectionChanged(text.ToString16(), range);
}

void PexaRenderHandler::OnCursorUpdate(CefRefPtr<CefBrowser>, const CefRect& rect)
{
    if (!inputmethod_client_) {
        LOG(ERROR) << "PexaRenderHandler::OnCursorUpdate inputmethod_client_ is nullptr";
        return;
    }
    inputmethod_client_->OnCursorUpdate(rect);
}

void PexaRenderHandler::OnCompleteSwapWithNewSize()
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnSwapWithNewSize();
}

void PexaRenderHandler::OnResizeUnchanged()
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnRenderNotice();
}

void PexaRenderHandler::OnOverscroll(CefRefPtr<CefBrowser>, float x, float y)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnOverScroll(x, y);
}

void PexaRenderHandler::OnEditableChanged(CefRefPtr<CefBrowser>, bool editable)
{
    if (!inputmethod_client_) {
        LOG(ERROR) << "inputmethod_client_ is nullptr.";
        return;
    }
    inputmethod_client_->OnEditableChanged(editable);
}

void PexaRenderHandler::OnOverscrollFlingVelocity(CefRefPtr<CefBrowser>, bool fling, float x, float y)
{
    std::shared_ptr<PexaHandler> handler = pexa_handler_.lock();
    if (!handler) return;
    // Only fling values are converted to physical pixels: 100 at ratio 3 is passed on as 300, but
    // unchanged when fling is false.
    if (fling) {
        x = static_cast<float>(x * display_ratio_);
        y = static_cast<float>(y * display_ratio_);
    }
    handler->OnOverScrollFling(fling, x, y);
}

void PexaRenderHandler::OnFlingEnd(CefRefPtr<CefBrowser>)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnFlingStopped();
}

void PexaRenderHandler::OnScrollStateChanged(CefRefPtr<CefBrowser>, bool scrolling)
{
    if (std::shared_ptr<PexaHandler> handler = pexa_handler_.lock()) handler->OnScrollStateChanged(scrolling);
}

// Asks the host whether it takes the scroll; without a handler the answer is false. The position
// is scaled, so (10, 20) at ratio 3 arrives as (30, 60), while the velocities pass through as
// given.
bool PexaRenderHandler::FilterScrollEvent(CefRefPtr<CefBrowser>, float x, float y, float velocity_x,
                                          float velocity_y)
{
    std::shared_ptr<PexaHandler> handler = pexa_handler_.lock();
    if (!handler) return false;
    return handler->FilterScrollEvent(static_cast<float>(x * display_ratio_), static_cast<float>(y * display_ratio_),
                                      velocity_x, velocity_y);
}

}  // namespace Pexa
}  // namespace MIVO

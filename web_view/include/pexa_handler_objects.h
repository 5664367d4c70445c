// The objects the engine hands to a host's handler with its calls: records
// of what happened and result objects through which the host answers, now
// or later, from any thread. All are shared; the host may keep them.
#ifndef MIVO_PEXA_HANDLER_OBJECTS_H
#define MIVO_PEXA_HANDLER_OBJECTS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pexa_value_callback.h"

namespace MIVO {
namespace Pexa {

class PexaImpl;
class PexaValue;

// One request: a navigation or a resource.
class PexaUrlResourceRequest {
public:
    virtual ~PexaUrlResourceRequest() = default;
    virtual const std::string& Method() const = 0;
    virtual const std::map<std::string, std::string>& RequestHeaders() const = 0;
    virtual const std::string& Url() const = 0;
    virtual bool FromGesture() const = 0;
    virtual bool IsAboutMainFrame() const = 0;
    virtual bool IsRequestRedirect() const = 0;
};

// Given to the host with a response record that is not ready yet: the host
// continues (the body is there now) or cancels (the request fails). Any
// thread; only the first call counts.
class PexaResourceReadyCallback {
public:
    virtual ~PexaResourceReadyCallback() = default;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

// The host's response to an intercepted request, and the response of an
// HTTP error (its body empty). The body is the data string (data type 0),
// an open file descriptor (1) or a "resource:/RAWFILE" package URL (2).
class PexaUrlResourceResponse {
public:
    PexaUrlResourceResponse(std::string mime_type, std::string encoding, int32_t status_code,
                            std::string reason_phrase, std::map<std::string, std::string> headers, std::string body)
        : mime_type_(std::move(mime_type)), encoding_(std::move(encoding)), status_code_(status_code),
          reason_phrase_(std::move(reason_phrase)), headers_(std::move(headers)), body_(std::move(body))
    {
    }
    virtual ~PexaUrlResourceResponse() = default;
    const std::string& ResponseMimeType() const { return mime_type_; }
    const std::string& ResponseEncoding() const { return encoding_; }
    int32_t ResponseStatusCode() const { return status_code_; }
    const std::string& ResponseStatus() const { return reason_phrase_; }
    const std::map<std::string, std::string>& ResponseHeaders() const { return headers_; }
    const std::string& ResponseData() const { return body_; }

    enum DataType : int32_t { kString = 0, kFileDescriptor = 1, kResourceUrl = 2 };
    void PutResponseData(const std::string& data) { body_ = data, data_type_ = kString; }
    void PutResponseFileHandle(int32_t fd) { fd_ = fd, data_type_ = kFileDescriptor; }
    int32_t GetResponseFileHandle() const { return fd_; }
    void PutResponseResourceUrl(const std::string& url) { resource_url_ = url, data_type_ = kResourceUrl; }
    const std::string& GetResponseResourceUrl() const { return resource_url_; }
    int32_t GetResponseDataType() const { return data_type_; }
    void PutResponseMimeType(const std::string& mime_type) { mime_type_ = mime_type; }
    void PutResponseEncoding(const std::string& encoding) { encoding_ = encoding; }
    void PutResponseStateAndStatuscode(int32_t status_code, const std::string& reason_phrase)
    {
        status_code_ = status_code, reason_phrase_ = reason_phrase;
    }
    void PutResponseHeaders(const std::map<std::string, std::string>& headers) { headers_ = headers; }
    // Set by the engine when it closed the descriptor on cancel.
    bool GetResponseDataStatus() const { return data_set_; }
    void SetResponseDataStatus(bool set) { data_set_ = set; }
    // A record not ready yet gets a ready callback from the engine.
    void PutResponseDataStatus(bool ready) { ready_ = ready; }
    bool ResponseIsReady() const { return ready_; }
    void PutResponseReadyCallback(std::shared_ptr<PexaResourceReadyCallback> callback) { ready_callback_ = callback; }
    std::shared_ptr<PexaResourceReadyCallback> GetResponseReadyCallback() const { return ready_callback_; }

private:
    std::string mime_type_;
    std::string encoding_;
    int32_t status_code_;
    std::string reason_phrase_;
    std::map<std::string, std::string> headers_;
    std::string body_;
    int32_t fd_ = -1;
    std::string resource_url_;
    int32_t data_type_ = kString;
    bool data_set_ = false;
    bool ready_ = true;
    std::shared_ptr<PexaResourceReadyCallback> ready_callback_;
};

class PexaUrlResourceError {
public:
    PexaUrlResourceError(int32_t code, std::string text) : code_(code), text_(std::move(text)) {}
    virtual ~PexaUrlResourceError() = default;
    const std::string& ErrorInfo() const { return text_; }
    int32_t ErrorCode() const { return code_; }

private:
    int32_t code_;
    std::string text_;
};

// A committed navigation entry. Navigation type: 1 new main-frame entry, 2
// existing main-frame entry, 4 new subframe entry, 5 automatic subframe
// navigation, 0 other.
class PexaLoadCommittedDetails {
public:
    PexaLoadCommittedDetails(std::string url, int32_t navigation_type, bool main_frame, bool same_document,
                             bool replaced_entry)
        : url_(std::move(url)), navigation_type_(navigation_type), main_frame_(main_frame),
          same_document_(same_document), replaced_entry_(replaced_entry)
    {
    }
    virtual ~PexaLoadCommittedDetails() = default;
    virtual bool IsMainFrame() const { return main_frame_; }
    virtual bool IsSameDocument() const { return same_document_; }
    virtual bool DidReplaceEntry() const { return replaced_entry_; }
    virtual int32_t GetNavigationType() const { return navigation_type_; }
    virtual const std::string& GetUrl() const { return url_; }

private:
    std::string url_;
    int32_t navigation_type_;
    bool main_frame_;
    bool same_document_;
    bool replaced_entry_;
};

// Level 1 debug, 2 log/info, 3 warning, 4 error, 5 other.
struct PexaConsoleLog {
    int32_t line = 0;
    std::string message;
    int32_t level = 0;
    std::string source;
};

struct PexaCursorInfo {
    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;  // hot spot
    int32_t y = 0;
    float scale = 1.0f;
    std::unique_ptr<uint8_t[]> buff;  // width x height x 4 bytes, or null
};

class PexaKeyEvent {
public:
    PexaKeyEvent(int32_t key_code, int32_t action) : key_code_(key_code), action_(action) {}
    virtual ~PexaKeyEvent() = default;
    int32_t GetKeyCode() const { return key_code_; }
    int32_t GetAction() const { return action_; }

private:
    int32_t key_code_;
    int32_t action_;
};

// A script dialog's answer; only the first counts.
class PexaJsDialogResult {
public:
    virtual ~PexaJsDialogResult() = default;
    virtual void Confirm() = 0;
    virtual void Confirm(const std::string& message) = 0;
    virtual void Cancel() = 0;
};

// Continue or cancel (certificate errors, data resubmission). Dropped
// unanswered, nothing is run.
class PexaContinueCancelResult {
public:
    virtual ~PexaContinueCancelResult() = default;
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};
using PexaSslErrorResult = PexaContinueCancelResult;
using PexaDataResubmissionCallback = PexaContinueCancelResult;

class PexaAuthResult {
public:
    virtual ~PexaAuthResult() = default;
    // False when no framework callback was held.
    virtual bool Confirm(const std::string& user_name, const std::string& password) = 0;
    virtual void Cancel() = 0;
    virtual bool IsHttpAuthInfoSaved() = 0;
};

class PexaClientCertResult {
public:
    virtual ~PexaClientCertResult() = default;
    virtual void Confirm(const std::string& private_key_file, const std::string& cert_chain_file) = 0;
    virtual void Cancel() = 0;
    virtual void Ignore() = 0;
};

// Mode 0 open, 1 open multiple, 2 open folder, 3 save.
class PexaFileSelectorParams {
public:
    virtual ~PexaFileSelectorParams() = default;
    virtual int32_t Mode() const = 0;
    virtual const std::string& Title() const = 0;
    virtual bool IsCapture() const = 0;
    virtual const std::vector<std::string>& AcceptType() const = 0;
    virtual const std::string& DefaultFilename() const = 0;
};

class PexaTouchHandleState {
public:
    virtual ~PexaTouchHandleState() = default;
    virtual int32_t GetTouchHandleId() const = 0;
    virtual int32_t GetX() const = 0;
    virtual int32_t GetY() const = 0;
    virtual int32_t GetTouchHandleType() const = 0;
    virtual bool IsEnable() const = 0;
    virtual float GetAlpha() const = 0;
    virtual float GetEdgeHeight() const = 0;
};

// The data of one drag and drop, both ways. The picture that
// GetPixelMapSetting hands out (BGRA, alpha not premultiplied, width x
// height x 4 bytes) stays valid until the next GetPixelMapSetting or the
// end of the drag.
class PexaDragData {
public:
    virtual ~PexaDragData() = default;
    virtual std::string GetLinkURL() = 0;
    virtual std::string GetFragmentText() = 0;
    virtual std::string GetFragmentHtml() = 0;
    virtual bool GetPixelMapSetting(const void** data, size_t& size, int& width, int& height) = 0;
    virtual bool SetFragmentHtml(const std::string& html) = 0;
    virtual bool SetPixelMapSetting(const void* data, size_t size, int width, int height) = 0;
    virtual bool SetLinkURL(const std::string& url) = 0;
    virtual bool SetFragmentText(const std::string& text) = 0;
    virtual std::string GetLinkTitle() = 0;
    virtual bool SetLinkTitle(const std::string& title) = 0;
    virtual void GetDragStartPosition(int& x, int& y) = 0;
    virtual bool IsSingleImageContent() = 0;
    virtual bool SetFileUri(const std::string& uri) = 0;
    virtual std::string GetImageFileName() = 0;
    virtual void ClearImageFileNames() = 0;
};

// One node of the page's accessibility tree as the accessibility service
// reads it. Bounds in physical pixels of the view.
struct PexaAccessibilityNodeInfo {
    int64_t accessibilityId = -1;
    int64_t value = 0;
    int32_t selectionStart = 0;
    int32_t selectionEnd = 0;
    int32_t inputType = 0;
    int32_t liveRegion = 0;
    std::string componentType;
    std::string description;
    std::string content;
    std::string hint;
    std::string error;
    std::vector<int64_t> childIds;
    int64_t parentId = -1;
    int32_t rows = 0;
    int32_t columns = 0;
    bool hierarchical = false;
    int32_t itemRowIndex = 0;
    int32_t itemRowSpan = 0;
    int32_t itemColumnIndex = 0;
    int32_t itemColumnSpan = 0;
    std::vector<uint32_t> actions;
    int64_t left = 0, top = 0, width = 0, height = 0;
    uint32_t flags = 0;
    float rangeMin = 0, rangeMax = 0, rangeCurrent = 0;
};

// Accessibility events of the page: 0x8000 accessibility focus cleared,
// 0x10000 accessibility focus leaves a node, 256 hover left.
class PexaAccessibilityEventCallback {
public:
    virtual ~PexaAccessibilityEventCallback() = default;
    virtual void OnAccessibilityEvent(int64_t accessibility_id, uint32_t event_type) = 0;
};

// Read them during RunContextMenu: afterwards the framework's parameters
// are detached and every getter answers 0, false or "".
class PexaContextMenuParams {
public:
    virtual ~PexaContextMenuParams() = default;
    virtual int32_t GetXCoord() = 0;
    virtual int32_t GetYCoord() = 0;
    virtual int32_t GetTypeFlags() = 0;
    virtual std::string GetLinkUrl() = 0;
    virtual std::string GetUnfilteredLinkUrl() = 0;
    virtual std::string GetSourceUrl() = 0;
    virtual bool HasImageContents() = 0;
    virtual std::string GetTitleText() = 0;
    virtual std::string GetPageUrl() = 0;
    virtual int32_t GetMediaType() = 0;
    virtual bool IsEditable() = 0;
    virtual int32_t GetEditStateFlags() = 0;
    virtual int32_t GetSourceType() = 0;
    virtual int32_t GetInputFieldType() = 0;
    virtual std::string GetSelectionText() = 0;
};

class PexaQuickMenuParams {
public:
    virtual ~PexaQuickMenuParams() = default;
    virtual int32_t GetXCoord() = 0;
    virtual int32_t GetYCoord() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetEditStateFlags() = 0;
    virtual std::shared_ptr<PexaTouchHandleState> GetTouchHandleState(int32_t type) = 0;
};

class PexaContextMenuCallback {
public:
    virtual ~PexaContextMenuCallback() = default;
    virtual void Continue(int32_t command_id, int32_t event_flags) = 0;
    virtual void Cancel() = 0;
};

class PexaQuickMenuCallback {
public:
    virtual ~PexaQuickMenuCallback() = default;
    virtual void Continue(int32_t command_id, int32_t event_flags) = 0;
    virtual void Cancel() = 0;
};

class PexaGeolocationCallbackInterface {
public:
    virtual ~PexaGeolocationCallbackInterface() = default;
    virtual void GeolocationCallbackInvoke(const std::string& origin, bool allow, bool retain, bool incognito) = 0;
};

class PexaFindListener {
public:
    virtual ~PexaFindListener() = default;
    // active_match_index counts from 0.
    virtual void OnFindResult(int32_t active_match_index, int32_t match_count, bool is_done_counting) = 0;
};

class PexaFullScreenExitHandler {
public:
    virtual ~PexaFullScreenExitHandler() = default;
    virtual void ExitFullScreen() = 0;
};

class PexaAccessRequest {
public:
    virtual ~PexaAccessRequest() = default;
    virtual std::string GetOrigin() = 0;
    virtual int32_t GetResources() = 0;
    virtual void Agree(int32_t resources) = 0;
    virtual void Refuse() = 0;
};

struct PexaScreenCaptureConfig {
    int32_t mode = 0;
    int32_t source_id = -1;
};

class PexaScreenCaptureAccessRequest {
public:
    virtual ~PexaScreenCaptureAccessRequest() = default;
    virtual std::string GetOrigin() = 0;
    virtual void Agree(const PexaScreenCaptureConfig& config) = 0;
    virtual void Refuse() = 0;
};

struct PexaSelectMenuItem {
    std::string label;
    std::string tool_tip;
    int32_t type = 0;
    int32_t action = 0;
    int32_t text_direction = 0;
    bool has_text_direction_override = false;
    bool enabled = false;
    bool checked = false;
};

struct PexaSelectMenuBound {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct PexaSelectPopupMenuParam {
    PexaSelectMenuBound bounds;
    int32_t item_height = 0;
    double item_font_size = 0;
    int32_t selected_item = 0;
    std::vector<PexaSelectMenuItem> menu_items;
    bool right_aligned = false;
    bool allow_multiple_selection = false;
};

class PexaSelectPopupMenuCallback {
public:
    virtual ~PexaSelectPopupMenuCallback() = default;
    virtual void Continue(int32_t selected_index) = 0;
    virtual void Cancel() = 0;
};

// Month 0 to 11.
struct DateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// Dialog type: 0 date, 1 date and time, 2 local date and time, 3 time,
// 4 month, 5 week, 6 other.
struct DateTimeChooser {
    int32_t type = 0;
    DateTime dialog_value;
    DateTime minimum;
    DateTime maximum;
    double step = 0;
    int32_t suggestion_index = 0;
    bool has_selected = false;
};

struct DateTimeSuggestion {
    DateTime value;
    std::string localized_value;
    std::string label;
};

class PexaDateTimeChooserCallback {
public:
    virtual ~PexaDateTimeChooserCallback() = default;
    // Only the first answer counts.
    virtual void Continue(bool success, const DateTime& value) = 0;
};

// Shared between the engine and the host for one window request.
class PexaPopupHandle {
public:
    PexaPopupHandle(int32_t serial, int32_t deferred) : serial_(serial), deferred_(deferred) {}
    virtual ~PexaPopupHandle() = default;
    virtual void SetPexaId(int32_t pexa_id) { pexa_id_ = pexa_id; }
    virtual int32_t GetPexaId() const { return pexa_id_; }
    virtual bool IsDeferred() const { return deferred_ != 0; }
    virtual int32_t GetSerial() const { return serial_; }

private:
    int32_t serial_;
    int32_t deferred_;
    int32_t pexa_id_ = -1;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_HANDLER_OBJECTS_H

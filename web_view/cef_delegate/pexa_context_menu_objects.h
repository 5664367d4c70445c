// The context-menu and quick-menu parameters and answer callbacks handed to
// the host, and the fixed tables between the framework's numbering and the
// host's.
#ifndef MIVO_PEXA_CONTEXT_MENU_OBJECTS_H
#define MIVO_PEXA_CONTEXT_MENU_OBJECTS_H

#include <cstdint>
#include <memory>

#include "include/cef_context_menu_handler.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

enum class MenuTable { kTypeFlags, kMediaType, kEditFlags, kQuickMenuFlags, kInputFieldType, kSourceType,
                       kEventFlags, kCommandId };

// Exact lookups (media type, input-field type, source type: absent 0;
// command id: absent 220) and flag translations (the other tables: every
// entry whose key shares a bit with value contributes its value).
int32_t TranslateMenuValue(MenuTable table, int32_t value);

class PexaContextMenuParamsImpl : public PexaContextMenuParams {
public:
    PexaContextMenuParamsImpl(CefRefPtr<CefContextMenuParams> params, float display_ratio)
        : params_(params), display_ratio_(display_ratio)
    {
    }
    int32_t GetXCoord() override;
    int32_t GetYCoord() override;
    int32_t GetTypeFlags() override;
    std::string GetLinkUrl() override;
    std::string GetUnfilteredLinkUrl() override;
    std::string GetSourceUrl() override;
    bool HasImageContents() override;
    std::string GetTitleText() override;
    std::string GetPageUrl() override;
    int32_t GetMediaType() override;
    bool IsEditable() override;
    int32_t GetEditStateFlags() override;
    int32_t GetSourceType() override;
    int32_t GetInputFieldType() override;
    std::string GetSelectionText() override;

private:
    CefRefPtr<CefContextMenuParams> params_;
    float display_ratio_;
};

class PexaQuickMenuParamsImpl : public PexaQuickMenuParams {
public:
    // edit_flags in the framework's numbering.
    PexaQuickMenuParamsImpl(int32_t x, int32_t y, int32_t width, int32_t height, int32_t edit_flags);
    int32_t GetXCoord() override { return x_; }
    int32_t GetYCoord() override { return y_; }
    int32_t GetWidth() override { return width_; }
    int32_t GetHeight() override { return height_; }
    int32_t GetEditStateFlags() override { return edit_flags_; }
    // Type 0 insert handle, 1 selection begin, 2 selection end.
    std::shared_ptr<PexaTouchHandleState> GetTouchHandleState(int32_t type) override;
    void SetTouchHandleState(std::shared_ptr<PexaTouchHandleState> state, int32_t type);

private:
    int32_t x_, y_, width_, height_, edit_flags_;
    std::shared_ptr<PexaTouchHandleState> insert_handle_;
    std::shared_ptr<PexaTouchHandleState> begin_handle_;
    std::shared_ptr<PexaTouchHandleState> end_handle_;
};

// The framework callbacks keep the first answer and move to the UI thread
// themselves, so these add no guard of their own.
class PexaContextMenuCallbackImpl : public PexaContextMenuCallback {
public:
    explicit PexaContextMenuCallbackImpl(CefRefPtr<CefRunContextMenuCallback> callback) : callback_(callback) {}
    void Continue(int32_t command_id, int32_t event_flags) override;
    void Cancel() override;

private:
    CefRefPtr<CefRunContextMenuCallback> callback_;
};

class PexaQuickMenuCallbackImpl : public PexaQuickMenuCallback {
public:
    explicit PexaQuickMenuCallbackImpl(CefRefPtr<CefRunQuickMenuCallback> callback) : callback_(callback) {}
    void Continue(int32_t command_id, int32_t event_flags) override;
    void Cancel() override;

private:
    CefRefPtr<CefRunQuickMenuCallback> callback_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_CONTEXT_MENU_OBJECTS_H

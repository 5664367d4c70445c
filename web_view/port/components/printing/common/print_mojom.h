// The two print interfaces between the browser's print manager and a
// renderer frame's print component, with their message ordinals. The
// ordinals past the framework's own (13..15 of the host, 11 and 12 of the
// frame) are the engine's additions.
#ifndef COMPONENTS_PRINTING_COMMON_PRINT_MOJOM_H_
#define COMPONENTS_PRINTING_COMMON_PRINT_MOJOM_H_

#include <cstdint>
#include <functional>

#include "base/memory/shared_memory.h"
#include "port/printing/print_settings.h"

namespace printing {
namespace mojom {

enum class PrintManagerHostOrdinal : uint32_t {
    kDidGetPrintedPagesCount = 0,
    kGetDefaultPrintSettings = 1,
    kDidShowPrintDialog = 2,
    kDidPrintDocument = 3,
    kIsPrintingEnabled = 4,
    kScriptedPrint = 5,
    kPrintingFailed = 6,
    kUpdatePrintSettings = 7,
    kSetupScriptedPrintPreview = 8,
    kShowScriptedPrintPreview = 9,
    kRequestPrintPreview = 10,
    kCheckForCancel = 11,
    kSetAccessibilityTree = 12,
    kRequestPrint = 13,
    kCheckCancel = 14,
    kRequestFramePrint = 15,
};

enum class PrintRenderFrameOrdinal : uint32_t {
    kPrintRequestedPages = 0,
    kDispatchPrintEvent = 11,
    kPrintOwnFrame = 12,
};

struct ScriptedPrintParams {
    int32_t cookie = 0;
    uint32_t expected_pages_count = 0;
    bool has_selection = false;
    bool is_scripted = false;
    bool is_modifiable = false;
    // The frame that asked is nested in a fenced frame.
    bool from_fenced_frame = false;
};

struct DidPrintDocumentParams {
    int32_t document_cookie = 0;
    // The PDF, read-only.
    base::PlatformSharedMemoryRegion metafile_data_region;
};

// Browser side, answered on the UI thread. Replies run once.
class PrintManagerHost {
public:
    virtual ~PrintManagerHost() = default;
    virtual void DidGetPrintedPagesCount(int32_t cookie, uint32_t number_pages) = 0;
    virtual void GetDefaultPrintSettings(std::function<void(PrintParams)> reply) = 0;
    virtual void DidShowPrintDialog() = 0;
    virtual void DidPrintDocument(DidPrintDocumentParams params, std::function<void(bool completed)> reply) = 0;
    virtual void IsPrintingEnabled(std::function<void(bool)> reply) = 0;
    virtual void ScriptedPrint(const ScriptedPrintParams& params, std::function<void(PrintPagesParams)> reply) = 0;
    virtual void PrintingFailed(int32_t cookie, int32_t reason) = 0;
    // Answered when the platform has handled the job, or at once when it
    // refused it.
    virtual void RequestPrint(std::function<void()> reply) = 0;
    // Synchronous: true once the platform has reported the job's state.
    virtual bool CheckCancel() = 0;
    virtual void RequestFramePrint() = 0;
};

// Renderer side of a frame, called on the UI thread.
class PrintRenderFrame {
public:
    virtual ~PrintRenderFrame() = default;
    // Prints the frame that last ran a scripted print in this renderer.
    virtual void PrintRequestedPages() = 0;
    virtual void DispatchPrintEvent(bool is_before) = 0;
    virtual void PrintOwnFrame() = 0;
    // False once the frame's document and page are gone.
    virtual bool IsLive() const = 0;
};

}  // namespace mojom
}  // namespace printing

#endif

// The print manager of one web contents: connects the renderer's print
// requests with the platform print service. The service shows its dialog,
// then calls a document adapter on its own thread with the job's
// attributes and a descriptor; the manager has the renderer print with
// settings made from the attributes, writes the PDF into the descriptor on
// a blocking worker and reports the result. UI thread unless noted.
#ifndef CEF_LIBCEF_BROWSER_PRINTING_MIVO_PRINT_MANAGER_H_
#define CEF_LIBCEF_BROWSER_PRINTING_MIVO_PRINT_MANAGER_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/task.h"
#include "port/components/printing/browser/print_manager.h"
#include "port/printing/print_settings.h"
#include "print_manager_adapter.h"

class CefBrowserHostBase;

namespace printing {

using MIVO::Pexa::PrintAttributesAdapter;

// The engine reads the service's attribute record by these offsets (the
// string's own size is the standard library's: 24 bytes where the service
// is built, 32 with libstdc++).
static_assert(offsetof(PrintAttributesAdapter, copyNumber) == 0, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, colorMode) == 4, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, duplexMode) == 8, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, pageRange) == 16, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, isSequential) == 40, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, pageWidth) == 44, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, pageHeight) == 48, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, isLandscape) == 52, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, printQuality) == 56, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, mediaType) == 60, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, marginTop) == 64, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, marginBottom) == 68, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, marginLeft) == 72, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, marginRight) == 76, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, hasOption) == 80, "attribute layout");
static_assert(offsetof(PrintAttributesAdapter, option) == 88, "attribute layout");
static_assert(sizeof(PrintAttributesAdapter) == 88 + sizeof(std::string), "attribute layout");

constexpr int kDefaultPageWidth = 8270;    // thousandths of an inch (A4)
constexpr int kDefaultPageHeight = 11690;
constexpr int kDefaultDpi = 300;

// Settings of a job with these attributes (0 sizes: A4 at 300 dpi).
PrintSettings SettingsFromAttributes(const PrintAttributesAdapter& attributes, bool print_backgrounds);
// The job name of a page title: text after the first "://", with "/" and
// "?" replaced by "_"; unpaired surrogates become U+FFFD.
std::string JobNameFromTitle(const std::u16string& title);

class MivoPrintManager;

// What a web contents keeps of printing: its manager and its main frame's
// print component.
struct WebContentsPrintState {
    std::shared_ptr<MivoPrintManager> manager;
    std::shared_ptr<mojom::PrintRenderFrame> main_frame;
};

class MivoPrintManager : public PrintManager, public std::enable_shared_from_this<MivoPrintManager> {
public:
    // Made for a web contents at its creation; an existing one is reused.
    static std::shared_ptr<MivoPrintManager> CreateForWebContents(CefBrowserHostBase* web_contents);
    static std::shared_ptr<MivoPrintManager> FromWebContents(CefBrowserHostBase* web_contents);
    // A frame of the web contents binds its host end; the frame becomes the
    // process's last-bound frame. Nothing (logged) without a manager.
    static void BindPrintManagerHost(CefBrowserHostBase* web_contents, std::shared_ptr<mojom::PrintRenderFrame> frame,
                                     std::function<void(std::weak_ptr<mojom::PrintManagerHost>)> bind);

    explicit MivoPrintManager(CefBrowserHostBase* web_contents);
    ~MivoPrintManager() override;

    // The platform delegate's operations.
    void SetToken(void* token);
    void* token() const { return token_; }
    void SetPrintBackground(bool enabled);
    bool GetPrintBackground();
    // A document adapter the host hands to the service itself; the caller owns it.
    MIVO::Pexa::PrintDocumentAdapter* CreateWebPrintDocumentAdapter();

    // Starts a platform job for this page; false when the service refused.
    bool PrintNow();

    // mojom::PrintManagerHost
    void GetDefaultPrintSettings(std::function<void(PrintParams)> reply) override;
    void DidShowPrintDialog() override;
    void DidPrintDocument(mojom::DidPrintDocumentParams params, std::function<void(bool)> reply) override;
    void ScriptedPrint(const mojom::ScriptedPrintParams& params, std::function<void(PrintPagesParams)> reply) override;
    void RequestPrint(std::function<void()> reply) override;
    bool CheckCancel() override { return job_handled_.load(); }
    void RequestFramePrint() override;

    // Document-adapter steps, on the service's thread.
    void OnLayoutWrite(const std::string& job_id, const PrintAttributesAdapter& attributes, int fd,
                       std::function<void(std::string, uint32_t)> write_result, bool is_application);
    void OnPageJobStateChanged();
    // UI thread or any: posts the print event to the main frame.
    void DidDispatchPrintEvent(bool is_before);

    int job_fd() const { return job_fd_.load(); }
    const PrintSettings* settings() const { return settings_.get(); }

protected:
    void PdfWritingDone(int page_count) override;

private:
    void PrintPage(bool is_application);
    void RunPrintRequestedCallbackImpl();
    void OnDidPrintDocumentWritingDone(std::function<void(bool)> reply, int result);
    std::shared_ptr<mojom::PrintRenderFrame> LiveMainFrame() const;
    // Posts a UI task holding this manager weakly; logs without a UI thread.
    void PostUi(std::function<void(MivoPrintManager*)> task);

    CefBrowserHostBase* web_contents_;
    base::ThreadPool blocking_task_runner_{1};
    std::unique_ptr<PrintSettings> settings_;
    std::atomic<int> job_fd_{-1};
    void* token_ = nullptr;
    std::atomic<bool> job_handled_{false};
    bool frame_print_ = false;
    bool print_backgrounds_ = true;
    std::weak_ptr<mojom::PrintRenderFrame> frame_to_print_;
    std::function<void()> pending_reply_;
    std::weak_ptr<mojom::PrintRenderFrame> main_frame_;
};

}  // namespace printing

#endif

// The renderer's print component of one frame. Printing goes through the
// browser's print manager and the platform print service: window.print()
// dispatches beforeprint, asks the browser for a job and waits for its
// answer (asynchronously: the page's call has returned, as a blocked page
// could not be printed), then dispatches afterprint; the browser asks the
// component to print, which renders the frame into a PDF with the job's
// settings and hands it back. CheckCancel is asked at fixed points, so a
// job the platform has finished with stops rendering. UI thread only.
#ifndef COMPONENTS_PRINTING_RENDERER_PRINT_RENDER_FRAME_HELPER_H_
#define COMPONENTS_PRINTING_RENDERER_PRINT_RENDER_FRAME_HELPER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port/components/printing/common/print_mojom.h"

namespace printing {

class PrintRenderFrameHelper : public mojom::PrintRenderFrame,
                               public std::enable_shared_from_this<PrintRenderFrameHelper> {
public:
    // What the component needs of its frame.
    class Frame {
    public:
        virtual ~Frame() = default;
        // The frame's document is still attached (the page is open).
        virtual bool IsAttached() const = 0;
        virtual void DispatchPrintEvent(bool is_before) = 0;
        // A warning in the page's console.
        virtual void AddConsoleWarning(const std::string& text) = 0;
        // Renders the frame into a PDF; done runs once on the UI thread with
        // the bytes, empty on failure.
        virtual void RenderPdf(const PrintParams& params, std::function<void(std::vector<uint8_t> pdf)> done) = 0;
    };

    explicit PrintRenderFrameHelper(std::unique_ptr<Frame> frame);
    ~PrintRenderFrameHelper() override;
    PrintRenderFrameHelper(const PrintRenderFrameHelper&) = delete;
    PrintRenderFrameHelper& operator=(const PrintRenderFrameHelper&) = delete;

    // The browser's end; the component holds it weakly.
    void BindHost(std::weak_ptr<mojom::PrintManagerHost> host) { host_ = std::move(host); }
    // The frame went: later calls do nothing.
    void FrameDetached() { detached_ = true; }

    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // window.print() of this frame; user_initiated when the page had the
    // user's activation, in_fenced_frame when the calling document is
    // nested in a fenced frame (the browser then refuses the settings).
    // Calls the user did not start are rate-limited.
    void ScriptedPrint(bool user_initiated, bool in_fenced_frame = false);
    // A node or plug-in element of the frame to print: beforeprint now,
    // afterprint when the browser says so.
    void PrintNode();

    // mojom::PrintRenderFrame
    void PrintRequestedPages() override;
    void DispatchPrintEvent(bool is_before) override;
    void PrintOwnFrame() override;
    bool IsLive() const override;

    // Whether a scripted print waits for the browser's answer.
    bool waiting_for_request_print() const { return waiting_; }

    void SetClockForTesting(Clock clock) { clock_ = std::move(clock); }

private:
    std::shared_ptr<mojom::PrintManagerHost> Host() const { return host_.lock(); }
    // The print step: settings, the first check, the scripted-print settings.
    void Print(bool from_fenced_frame = false);
    void PrintPages(const PrintPagesParams& params);
    void OnPdfRendered(const PrintParams& params, std::vector<uint8_t> pdf);
    // Checks CheckCancel; true (logged) when the job is to be abandoned.
    bool StopRequested();
    void FinishFailed(int32_t cookie);
    void EndPrint() { printing_ = false; }
    // A page calling print() in a loop would keep the user in print
    // dialogs: after a call not started by the user, the next one waits 2 s
    // (the first three times), then 4, 8, 16 and at most 32 s. A printed
    // document starts the count again.
    bool ScriptedPrintAllowed();

    std::unique_ptr<Frame> frame_;
    std::weak_ptr<mojom::PrintManagerHost> host_;
    bool detached_ = false;
    bool waiting_ = false;
    // A print runs from the settings to the document's reply; another one
    // asked meanwhile is ignored.
    bool printing_ = false;
    bool scripted_in_fenced_frame_ = false;
    int scripted_count_ = 0;
    std::chrono::steady_clock::time_point last_scripted_;
    Clock clock_;
};

}  // namespace printing

#endif

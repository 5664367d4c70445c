/*
 * Carries a print from the page's request to the finished PDF. A scripted print records its frame
 * as the process-wide remembered one and asks the host for a job; PrintRequestedPages, on
 * whichever helper it arrives, prints that remembered frame. Print fetches the settings,
 * PrintPages starts the render, and OnPdfRendered hands the document over. printing_ stays set
 * along this path, so a live helper has to leave it through EndPrint or FinishFailed. Callbacks
 * that may run later hold the helper weakly, which requires it to be owned by a shared_ptr.
 */
#include "port/components/printing/renderer/print_render_frame_helper.h"

#include <algorithm>
#include <utility>

#include "base/logging.h"
#include "port/printing/pdf_metafile.h"

namespace printing {
namespace {

// The frame that last ran a scripted print in this process.
std::weak_ptr<PrintRenderFrameHelper>& RememberedFrame()
{
    // Weak, so remembering a frame does not keep its helper alive; a null lock means the helper is
    // gone or no scripted print has run yet.
    static std::weak_ptr<PrintRenderFrameHelper> frame;
    return frame;
}

constexpr int32_t kGeneralFailure = 0;
constexpr int kMinScriptedPrintWaitSeconds = 2;
constexpr int kMaxScriptedPrintWaitSeconds = 32;

}  // namespace

PrintRenderFrameHelper::PrintRenderFrameHelper(std::unique_ptr<Frame> frame)
    : frame_(std::move(frame)), clock_([] { return std::chrono::steady_clock::now(); })
{
}

PrintRenderFrameHelper::~PrintRenderFrameHelper() = default;

bool PrintRenderFrameHelper::IsLive() const { return !detached_ && frame_ && frame_->IsAttached(); }

// The count and the time change just for accepted calls, so a refused call does not lengthen the
// wait, which runs from the last accepted one.
bool PrintRenderFrameHelper::ScriptedPrintAllowed()
{
    std::chrono::steady_clock::time_point now = clock_();
    if (scripted_count_ > 0) {
        int wait = kMinScriptedPrintWaitSeconds;
        // With a count of 5 the shift is 2 and the wait 2 << 2 = 8 s; a count of 7 gives 32 s.
        // From a shift of 5 the maximum is taken directly, so a large count cannot shift past the
        // width of an int.
        if (scripted_count_ > 3) {
            int shift = scripted_count_ - 3;
            wait = shift >= 5 ? kMaxScriptedPrintWaitSeconds
                              : std::min(kMinScriptedPrintWaitSeconds << shift, kMaxScriptedPrintWaitSeconds);
        }
        if (now - last_scripted_ < std::chrono::seconds(wait)) {
            LOG(WARNING) << "scripted print ignored: " << scripted_count_ << " calls, the last under " << wait
                         << " s ago";
            frame_->AddConsoleWarning("Ignoring too frequent calls to print().");
            return false;
        }
    }
    if (scripted_count_ < INT32_MAX) ++scripted_count_;
    last_scripted_ = now;
    return true;
}

void PrintRenderFrameHelper::ScriptedPrint(bool user_initiated, bool in_fenced_frame)
{
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (!host || !IsLive()) return;
    bool enabled = false;
    // The reply writes to a local, so the host has to run it before this call returns; without a
    // reply printing counts as disabled.
    host->IsPrintingEnabled([&enabled](bool on) { enabled = on; });
    if (!enabled) return;
    // Comes after the enabled test, so calls made while printing is off do not add to the count.
    // User-started calls leave the count alone.
    if (!user_initiated && !ScriptedPrintAllowed()) return;
    LOG(INFO) << "MivoPrintManager delegate isScriptedPrintEnabled";
    frame_->DispatchPrintEvent(true);
    // The remembered frame, its fenced flag and waiting_ are set before RequestPrint because the
    // host may answer from within that call. A reply that found waiting_ still false would return
    // without dispatching afterprint.
    RememberedFrame() = shared_from_this();
    scripted_in_fenced_frame_ = in_fenced_frame;
    waiting_ = true;
    std::weak_ptr<PrintRenderFrameHelper> self = shared_from_this();
    host->RequestPrint([self] {
        std::shared_ptr<PrintRenderFrameHelper> helper = self.lock();
        if (!helper || !helper->waiting_) return;
        helper->waiting_ = false;
        LOG(INFO) << "MivoPrintManager loop quit";
        if (helper->IsLive()) helper->frame_->DispatchPrintEvent(false);
    });
}

void PrintRenderFrameHelper::PrintNode()
{
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (!host || !IsLive()) return;
    frame_->DispatchPrintEvent(true);
    host->RequestFramePrint();
}

void PrintRenderFrameHelper::PrintRequestedPages()
{
    std::shared_ptr<PrintRenderFrameHelper> remembered = RememberedFrame().lock();
    // The frame may have gone since its print() call.
    if (!remembered || !remembered->IsLive()) return;
    remembered->Print(remembered->scripted_in_fenced_frame_);
}

void PrintRenderFrameHelper::DispatchPrintEvent(bool is_before)
{
    if (IsLive()) frame_->DispatchPrintEvent(is_before);
}

void PrintRenderFrameHelper::PrintOwnFrame()
{
    if (IsLive()) Print();
}

// A host that is gone counts as a stop, since nobody could take the document.
bool PrintRenderFrameHelper::StopRequested()
{
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (host && !host->CheckCancel()) return false;
    LOG(ERROR) << "MivoPrintManager stop print";
    return true;
}

void PrintRenderFrameHelper::Print(bool from_fenced_frame)
{
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (!host || printing_) return;
    printing_ = true;
    PrintParams defaults;
    host->GetDefaultPrintSettings([&defaults](PrintParams params) { defaults = std::move(params); });
    if (StopRequested()) {
        EndPrint();
        return;
    }
    mojom::ScriptedPrintParams scripted;
    scripted.cookie = defaults.document_cookie;
    scripted.is_scripted = true;
    scripted.from_fenced_frame = from_fenced_frame;
    PrintPagesParams pages;
    bool answered = false;
    // This reply too must run before the call returns, as it fills locals. No reply, a zero cookie
    // or a dpi of zero or less counts as a refusal, which ends the print without PrintingFailed.
    host->ScriptedPrint(scripted, [&pages, &answered](PrintPagesParams reply) {
        pages = std::move(reply);
        answered = true;
    });
    if (!answered || pages.params.document_cookie == 0 || pages.params.dpi <= 0) {
        LOG(ERROR) << "print settings refused";
        EndPrint();
        return;
    }
    PrintPages(pages);
}

void PrintRenderFrameHelper::PrintPages(const PrintPagesParams& pages)
{
    LOG(DEBUG) << "PrintRenderFrameHelper::PrintPages is_pdf = " << 0;
    if (StopRequested()) {
        EndPrint();
        return;
    }
    std::weak_ptr<PrintRenderFrameHelper> self = shared_from_this();
    // Copied, because pages refers to a local of Print that may be gone when the render finishes.
    PrintParams params = pages.params;
    frame_->RenderPdf(params, [self, params](std::vector<uint8_t> pdf) {
        std::shared_ptr<PrintRenderFrameHelper> helper = self.lock();
        if (helper) helper->OnPdfRendered(params, std::move(pdf));
    });
}

void PrintRenderFrameHelper::FinishFailed(int32_t cookie)
{
    // Cleared before the host is told, so a print it starts from inside PrintingFailed is not
    // ignored.
    EndPrint();
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (host) host->PrintingFailed(cookie, kGeneralFailure);
}

void PrintRenderFrameHelper::OnPdfRendered(const PrintParams& params, std::vector<uint8_t> pdf)
{
    std::shared_ptr<mojom::PrintManagerHost> host = Host();
    if (!host || !IsLive()) {
        EndPrint();
        return;
    }
    PdfMetafile metafile;
    metafile.SetData(std::move(pdf));
    uint32_t page_count = metafile.GetPageCount();
    if (page_count == 0) {
        LOG(ERROR) << "the frame gave no printable document";
        FinishFailed(params.document_cookie);
        return;
    }
    host->DidGetPrintedPagesCount(params.document_cookie, page_count);
    // The pages to print are known.
    if (StopRequested()) {
        LOG(ERROR) << "Printing failed.";
        FinishFailed(params.document_cookie);
        return;
    }
    for (uint32_t index = 0; index < page_count; ++index) {
        // With 25 pages this asks at indexes 10 and 20; index 0 is left out because the check just
        // above covers it.
        if (index > 0 && index % 10 == 0 && StopRequested()) {
            LOG(ERROR) << "Printing failed.";
            FinishFailed(params.document_cookie);
            return;
        }
    }
    // Finishing the metafile. A stop here must not send what was drawn so
    // far as the whole document: the job fails and nothing is sent.
    for (uint32_t index = 0; index < page_count; ++index) {
        LOG(ERROR) << "MivoPrintManager page " << index;
        // Asks after each fifth page: with 12 pages, at indexes 4 and 9.
        if ((index + 1) % 5 == 0 && StopRequested()) {
            LOG(ERROR) << "Printing failed.";
            FinishFailed(params.document_cookie);
            return;
        }
    }
    mojom::DidPrintDocumentParams done;
    done.document_cookie = params.document_cookie;
    done.metafile_data_region = metafile.GetReadOnlyRegion();
    if (!done.metafile_data_region.IsValid()) {
        LOG(ERROR) << "Printing failed.";
        FinishFailed(params.document_cookie);
        return;
    }
    std::weak_ptr<PrintRenderFrameHelper> self = shared_from_this();
    // A completed document clears the count, so the next scripted print passes without a wait; a
    // refused one leaves the limit as it was.
    host->DidPrintDocument(std::move(done), [self](bool completed) {
        std::shared_ptr<PrintRenderFrameHelper> helper = self.lock();
        if (!helper) return;
        if (completed) {
            helper->scripted_count_ = 0;
        } else {
            LOG(ERROR) << "the browser did not take the printed document";
        }
        helper->EndPrint();
    });
}

}  // namespace printing

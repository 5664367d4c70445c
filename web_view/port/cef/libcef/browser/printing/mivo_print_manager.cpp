/*
 * Runs a print job between the platform print service and the page's renderer. Starting a job
 * hands the service a document adapter, which later comes back on the service's thread with
 * attributes, a descriptor and a result callback. These go into one process-wide table, and a
 * posted UI task then has a frame print. The renderer in turn asks for settings built from the
 * stored attributes and delivers its document, which a worker writes into the descriptor before
 * the UI thread answers the service. The order matters: the job must be stored before the frame is
 * told to print, and the settings and cookie must exist before the document arrives.
 */
#include "port/cef/libcef/browser/printing/mivo_print_manager.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "base/logging.h"
#include "include/cef_string.h"
#include "include/cef_task.h"
#include "kit/browser_host_base.h"
#include "mivo_adapter_helper.h"

namespace printing {
namespace {

using MIVO::Pexa::PRINT_JOB_CREATE_FILE_COMPLETED_FAILED;
using MIVO::Pexa::PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS;
using WriteResultCallback = std::function<void(std::string, uint32_t)>;

// Goes both into cookie_ and into the parameters sent to the renderer; DidPrintDocument compares
// the two.
constexpr int32_t kDocumentCookie = 1;

// What the service handed over for one job. CurrentJob gives out copies, so the callback can be
// run without holding the table's lock.
struct JobRecord {
    std::string job_id;
    PrintAttributesAdapter attributes;
    int fd = -1;
    WriteResultCallback write_result;
};

// Shared by every web view: the service's thread writes the job table and
// the current job, the UI thread reads them.
struct ProcessState {
    ProcessState()
    {
        jobs.max_load_factor(1.0f);
        tokens.max_load_factor(1.0f);
    }
    std::mutex lock;
    std::unordered_map<std::string, JobRecord> jobs;
    // Key of the job stored last; settings and answers go by this one alone.
    std::string current_job_id;
    // Keyed by process id, so the last SetToken of any manager in this process wins.
    std::unordered_map<int32_t, void*> tokens;
    // Used without taking the lock, so both the bind and the frame print that reads it have to
    // stay on that thread.
    std::weak_ptr<mojom::PrintRenderFrame> last_bound_frame;  // UI thread
};

ProcessState& State()
{
    // Allocated once and never freed, so a service or worker thread still running at process exit
    // does not meet a destroyed table.
    static ProcessState* state = new ProcessState();
    return *state;
}

void StoreJobRecord(JobRecord record)
{
    ProcessState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.current_job_id = record.job_id;
    // std::move is only a cast here: operator[] has copied the key before the assignment empties
    // record. A repeated job id replaces the earlier record.
    state.jobs[record.job_id] = std::move(record);
}

// The record of the current job, if any.
bool CurrentJob(JobRecord* out)
{
    ProcessState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    auto it = state.jobs.find(state.current_job_id);
    // On false, *out is left untouched.
    if (it == state.jobs.end()) return false;
    *out = it->second;
    return true;
}

// Reports to the job stored last. The callback runs on a copy after the lock is released, so it
// may lead to a new StoreJobRecord without a deadlock. Without a job or a callback nothing
// happens.
void AnswerCurrentJob(uint32_t code)
{
    JobRecord record;
    if (!CurrentJob(&record) || !record.write_result) return;
    LOG(INFO) << (code == PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS
                      ? "writeResultCallback PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS"
                      : "writeResultCallback PRINT_JOB_CREATE_FILE_COMPLETED_FAILED");
    record.write_result(record.job_id, code);
}

// Converts thousandths of an inch to dots, dropping the fraction: 8270 at 300 dpi is 8270 * 300 /
// 1000 = 2481, and 8275 gives 2482.5, so 2482.
int DeviceUnits(uint32_t thousandths, int dpi)
{
    // Single precision, as the settings have always been computed.
    float units = static_cast<float>(thousandths) * static_cast<float>(dpi) / 1000.0f;
    if (!(units > 0.0f)) return 0;
    // As a float INT_MAX rounds up to 2147483648, so this catches each value that would not fit;
    // casting such a float to int is undefined behaviour.
    if (units >= static_cast<float>(INT_MAX)) return INT_MAX;
    return static_cast<int>(units);
}

// Clamps without converting units: 100 stays 100, while 3000000000 becomes 2147483647 instead of a
// negative margin.
int Points(uint32_t margin) { return margin > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(margin); }

// write may take fewer bytes than asked, so the loop advances by what was taken: 10000 bytes may
// go as 4096, 4096 and 1808. Size 0 succeeds without a call.
bool WriteAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        // A signal interrupted the call before it wrote anything; the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since a descriptor that takes nothing would keep the loop
        // running forever.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The adapter PrintNow passes to the service. It holds the manager weakly because the service may
// keep it after the page is gone; a layout request is then answered as failed at once.
class PagePrintDocumentAdapter : public MIVO::Pexa::PrintDocumentAdapter {
public:
    explicit PagePrintDocumentAdapter(std::weak_ptr<MivoPrintManager> manager) : manager_(std::move(manager)) {}

    void OnStartLayoutWrite(const std::string& job_id, const PrintAttributesAdapter&,
                            const PrintAttributesAdapter& new_attributes, uint32_t fd,
                            WriteResultCallback write_result) override
    {
        LOG(INFO) << "MivoPrintManager onStartLayoutWrite.";
        std::shared_ptr<MivoPrintManager> manager = manager_.lock();
        if (!manager) {
            // The page closed while the service held the job.
            if (write_result) write_result(job_id, PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
            return;
        }
        // A descriptor value above INT_MAX turns negative here, and DidPrintDocument's fd >= 0
        // test then fails the job instead of writing.
        manager->OnLayoutWrite(job_id, new_attributes, static_cast<int>(fd), std::move(write_result), false);
    }

    void OnJobStateChanged(const std::string&, uint32_t state) override
    {
        LOG(INFO) << "MivoPrintManager onJobStateChanged.";
        state_.store(static_cast<int32_t>(state));
        std::shared_ptr<MivoPrintManager> manager = manager_.lock();
        // Only the first state report, whatever its value, goes on to the manager; exchange lets
        // one caller through even if two reports race.
        if (!manager || state_reported_.exchange(true)) return;
        manager->OnPageJobStateChanged();
    }

private:
    std::weak_ptr<MivoPrintManager> manager_;
    std::atomic<int32_t> state_{-1};
    std::atomic<bool> state_reported_{false};
};

// The adapter for jobs the host starts itself. No renderer request waits on such a job, so this
// class sends the page its before and after print events, each at most once.
class ApplicationPrintDocumentAdapter : public MIVO::Pexa::PrintDocumentAdapter {
public:
    explicit ApplicationPrintDocumentAdapter(std::weak_ptr<MivoPrintManager> manager) : manager_(std::move(manager))
    {
    }

    void OnStartLayoutWrite(const std::string& job_id, const PrintAttributesAdapter&,
                            const PrintAttributesAdapter& new_attributes, uint32_t fd,
                            WriteResultCallback write_result) override
    {
        LOG(INFO) << "Application MivoPrintManager onStartLayoutWrite.";
        std::shared_ptr<MivoPrintManager> manager = manager_.lock();
        if (!manager) {
            if (write_result) write_result(job_id, PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
            return;
        }
        // The service can ask for layout again, for example after changed attributes, but the page
        // gets one before event. It is posted ahead of the print task that OnLayoutWrite posts.
        if (!layout_started_.exchange(true)) manager->DidDispatchPrintEvent(true);
        manager->OnLayoutWrite(job_id, new_attributes, static_cast<int>(fd), std::move(write_result), true);
    }

    void OnJobStateChanged(const std::string&, uint32_t state) override
    {
        LOG(INFO) << "Application MivoPrintManager onJobStateChanged.";
        state_.store(static_cast<int32_t>(state));
        std::shared_ptr<MivoPrintManager> manager = manager_.lock();
        if (!manager || state_reported_.exchange(true)) return;
        manager->DidDispatchPrintEvent(false);
    }

private:
    std::weak_ptr<MivoPrintManager> manager_;
    std::atomic<int32_t> state_{-1};
    std::atomic<bool> layout_started_{false};
    std::atomic<bool> state_reported_{false};
};

}  // namespace

// Turns a job's attributes into engine settings. With both sizes 0 the sheet is 8270 by 11690
// thousandths, which at 300 dpi gives 2481 by 3507 dots.
PrintSettings SettingsFromAttributes(const PrintAttributesAdapter& attributes, bool print_backgrounds)
{
    // Each side falls back on its own: width 0 with height 5000 gives 8270 by 5000.
    uint32_t width = attributes.pageWidth == 0 ? kDefaultPageWidth : attributes.pageWidth;
    uint32_t height = attributes.pageHeight == 0 ? kDefaultPageHeight : attributes.pageHeight;
    PrintSettings settings;
    settings.set_dpi(kDefaultDpi);
    Size physical{DeviceUnits(width, kDefaultDpi), DeviceUnits(height, kDefaultDpi)};
    // The printable area is the whole sheet from its corner, so the custom margins below are the
    // only inset set here.
    settings.SetPrinterPrintableArea(physical, Rect{0, 0, physical.width, physical.height});
    settings.set_margin_type(MarginType::kCustomMargins);
    PageMargins margins;
    // Unlike the page size, margins are not scaled by the dpi; they are only clamped to the int
    // range.
    margins.left = Points(attributes.marginLeft);
    margins.right = Points(attributes.marginRight);
    margins.top = Points(attributes.marginTop);
    margins.bottom = Points(attributes.marginBottom);
    settings.SetCustomMargins(margins);
    settings.set_should_print_backgrounds(print_backgrounds);
    settings.SetOrientation(attributes.isLandscape);
    return settings;
}

std::string JobNameFromTitle(const std::u16string& title)
{
    std::string name = CefString(title).ToString();
    LOG(INFO) << "MivoPrintManager::RemoveProtocol";
    size_t protocol = name.find("://");
    if (protocol != std::string::npos) name.erase(0, protocol + 3);
    // Replacing single bytes cannot split a character, as UTF-8 uses these byte values for the
    // ASCII characters alone.
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    for (char& c : name) {
        if (c == '?') c = '_';
    }
    LOG(INFO) << "MivoPrintManager::GetHtmlTitle printJobName is = " << name;
    return name;
}

std::shared_ptr<MivoPrintManager> MivoPrintManager::CreateForWebContents(CefBrowserHostBase* web_contents)
{
    std::shared_ptr<MivoPrintManager> existing = FromWebContents(web_contents);
    // A null web contents also ends here, with a null result.
    if (existing || !web_contents) return existing;
    auto state = std::make_shared<WebContentsPrintState>();
    // The manager must be owned by a shared_ptr: its adapters and posted tasks rely on
    // weak_from_this, which would otherwise be empty and turn them into no-ops.
    state->manager = std::make_shared<MivoPrintManager>(web_contents);
    web_contents->print_state() = state;
    return state->manager;
}

std::shared_ptr<MivoPrintManager> MivoPrintManager::FromWebContents(CefBrowserHostBase* web_contents)
{
    if (!web_contents) return nullptr;
    // The cast is not checked at run time, so print_state() may hold nothing but a
    // WebContentsPrintState.
    auto state = std::static_pointer_cast<WebContentsPrintState>(web_contents->print_state());
    return state ? state->manager : nullptr;
}

// CreateForWebContents has to come first; without a manager bind is not called and the frame is
// not remembered.
void MivoPrintManager::BindPrintManagerHost(CefBrowserHostBase* web_contents,
                                            std::shared_ptr<mojom::PrintRenderFrame> frame,
                                            std::function<void(std::weak_ptr<mojom::PrintManagerHost>)> bind)
{
    LOG(INFO) << "MivoPrintManager::BindPrintManagerHost";
    if (!web_contents) {
        LOG(ERROR) << "web_contents is nullptr.";
        return;
    }
    std::shared_ptr<MivoPrintManager> manager = FromWebContents(web_contents);
    if (!manager) {
        LOG(ERROR) << "print_manager is nullptr.";
        return;
    }
    // Shared by all web contents: a later bind from another page replaces this frame.
    State().last_bound_frame = frame;
    manager->main_frame_ = frame;  // the page's only frame here
    if (bind) bind(manager);
}

// The pointer is not owned and is dereferenced unchecked when printing, so the web contents has to
// outlive that use.
MivoPrintManager::MivoPrintManager(CefBrowserHostBase* web_contents) : web_contents_(web_contents) {}

MivoPrintManager::~MivoPrintManager() = default;

// Keeps the token twice: in token_ for this manager's jobs, and in the process table, where
// RequestFramePrint of another manager can find it.
void MivoPrintManager::SetToken(void* token)
{
    LOG(INFO) << "MivoPrintManager::SetToken token = " << token;
    {
        ProcessState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        state.tokens[static_cast<int32_t>(getpid())] = token;
    }
    token_ = token;
}

void MivoPrintManager::SetPrintBackground(bool enabled)
{
    LOG(INFO) << "MivoPrintManager::SetPrintBackground  = " << enabled;
    // Takes effect when GetDefaultPrintSettings next builds settings; those already built keep
    // their value.
    print_backgrounds_ = enabled;
}

bool MivoPrintManager::GetPrintBackground()
{
    LOG(INFO) << "MivoPrintManager::GetPrintBackground = " << print_backgrounds_;
    return print_backgrounds_;
}

MIVO::Pexa::PrintDocumentAdapter* MivoPrintManager::CreateWebPrintDocumentAdapter()
{
    return new ApplicationPrintDocumentAdapter(weak_from_this());
}

// Returns once the service has taken or refused the job; the layout request arrives later through
// the adapter, with the real attributes in place of the default ones passed here.
bool MivoPrintManager::PrintNow()
{
    LOG(INFO) << "MivoPrintManager::PrintNow";
    std::string job_name = JobNameFromTitle(CefString(web_contents_->title()).ToString16());
    auto adapter = std::make_shared<PagePrintDocumentAdapter>(weak_from_this());
    MIVO::Pexa::MivoAdapterHelper* helper = MIVO::Pexa::MivoAdapterHelper::GetInstance();
    MIVO::Pexa::PrintManagerAdapter* service = helper ? helper->GetPrintManagerInstance() : nullptr;
    // A missing helper or service gives the same -1 as a refusal, so callers handle one failure
    // case.
    int32_t ret = service ? service->Print(job_name, adapter, PrintAttributesAdapter(), token_) : -1;
    LOG(INFO) << "MivoPrintManager::PrintNow ret = " << ret;
    if (ret == -1) LOG(ERROR) << "print failed";
    return ret != -1;
}

void MivoPrintManager::RequestPrint(std::function<void()> reply)
{
    // Only one reply can wait: the earlier renderer goes on now.
    if (pending_reply_) {
        std::function<void()> earlier = std::move(pending_reply_);
        // A moved-from std::function has an unspecified state, so it is cleared explicitly, and
        // before the call, so that a nested RequestPrint finds nothing pending.
        pending_reply_ = nullptr;
        earlier();
    }
    frame_print_ = false;
    if (PrintNow()) {
        job_handled_ = false;
        // The renderer stays waiting until the first job state report reaches
        // RunPrintRequestedCallbackImpl.
        pending_reply_ = std::move(reply);
        return;
    }
    LOG(ERROR) << "Pulling up the printing application failed.";
    // With no job there will be no state report, so the renderer is released right away.
    if (reply) reply();
}

// Prints the process's last-bound frame instead of the main frame. There is no reply to hold; the
// end of the job sends an after print event instead.
void MivoPrintManager::RequestFramePrint()
{
    frame_print_ = true;
    {
        ProcessState& state = State();
        std::lock_guard<std::mutex> hold(state.lock);
        auto it = state.tokens.find(static_cast<int32_t>(getpid()));
        // Without an entry for this process the manager keeps the token it has.
        if (it != state.tokens.end()) token_ = it->second;
    }
    job_handled_ = false;
    frame_to_print_ = State().last_bound_frame;
    if (!PrintNow()) {
        // Left set, the flag would send the next host-started job to this frame.
        frame_print_ = false;
        LOG(ERROR) << "Pulling up the printing application failed.";
    }
}

void MivoPrintManager::OnLayoutWrite(const std::string& job_id, const PrintAttributesAdapter& attributes, int fd,
                                     WriteResultCallback write_result, bool is_application)
{
    JobRecord record;
    record.job_id = job_id;
    record.attributes = attributes;
    record.fd = fd;
    record.write_result = std::move(write_result);
    // Record and descriptor are stored before PrintPage posts its task, because the printing it
    // starts reads both back on the UI thread.
    StoreJobRecord(std::move(record));
    job_fd_ = fd;
    PrintPage(is_application);
}

void MivoPrintManager::OnPageJobStateChanged()
{
    LOG(INFO) << "MivoPrintManager::RunPrintRequestedCallback.";
    // From here CheckCancel returns true. The flag is atomic because this runs on the service's
    // thread; the reply and frame_print_ belong to the UI thread, hence the post.
    job_handled_ = true;
    PostUi([](MivoPrintManager* manager) { manager->RunPrintRequestedCallbackImpl(); });
}

void MivoPrintManager::RunPrintRequestedCallbackImpl()
{
    LOG(INFO) << "MivoPrintManager::RunPrintRequestedCallbackImpl.";
    // A page print releases its waiting renderer, if any; a frame print sends the after event and
    // resets the flag.
    if (!frame_print_) {
        if (pending_reply_) {
            std::function<void()> reply = std::move(pending_reply_);
            pending_reply_ = nullptr;
            reply();
        }
        return;
    }
    DidDispatchPrintEvent(false);
    frame_print_ = false;
}

void MivoPrintManager::DidDispatchPrintEvent(bool is_before)
{
    LOG(INFO) << "MivoPrintManager::DidDispatchPrintEvent isBefore = " << is_before;
    // Posted even when already on the UI thread, so the event comes after the current task, and
    // the frame is looked up only then.
    PostUi([is_before](MivoPrintManager* manager) {
        std::shared_ptr<mojom::PrintRenderFrame> frame = manager->LiveMainFrame();
        if (!frame) {
            LOG(ERROR) << "rfh is nullptr.";
            return;
        }
        frame->DispatchPrintEvent(is_before);
    });
}

// Chooses what prints: a pending frame print comes before is_application, which in turn decides
// between the main frame itself and its requested pages. A frame that is gone fails the job, so
// the service is not left waiting.
void MivoPrintManager::PrintPage(bool is_application)
{
    LOG(INFO) << "MivoPrintManager::PrintPage isApplication = " << is_application;
    PostUi([is_application](MivoPrintManager* manager) {
        std::shared_ptr<mojom::PrintRenderFrame> main_frame = manager->LiveMainFrame();
        // The main frame must be alive even when another frame is to be printed.
        if (!main_frame) {
            LOG(ERROR) << "rfh is nullptr.";
            AnswerCurrentJob(PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
            return;
        }
        if (manager->frame_print_) {
            // The last-bound frame can have gone since the request.
            std::shared_ptr<mojom::PrintRenderFrame> frame = manager->frame_to_print_.lock();
            if (!frame || !frame->IsLive()) {
                LOG(ERROR) << "rfh is nullptr.";
                AnswerCurrentJob(PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
                return;
            }
            frame->PrintOwnFrame();
        } else if (is_application) {
            main_frame->PrintOwnFrame();
        } else {
            main_frame->PrintRequestedPages();
        }
    });
}

// Builds the settings for the current job, or from default attributes when there is none.
// ScriptedPrint and DidPrintDocument depend on the settings_ and cookie_ left here.
void MivoPrintManager::GetDefaultPrintSettings(std::function<void(PrintParams)> reply)
{
    PrintParams params;
    set_pdf_writing_done_callback([](int page_count) {
        LOG(INFO) << "MivoPrintManager::pdf_writing_done_callback page_count = " << page_count;
    });
    JobRecord record;
    PrintAttributesAdapter attributes = CurrentJob(&record) ? record.attributes : PrintAttributesAdapter();
    settings_.reset(new PrintSettings(SettingsFromAttributes(attributes, print_backgrounds_)));
    cookie_ = kDocumentCookie;
    RenderParamsFromPrintSettings(*settings_, &params);
    params.document_cookie = kDocumentCookie;
    if (reply) reply(std::move(params));
}

void MivoPrintManager::DidShowPrintDialog() { LOG(INFO) << "MivoPrintManager::DidShowPrintDialog"; }

void MivoPrintManager::ScriptedPrint(const mojom::ScriptedPrintParams& request,
                                     std::function<void(PrintPagesParams)> reply)
{
    PrintPagesParams pages;
    // A fenced frame must not learn of its embedder through a print.
    if (request.is_scripted && request.from_fenced_frame) {
        LOG(ERROR) << "Script Print is not allowed.";
        if (reply) reply(std::move(pages));
        return;
    }
    // Without an earlier GetDefaultPrintSettings the reply carries default-constructed parameters,
    // as it does for a refused request.
    if (settings_) {
        RenderParamsFromPrintSettings(*settings_, &pages.params);
        pages.params.document_cookie = request.cookie;
        pages.params.is_scripted = request.is_scripted;
        pages.pages = settings_->ranges();
    }
    if (reply) reply(std::move(pages));
}

void MivoPrintManager::DidPrintDocument(mojom::DidPrintDocumentParams params, std::function<void(bool)> reply)
{
    LOG(INFO) << "MivoPrintManager::DidPrintDocument";
    // A document with another cookie is turned down before anything is mapped or written, and
    // job_fd_ stays as it is.
    if (params.document_cookie != cookie_) {
        if (reply) reply(false);
        return;
    }
    // Shared so that the copyable task can carry it and the memory stays mapped until the worker
    // has finished writing.
    auto mapping = std::make_shared<base::SharedMemoryMapping>();
    if (params.metafile_data_region.IsValid()) {
        *mapping = params.metafile_data_region.MapAt(0, params.metafile_data_region.size());
    }
    if (!mapping->IsValid() || number_pages_ > static_cast<uint32_t>(INT_MAX)) {
        LOG(ERROR) << "printed document unusable";
        web_contents_->StopLoad();
        PdfWritingDone(0);
        if (reply) reply(false);
        // The service would otherwise wait for a result that never comes.
        AnswerCurrentJob(PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
        return;
    }
    // Descriptor and page count are read now, on the UI thread; by the time the worker runs, a new
    // layout or PdfWritingDone may have changed them.
    int fd = job_fd_.load();
    int page_count = static_cast<int>(number_pages_);
    std::weak_ptr<MivoPrintManager> self = weak_from_this();
    auto result = std::make_shared<int>(0);
    blocking_task_runner_.PostTask(
        [fd, page_count, mapping, result, self, reply]() {
            bool written = fd >= 0 && mapping->size() <= static_cast<size_t>(INT_MAX) &&
                           WriteAll(fd, static_cast<const uint8_t*>(mapping->memory()), mapping->size());
            *result = written ? page_count : 0;
            // The outcome goes back to the UI thread, where the manager's state and the renderer's
            // reply are handled.
            bool posted = CefPostTask(TID_UI, [self, reply, result]() {
                std::shared_ptr<MivoPrintManager> manager = self.lock();
                if (manager) {
                    manager->OnDidPrintDocumentWritingDone(reply, *result);
                } else {
                    // With the page closed the job is reported as failed even if its bytes were
                    // written, and reply is not called.
                    AnswerCurrentJob(PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
                }
            });
            if (!posted) LOG(ERROR) << "main_task_runner is nullptr";
        },
        true);
}

// The result is the page count, or 0 for a failed write: 3 pages written answer success, 0 answers
// failure. The renderer gets true either way; only the service learns the outcome.
void MivoPrintManager::OnDidPrintDocumentWritingDone(std::function<void(bool)> reply, int result)
{
    LOG(INFO) << "MivoPrintManager::OnDidPrintDocumentWritingDone";
    // Comes before the service's answer: clearing job_fd_ afterwards could wipe the descriptor of
    // a layout that the answer set off.
    PdfWritingDone(result);
    if (reply) reply(true);
    // A document that did not reach the descriptor is a failed job.
    AnswerCurrentJob(result > 0 ? PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS : PRINT_JOB_CREATE_FILE_COMPLETED_FAILED);
}

void MivoPrintManager::PdfWritingDone(int page_count)
{
    PrintManager::PdfWritingDone(page_count);
    // Only the number is forgotten. Until the next layout stores a descriptor, a further document
    // fails the fd >= 0 test.
    job_fd_ = -1;
}

// Null when the frame is gone or no longer live, or the web contents has closed. The returned
// pointer keeps the frame object alive while the caller uses it.
std::shared_ptr<mojom::PrintRenderFrame> MivoPrintManager::LiveMainFrame() const
{
    std::shared_ptr<mojom::PrintRenderFrame> frame = main_frame_.lock();
    if (!frame || !frame->IsLive() || web_contents_->is_closed()) return nullptr;
    return frame;
}

void MivoPrintManager::PostUi(std::function<void(MivoPrintManager*)> task)
{
    std::weak_ptr<MivoPrintManager> self = weak_from_this();
    bool posted = CefPostTask(TID_UI, [self, task]() {
        std::shared_ptr<MivoPrintManager> manager = self.lock();
        // The lock above keeps the manager alive for the length of the task, so the raw pointer
        // must not be kept beyond it. If the manager is already gone, the task is dropped.
        if (manager) task(manager.get());
    });
    if (!posted) LOG(ERROR) << "main_task_runner is nullptr";
}

}  // namespace printing

/*
 * Runs print jobs that each write one document into a spool directory. Print makes the quick
 * checks and the bookkeeping on the caller's thread, then a detached thread runs RunJob, which
 * opens the output, gives its descriptor to the listener, waits for the answer and reports the
 * final state. A return of 0 from Print therefore means only that the job was started; its outcome
 * arrives through OnJobStateChanged.
 */
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

// Meeting point of the waiting job thread and the answer callback. Both hold it by shared_ptr, so
// an answer that comes after the timeout still writes to live memory.
struct JobResult {
    std::mutex mutex;
    std::condition_variable wake;
    bool answered = false;
    uint32_t code = PRINT_JOB_CREATE_FILE_COMPLETED_FAILED;
};

class PrintManagerAdapterImpl : public PrintManagerAdapter {
public:
    int32_t Print(const std::string& printJobName, const std::shared_ptr<PrintDocumentAdapter> listener,
                  const PrintAttributesAdapter&, void* contextToken) override
    {
        if (listener == nullptr || Hooks::ShouldFail("print.start")) {
            return -1;
        }
        std::string directory = Settings::Get("MIVO_WEB_PRINT_DIR", Settings::DevicePath("/data/print_spooler"));
        if (!FileUtil::MakeDirectories(directory, 0700)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "print spool directory cannot be made");
            return -1;
        }
        PrintAttributesAdapter attributes;
        std::string jobId;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied under the lock, so a later SetJobAttributes does not alter a job already
            // started.
            attributes = attributes_;
            // In process 4321 the first job is "job4321_1" and the next "job4321_2". The process
            // id keeps apart processes that run at the same time and share the spool directory.
            jobId = "job" + std::to_string(getpid()) + "_" + std::to_string(nextJob_++);
            // Entered before the file exists, so a path from OutputPath does not show that the job
            // succeeded.
            outputs_[jobId] = directory + "/" + jobId + ".pdf";
        }
        std::string path = directory + "/" + jobId + ".pdf";
        Hooks::Record("print.start " + jobId + " " + printJobName + (contextToken == nullptr ? "" : " token"));
        // The job thread owns what it needs; the service object is never
        // destroyed, so it can be detached.
        std::thread(&PrintManagerAdapterImpl::RunJob, jobId, path, attributes, listener).detach();
        return 0;
    }

    void SetJobAttributes(const PrintAttributesAdapter& attributes) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        attributes_ = attributes;
    }

    std::string OutputPath(const std::string& jobId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = outputs_.find(jobId);
        return it == outputs_.end() ? std::string() : it->second;
    }

private:
    static void RunJob(std::string jobId, std::string path, PrintAttributesAdapter attributes,
                       std::shared_ptr<PrintDocumentAdapter> listener)
    {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "print output cannot be created");
            listener->OnJobStateChanged(jobId, PRINT_JOB_BLOCKED);
            return;
        }
        auto result = std::make_shared<JobResult>();
        PrintAttributesAdapter old;
        // No lock is held during this call, so a listener may answer from inside it without
        // deadlock.
        listener->OnStartLayoutWrite(jobId, old, attributes, static_cast<uint32_t>(fd),
                                     [result, jobId](std::string answeredId, uint32_t code) {
                                         if (answeredId != jobId) {
                                             return;  // an answer for another job
                                         }
                                         std::lock_guard<std::mutex> lock(result->mutex);
                                         // Only the first answer counts; a repeated one leaves the
                                         // code as it was.
                                         if (!result->answered) {
                                             result->answered = true;
                                             result->code = code;
                                         }
                                         result->wake.notify_all();
                                     });
        long timeout = std::strtol(Settings::Get("MIVO_WEB_PRINT_TIMEOUT_MS", "30000").c_str(), nullptr, 10);
        bool success = false;
        {
            std::unique_lock<std::mutex> lock(result->mutex);
            // The predicate catches an answer given before the wait began. A setting of "5000"
            // waits five seconds; "0", a negative number or text such as "abc", which parses to 0,
            // falls back to 30000.
            result->wake.wait_for(lock, std::chrono::milliseconds(timeout > 0 ? timeout : 30000),
                                  [&] { return result->answered; });
            success = result->answered && result->code == PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS;
        }
        // The document is on disk before the state says so.
        bool flushed = fsync(fd) == 0;
        close(fd);
        // Completion needs both a success answer and a good flush. A timeout, a failure code or a
        // failed fsync ends as blocked.
        uint32_t state = success && flushed ? PRINT_JOB_COMPLETED : PRINT_JOB_BLOCKED;
        Hooks::Record("print.state " + jobId + " " + std::to_string(state));
        listener->OnJobStateChanged(jobId, state);
    }

    std::mutex mutex_;
    PrintAttributesAdapter attributes_;
    uint64_t nextJob_ = 1;
    std::map<std::string, std::string> outputs_;
};

}  // namespace

PrintManagerAdapter* PrintManagerInstance()
{
    // Initialisation of a local static happens once, even when several threads make the first call
    // together.
    static PrintManagerAdapterImpl* instance = new PrintManagerAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO

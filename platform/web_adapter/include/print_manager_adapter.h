// The print service: it chooses the page attributes, hands the application
// a descriptor to write the document into, and reports the job's state.
#ifndef MIVO_PEXA_PRINT_MANAGER_ADAPTER_H
#define MIVO_PEXA_PRINT_MANAGER_ADAPTER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

struct PrintAttributesAdapter {
    uint32_t copyNumber = 0;
    uint32_t colorMode = 0;
    uint32_t duplexMode = 0;
    std::vector<uint32_t> pageRange;
    bool isSequential = false;
    // Thousandths of an inch; 0 is the default size.
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    bool isLandscape = false;
    uint32_t printQuality = 0;
    uint32_t mediaType = 0;
    uint32_t marginTop = 0;
    uint32_t marginBottom = 0;
    uint32_t marginLeft = 0;
    uint32_t marginRight = 0;
    bool hasOption = false;
    std::string option;
};

enum PrintWriteResult : uint32_t {
    PRINT_JOB_CREATE_FILE_COMPLETED_SUCCESS = 0,
    PRINT_JOB_CREATE_FILE_COMPLETED_FAILED = 1,
};

enum PrintJobState : uint32_t {
    PRINT_JOB_PREPARED = 0,
    PRINT_JOB_QUEUED = 1,
    PRINT_JOB_RUNNING = 2,
    PRINT_JOB_BLOCKED = 3,
    PRINT_JOB_COMPLETED = 4,
};

class PrintDocumentAdapterAdapter {
public:
    virtual ~PrintDocumentAdapterAdapter() = default;
    // On the print-service thread: write the document into fd (owned by the
    // service: never closed by the application) and answer through the
    // callback with the job id and a PrintWriteResult.
    virtual void OnStartLayoutWrite(const std::string& jobId, const PrintAttributesAdapter& oldAttrs,
                                    const PrintAttributesAdapter& newAttrs, uint32_t fd,
                                    std::function<void(std::string, uint32_t)> writeResultCallback) = 0;
    // Once per job, after the write result (or its time-out): the final state.
    virtual void OnJobStateChanged(const std::string& jobId, uint32_t state) = 0;
};
using PrintDocumentAdapter = PrintDocumentAdapterAdapter;

// The print service of this process: each job runs on a thread of its own
// that creates the output file (MIVO_WEB_PRINT_DIR/<job id>.pdf), sends the
// configured attributes, waits for the write result (MIVO_WEB_PRINT_TIMEOUT_MS,
// default 30000) and reports PRINT_JOB_COMPLETED, or PRINT_JOB_BLOCKED when
// the write failed or timed out.
class PrintManagerAdapter {
public:
    virtual ~PrintManagerAdapter() = default;
    // 0 and a job started; -1 for a null document adapter or when the
    // service cannot start the job.
    virtual int32_t Print(const std::string& printJobName, const std::shared_ptr<PrintDocumentAdapter> listener,
                          const PrintAttributesAdapter& printAttributes, void* contextToken) = 0;
    // The attributes the service chooses for later jobs (the user's choice
    // in the print dialog).
    virtual void SetJobAttributes(const PrintAttributesAdapter& attributes) = 0;
    // The output file of a job ("" for an unknown job).
    virtual std::string OutputPath(const std::string& jobId) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_PRINT_MANAGER_ADAPTER_H

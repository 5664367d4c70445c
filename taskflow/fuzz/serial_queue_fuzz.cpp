// Serial-queue operation sequences (submit, delayed submit, cancel, wait,
// destroy): every task's closure is released exactly once and runs at most
// once, a cancelled one never.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qrun/qrun.h"

namespace {

// Tallies what happened to one job. The fuzz entry point turns byte pairs into queue operations,
// MakeJob ties each submitted job to its own Counts, and the tallies are checked once the queue
// has been destroyed and each handle waited for.
struct Counts {
    int exec = 0;
    int destroyed = 0;
};

struct Job {
    qrun_function_header_t header;
    Counts* counts;
};

qrun_function_header_t* MakeJob(Counts* c)
{
    auto* job = static_cast<Job*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    job->header.exec = [](void* p) { ++static_cast<Job*>(p)->counts->exec; };
    job->header.destroy = [](void* p) { ++static_cast<Job*>(p)->counts->destroyed; };
    job->counts = c;
    return &job->header;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetQRUNLogLevel(0), true);
    (void)quiet;
    qrun_queue_attr_t attr;
    qrun_queue_attr_init(&attr);
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, "fuzz", &attr);
    // Sized up front and never grown, because jobs keep pointers to the elements; the loop stops
    // once 64 handles exist.
    std::vector<Counts> counts(64);
    std::vector<qrun_task_handle_t> handles;
    std::vector<bool> cancelled;
    for (size_t i = 0; i + 1 < size && handles.size() < counts.size(); i += 2) {
        uint8_t arg = data[i + 1];
        switch (data[i] % 4) {
            case 0:
            case 1: {
                qrun_task_attr_t ta;
                qrun_task_attr_init(&ta);
                // Operation 1 delays by a multiple of 500, for example arg 13 gives (13 % 8) * 500
                // = 2500; operation 0 uses no delay.
                qrun_task_attr_set_delay(&ta, data[i] % 4 == 1 ? (arg % 8) * 500 : 0);
                handles.push_back(qrun_queue_submit_h(q, MakeJob(&counts[handles.size()]), &ta));
                cancelled.push_back(false);
                qrun_task_attr_destroy(&ta);
                break;
            }
            case 2:
                if (!handles.empty()) {
                    size_t k = arg % handles.size();
                    // Only a cancel that returns 0 promises that the job never runs. Any other
                    // result leaves the flag as it was, so a run is still accepted.
                    if (qrun_queue_cancel(handles[k]) == 0) {
                        cancelled[k] = true;
                    }
                }
                break;
            default:
                if (!handles.empty()) {
                    qrun_queue_wait(handles[arg % handles.size()]);
                }
                break;
        }
    }
    qrun_queue_destroy(q);
    qrun_queue_attr_destroy(&attr);
    for (size_t k = 0; k < handles.size(); ++k) {
        qrun_queue_wait(handles[k]);  // released by run, cancel or destroy
        qrun_task_handle_destroy(handles[k]);
        const Counts& c = counts[k];
        // Zero runs are accepted even without a cancel, since the queue may be destroyed while a
        // job is still pending.
        if (c.destroyed != 1 || c.exec > 1 || (cancelled[k] && c.exec != 0)) {
            abort();
        }
    }
    return 0;
}

// Random submission sequences over a few addresses and task handles, checked
// against the version rules: a task that conflicts with an earlier one (one
// of them writes an address both name, or it reads the earlier one's handle)
// starts only after the earlier one ended; refused submissions never run
// and release their closure.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "api/function_wrapper.h"
#include "qrun/task.h"

namespace {

// Decodes three bytes per task into a plan, submits the task, and lets it stamp its start and end
// from a shared clock. After qrun_wait, each pair of accepted tasks is compared: if their plans
// conflict, the earlier end must precede the later start. Handles stay alive until these checks
// are over because later submissions name them as inputs, and the closure tokens are examined
// last.
constexpr int MAX_TASKS = 12;
constexpr int ADDRESSES = 4;

// Only the addresses matter, as dependence keys; the values are never read or written.
int g_data[ADDRESSES];
// Pre-incremented for each stamp, so a stamp is at least 1 and a start or end of 0 means the task
// did not run.
std::atomic<uint64_t> g_clock{0};

// What one task was asked to do and what it recorded. Running tasks write start and end through a
// pointer to the plan, so plans must not move.
struct TaskPlan {
    std::set<int> reads;
    std::set<int> writes;
    std::vector<int> handleInputs;  // earlier tasks
    bool wantHandle = false;
    bool refused = false;           // names a handle as an output
    std::atomic<uint64_t> start{0};
    std::atomic<uint64_t> end{0};
    // The closure keeps a copy, so a use count back at 1 shows that the closure has been
    // destroyed.
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "version rule broken: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (SetQRUNLogLevel(-1), true);
    (void)quiet;
    size_t count = size / 3 < MAX_TASKS ? size / 3 : MAX_TASKS;
    // Created at full size, which keeps the element addresses stable for the tasks.
    std::vector<TaskPlan> plans(count);
    std::vector<qrun_task_handle_t> handles(count, nullptr);
    for (size_t i = 0; i < count; ++i) {
        uint8_t a = data[3 * i], b = data[3 * i + 1], c = data[3 * i + 2];
        TaskPlan& plan = plans[i];
        std::vector<qrun_dependence_t> ins, outs;
        for (int k = 0; k < ADDRESSES; ++k) {
            // The low four bits of a select reads and the high four writes: a = 0x21 reads address
            // 0 and writes address 1. Naming an address twice must not change the outcome.
            if (a & (1u << k)) {  // read, possibly named twice
                ins.push_back({qrun_dependence_data, &g_data[k]});
                if (b & (1u << k)) {
                    ins.push_back({qrun_dependence_data, &g_data[k]});
                }
            }
            if (a & (0x10u << k)) {
                outs.push_back({qrun_dependence_data, &g_data[k]});
                if (c & 0x80) {
                    outs.push_back({qrun_dependence_data, &g_data[k]});
                }
            }
        }
        plan.wantHandle = (c & 1) != 0;
        if (i > 0 && (c & 2)) {
            // The modulus keeps the index below i, so a task can name only one submitted before
            // it.
            int earlier = (b >> 4) % static_cast<int>(i);
            // The entry is null if that task asked for no handle or was refused; the dependence is
            // then left out.
            if (handles[earlier] != nullptr) {
                ins.push_back({qrun_dependence_task, handles[earlier]});
                plan.handleInputs.push_back(earlier);
                if (c & 4) {
                    ins.push_back({qrun_dependence_task, handles[earlier]});
                }
                if (c & 8) {
                    outs.push_back({qrun_dependence_task, handles[earlier]});
                    plan.refused = true;
                }
            }
        }
        // Writes are gathered first so that the next loop can drop an address from reads when it
        // is also written. A write conflicts with everything a read does, so no conflict is lost.
        for (auto& d : outs) {
            if (d.type == qrun_dependence_data) {
                plan.writes.insert(static_cast<int>(static_cast<const int*>(d.target) - g_data));
            }
        }
        for (auto& d : ins) {
            if (d.type == qrun_dependence_data) {
                int k = static_cast<int>(static_cast<const int*>(d.target) - g_data);
                if (plan.writes.count(k) == 0) {
                    plan.reads.insert(k);
                }
            }
        }
        TaskPlan* self = &plan;
        std::shared_ptr<int> token = plan.token;
        void* storage = qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_general);
        qrun_function_header_t* f = qrun::create_function_wrapper(storage, [self, token] {
            self->start = ++g_clock;
            // An extra tick between start and end, giving other tasks' stamps more room to
            // interleave if they overlap.
            ++g_clock;
            self->end = ++g_clock;
        });
        // Drops the local copy, leaving the plan and the closure as the holders of the token.
        token.reset();
        qrun_deps_t inDeps{static_cast<uint32_t>(ins.size()), ins.data()};
        qrun_deps_t outDeps{static_cast<uint32_t>(outs.size()), outs.data()};
        if (plan.wantHandle) {
            handles[i] = qrun_submit_h_base(f, &inDeps, &outDeps, nullptr);
            // A null handle is expected exactly when the plan names a handle as an output.
            Check((handles[i] == nullptr) == plan.refused, "handle result");
        } else {
            qrun_submit_base(f, &inDeps, &outDeps, nullptr);
        }
        // Mixes waits on a single address into the sequence, so later submissions can meet
        // finished tasks as well as pending ones; b = 7 waits on g_data[3].
        if (b & 1) {
            qrun_dependence_t w{qrun_dependence_data, &g_data[b % ADDRESSES]};
            qrun_deps_t wd{1, &w};
            qrun_wait_deps(&wd);
        }
    }
    qrun_wait();
    for (size_t j = 0; j < count; ++j) {
        const TaskPlan& later = plans[j];
        if (later.refused) {
            Check(later.start == 0, "a refused task ran");
            continue;
        }
        Check(later.start != 0 && later.end != 0, "a task never ran");
        for (size_t i = 0; i < j; ++i) {
            const TaskPlan& earlier = plans[i];
            if (earlier.refused) {
                continue;
            }
            bool conflict = false;
            // A write conflicts with an earlier read or write of the same address, a read only
            // with an earlier write. Two readers may overlap, so that pair is not checked.
            for (int k : later.writes) {
                conflict |= earlier.writes.count(k) || earlier.reads.count(k);
            }
            for (int k : later.reads) {
                conflict |= earlier.writes.count(k) != 0;
            }
            for (int h : later.handleInputs) {
                conflict |= static_cast<size_t>(h) == i;
            }
            if (conflict) {
                // The comparison is strict, as each stamp is a distinct clock value.
                Check(earlier.end < later.start, "conflicting tasks overlapped or ran out of order");
            }
        }
    }
    for (auto h : handles) {
        if (h != nullptr) {
            qrun_task_handle_destroy(h);
        }
    }
    for (const TaskPlan& plan : plans) {
        // Run, skipped or refused: the stored closure has been destroyed.
        Check(plan.token.use_count() == 1, "closure not released");
    }
    return 0;
}

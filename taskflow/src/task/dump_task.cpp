// Stacks of tasks for the black box and the watchdog.
#if defined(__x86_64__)
#define UNW_LOCAL_ONLY
#endif
#include <dlfcn.h>
#include <libunwind.h>
#include <ucontext.h>

#include <string>

#include "co/coroutine.h"
#include "dfx/backtrace.h"
#include "eu/worker.h"
#include "task/task.h"
#include "util/qrun_log.h"

namespace qrun {

namespace {

// A cursor positioned at a suspended coroutine's saved frame.
bool InitFromContext(const co2_context& saved, unw_context_t& context, unw_cursor_t& cursor)
{
    // Fills every register from the calling thread first, since the coroutine's saved set covers
    // only part of the context.
    if (unw_getcontext(&context) != 0) {
        return false;
    }
#if defined(__x86_64__)
    // These are the registers a call must preserve, plus stack pointer and program counter;
    // unwinding starts from them, while the others keep the caller's values.
    context.uc_mcontext.gregs[REG_RBX] = static_cast<greg_t>(saved.regs[0]);
    context.uc_mcontext.gregs[REG_RBP] = static_cast<greg_t>(saved.regs[CO2_FP_INDEX]);
    context.uc_mcontext.gregs[REG_R12] = static_cast<greg_t>(saved.regs[2]);
    context.uc_mcontext.gregs[REG_R13] = static_cast<greg_t>(saved.regs[3]);
    context.uc_mcontext.gregs[REG_R14] = static_cast<greg_t>(saved.regs[4]);
    context.uc_mcontext.gregs[REG_R15] = static_cast<greg_t>(saved.regs[5]);
    context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(saved.regs[CO2_SP_INDEX]);
    context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(saved.regs[CO2_PC_INDEX]);
#elif defined(__aarch64__)
    // Saved slots 0 to 9 go to x19 to x28, so i = 9 fills x28.
    for (int i = 0; i < 10; ++i) {
        context.uc_mcontext.regs[19 + i] = saved.regs[i];
    }
    context.uc_mcontext.regs[29] = saved.regs[CO2_FP_INDEX];
    context.uc_mcontext.regs[30] = saved.regs[CO2_PC_INDEX];
    context.uc_mcontext.sp = saved.regs[CO2_SP_INDEX];
    context.uc_mcontext.pc = saved.regs[CO2_PC_INDEX];
#endif
    // The cursor keeps pointing at context, so the caller has to own both and keep context alive
    // while stepping.
    return unw_init_local(&cursor, &context) == 0;
}

}  // namespace

void CPUEUTask::DumpTask(CPUEUTask* task, std::string& out, bool toString)
{
    // A saved context describes a stack only while its coroutine is switched out; the caller's own
    // task, or one with no coroutine, gets a trace of the calling thread instead.
    if (task == nullptr || task == ExecuteCtx::Cur()->task || task->coroutine == nullptr) {
        if (toString) {
            MIVO::VuviewDFX::GetBacktrace(out, false, 256);
        } else {
            MIVO::VuviewDFX::PrintTrace(-1, 256);
        }
        return;
    }
    unw_context_t context;
    unw_cursor_t cursor;
    // On failure out keeps whatever the caller had in it.
    if (!InitFromContext(task->coroutine->ctx, context, cursor)) {
        return;
    }
    std::string text;
    unw_word_t previousStart = 0;
    for (int frame = 0;; ++frame) {
        unw_proc_info_t info{};
        unw_get_proc_info(&cursor, &info);
        unw_word_t start = info.start_ip;
        // Two neighbouring frames with the same function start end the walk, so a cursor that
        // stops advancing cannot loop forever; direct recursion ends it too.
        if (frame > 0 && start == previousStart) {
            break;
        }
        previousStart = start;
        Dl_info dl{};
        if (dladdr(reinterpret_cast<void*>(start), &dl) == 0 || dl.dli_fname == nullptr) {
            break;
        }
        // Relative to the module's load base, so it stays the same across runs: start
        // 0x7f0000001200 with base 0x7f0000000000 gives 0x1200.
        uintptr_t offset = start - reinterpret_cast<uintptr_t>(dl.dli_fbase);
        char name[256] = {0};
        unw_word_t symOffset = 0;
        bool named = unw_get_proc_name(&cursor, name, sizeof(name), &symOffset) == 0;
        if (toString) {
            // Numbers come out in decimal here but in hex in the log branch: offset 0x1200 reads
            // 4608.
            text += "QRUN | #" + std::to_string(frame) + " pc: " + std::to_string(start) + " " + dl.dli_fname + "(" +
                std::to_string(offset) + ")";
            if (named) {
                text += std::string(" ") + name;
            }
            text += "\n";
        } else if (named) {
            QRUN_LOGE("QRUN | #%d pc: %lx %s(%p) %s\n", frame, static_cast<unsigned long>(start), dl.dli_fname,
                      reinterpret_cast<void*>(offset), name);
        } else {
            QRUN_LOGE("QRUN | #%d pc: %lx %s(%p)\n", frame, static_cast<unsigned long>(start), dl.dli_fname,
                      reinterpret_cast<void*>(offset));
        }
        // Zero means the outermost frame and a negative value an error; either way the frames
        // gathered so far are kept.
        if (unw_step(&cursor) < 1) {
            break;
        }
    }
    if (toString) {
        out = text;
    }
}

}  // namespace qrun

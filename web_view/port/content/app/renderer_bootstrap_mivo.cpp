/*
 * Gets the descriptors through a platform callback and blocks the calling thread until they are in
 * the descriptor table or 100 ms have passed. RunRendererBootstrap keeps the adapter and receiver
 * in one process-wide state, attaches the receiver and waits on the condition variable;
 * NotifyFdInit installs the descriptors and signals it. The state's mutex guards the other fields
 * and is not held while the adapter is made, attached or destroyed.
 */
#include "port/content/app/renderer_bootstrap_mivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/logging.h"
#include "base/posix/global_descriptors.h"
#include "mivo_adapter_helper.h"

namespace content {

namespace {

struct BootstrapState {
    std::mutex mutex;
    std::condition_variable cv;
    bool received = false;
    std::unique_ptr<MIVO::Pexa::TessrunAdapter> adapter;  // for the life of the process
    std::shared_ptr<MIVO::Pexa::RendererFdReceiver> receiver;
    TessrunAdapterFactory factory;
};

BootstrapState& State()
{
    // Never freed, so a callback that arrives late, even during exit, still finds a live mutex.
    static BootstrapState* state = new BootstrapState;
    return *state;
}

int Install(int fd, uint32_t key, const char* failure)
{
    // Takes the lowest free number and marks the copy close-on-exec; the original is then closed,
    // so one descriptor remains. If duplication fails, the original itself goes into the table.
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        LOG(ERROR) << failure;
        copy = fd;
    } else {
        close(fd);
    }
    base::GlobalDescriptors::GetInstance()->Set(key, copy);
    return copy;
}

class RendererFdReceiverImpl : public MIVO::Pexa::RendererFdReceiver {
public:
    // Any platform thread.
    void NotifyFdInit(int32_t ipc, int32_t shared, int32_t crash) override
    {
        ipc_ = Install(ipc, kIpcDescriptorKey, "ipcFd duplicate error");
        shared_ = Install(shared, kSharedDescriptorKey, "sharedFd duplicate error");
        crash_ = Install(crash, kCrashDescriptorKey, "crashFd duplicate error");
        BootstrapState& s = State();
        // Reached only after all three installs, so a waiter that sees received finds the table
        // filled.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.received = true;
        s.cv.notify_all();
    }
    // The descriptors as installed.
    int ipc_ = -1, shared_ = -1, crash_ = -1;
};

}  // namespace

void SetTessrunAdapterFactoryForTesting(TessrunAdapterFactory factory)
{
    BootstrapState& s = State();
    // Declared outside the locked block so that the old adapter is destroyed after the mutex is
    // released.
    std::unique_ptr<MIVO::Pexa::TessrunAdapter> old;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.factory = std::move(factory);
        s.received = false;
        old = std::move(s.adapter);
        s.receiver.reset();
    }
}

bool RunRendererBootstrap(const std::string& process_type, bool for_test)
{
    if (process_type != "renderer" && process_type != "ppapi") return true;
    if (for_test) return true;
    BootstrapState& s = State();
    TessrunAdapterFactory factory;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        factory = s.factory;
    }
    std::unique_ptr<MIVO::Pexa::TessrunAdapter> adapter =
        factory ? factory() : MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateTessrunAdapter();
    auto receiver = std::make_shared<RendererFdReceiverImpl>();
    MIVO::Pexa::TessrunAdapter* attach = adapter.get();
    std::unique_ptr<MIVO::Pexa::TessrunAdapter> replaced;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        replaced = std::move(s.adapter);
        s.adapter = std::move(adapter);
        s.receiver = receiver;
    }
    replaced.reset();
    // The mutex must be free here: a callback made from inside this call locks it in NotifyFdInit
    // and would otherwise deadlock. A null adapter is skipped and the wait goes ahead all the
    // same.
    if (attach) attach->AttachRendererHost(receiver);

    LOG(INFO) << "wait for browser fd start";
    // Rounds end at fixed 10 ms steps from the start, so that each wait's
    // line names the time that really passed.
    auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (int round = 1; round <= 10; ++round) {
        // The predicate is tested before sleeping, so a callback that has already come ends round
        // 1 at once. Round 3 ends 30 ms after start, however late round 2 woke.
        if (s.cv.wait_until(lock, start + std::chrono::milliseconds(10 * round), [&] { return s.received; })) {
            LOG(INFO) << "success, wait for browser fd end";
            return true;
        }
        LOG(INFO) << "wait browser fd for " << round * 10 << " ms";
    }
    LOG(ERROR) << "wait for browser fd timeout(" << 100 << "ms)";
    return false;
}

}  // namespace content

/*
 * Passes CodecBuffer pointers between threads through two queues per BufferManager, one for
 * buffers and one for used buffers, each with its own lock and condition variable. The Get and Put
 * methods pick a queue and leave locking, waiting and signalling to Take and Put. A
 * BufferManagerWrapper pairs an input and an output manager and offers them to C callers as
 * function pointers, which GetBufferManager sets to the Impl functions; these check their
 * arguments and forward. The queues hold bare pointers, so a buffer must stay alive while it is
 * queued.
 */
#include "codec_buffer_manager.h"

#include <cerrno>
#include <new>

#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002510, "YORX_LOG_TAG"};
constexpr long NANOSECONDS_PER_SECOND = 1000000000L;
constexpr uint32_t MILLISECONDS_PER_SECOND = 1000;
constexpr long NANOSECONDS_PER_MILLISECOND = 1000000L;

// A macro rather than a function, so that __FUNCTION__ gives the name of the function that
// rejected its arguments.
#define INVALID_PARAMS() MIVO::VuviewDFX::VuLog::Error(LABEL, "%{public}s: invalid params!", __FUNCTION__)
}  // namespace

BufferManager::BufferManager()
{
    (void)OsalMutexInit(&bufferLock_);
    (void)OsalMutexInit(&usedBufferLock_);
}

// Buffers still queued are not deleted, as the queues hold only pointers. No thread may still be
// inside Take or Put, since destroying a mutex or condition variable in use is undefined.
BufferManager::~BufferManager()
{
    (void)OsalMutexDestroy(&bufferLock_);
    (void)OsalMutexDestroy(&usedBufferLock_);
    pthread_cond_destroy(&bufferCond_);
    pthread_cond_destroy(&usedBufferCond_);
}

CodecBuffer* BufferManager::GetBuffer(uint32_t timeoutMs, bool peek)
{
    return Take(bufferLock_, bufferCond_, bufferQueue_, timeoutMs, peek);
}

CodecBuffer* BufferManager::GetUsedBuffer(uint32_t timeoutMs, bool peek)
{
    return Take(usedBufferLock_, usedBufferCond_, usedBufferQueue_, timeoutMs, peek);
}

void BufferManager::PutBuffer(CodecBuffer* buffer)
{
    Put(bufferLock_, bufferCond_, bufferQueue_, buffer);
}

void BufferManager::PutUsedBuffer(CodecBuffer* buffer)
{
    Put(usedBufferLock_, usedBufferCond_, usedBufferQueue_, buffer);
}

namespace {
// The queue must not be empty, because front() on an empty deque is undefined; callers test that
// first.
CodecBuffer* Front(std::deque<CodecBuffer*>& queue, bool peek)
{
    CodecBuffer* buffer = queue.front();
    if (!peek) {
        queue.pop_front();
    }
    return buffer;
}
}  // namespace

// Returns the front buffer, or null if there is none. It looks once without waiting, then waits
// and looks again. A timeoutMs of 0 means no wait, BUFFER_WAIT_FOREVER sets no time limit, and
// other values are milliseconds. With peek the buffer stays at the front, so a later call can
// still fetch it.
CodecBuffer* BufferManager::Take(OsalMutex& lock, pthread_cond_t& cond, std::deque<CodecBuffer*>& queue,
                                 uint32_t timeoutMs, bool peek)
{
    OsalMutexLock(&lock);
    if (!queue.empty()) {
        CodecBuffer* buffer = Front(queue, peek);
        if (buffer != nullptr) {
            OsalMutexUnlock(&lock);
            return buffer;
        }
    }
    if (timeoutMs == 0) {
        // Released here too: a return that kept the lock would deadlock the
        // next call on this queue.
        OsalMutexUnlock(&lock);
        return nullptr;
    }
    if (timeoutMs == BUFFER_WAIT_FOREVER) {
        // The lock must be held here: the wait releases it while asleep, so that Put can get in,
        // and holds it again on return.
        pthread_cond_wait(&cond, OsalMutexRealMutex(&lock));
    } else {
        struct timespec deadline;
        // pthread_cond_timedwait expects a point in time, not a duration, hence the conversion.
        ConstructTimespec(&deadline, timeoutMs);
        pthread_cond_timedwait(&cond, OsalMutexRealMutex(&lock), &deadline);
    }
    // The result of the wait is ignored and the queue decides: a buffer that arrived just as the
    // time ran out is still returned, and an empty queue gives null.
    CodecBuffer* buffer = queue.empty() ? nullptr : Front(queue, peek);
    OsalMutexUnlock(&lock);
    return buffer;
}

// Adds at the back while Take removes at the front, so buffers leave in the order they came.
// Pushing under the lock means a thread in Take either sees the buffer before it waits or is
// already waiting when the signal is sent.
void BufferManager::Put(OsalMutex& lock, pthread_cond_t& cond, std::deque<CodecBuffer*>& queue, CodecBuffer* buffer)
{
    OsalMutexLock(&lock);
    queue.push_back(buffer);
    pthread_cond_signal(&cond);
    OsalMutexUnlock(&lock);
}

CodecBuffer* BufferManager::PollBufferQueue(bool peek)
{
    return bufferQueue_.empty() ? nullptr : Front(bufferQueue_, peek);
}

CodecBuffer* BufferManager::PollUsedBufferQueue(bool peek)
{
    return usedBufferQueue_.empty() ? nullptr : Front(usedBufferQueue_, peek);
}

// Turns a relative timeout into an absolute CLOCK_REALTIME time. For example, 2500 ms from 10.7 s
// first gives 12 s and 1,200,000,000 ns, which the carry below turns into 13 s and 200,000,000 ns.
void BufferManager::ConstructTimespec(struct timespec* time, uint32_t timeoutMs)
{
    if (time == nullptr) {
        return;
    }
    time->tv_sec = 0;
    time->tv_nsec = 0;
    clock_gettime(CLOCK_REALTIME, time);
    time->tv_sec += static_cast<time_t>(timeoutMs / MILLISECONDS_PER_SECOND);
    time->tv_nsec += static_cast<long>(timeoutMs % MILLISECONDS_PER_SECOND) * NANOSECONDS_PER_MILLISECOND;
    // tv_nsec must stay below one second or the timed wait rejects it as invalid. Both parts added
    // were below one second, so a single carry is enough.
    if (time->tv_nsec >= NANOSECONDS_PER_SECOND) {
        time->tv_sec += 1;
        time->tv_nsec -= NANOSECONDS_PER_SECOND;
    }
}

void BufferManager::Stop()
{
    stopped_ = 1;
}

namespace {

// Peeks, so the buffer stays queued for GetInputDataBufferImpl. It can block for up to timeoutMs,
// and true reserves nothing: another thread may take the buffer before the caller does.
bool IsInputDataBufferReadyImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->inputBufferManager == nullptr) {
        INVALID_PARAMS();
        return false;
    }
    return bufferManager->inputBufferManager->GetBuffer(timeoutMs, true) != nullptr;
}

CodecBuffer* GetInputDataBufferImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->inputBufferManager == nullptr) {
        INVALID_PARAMS();
        return nullptr;
    }
    return bufferManager->inputBufferManager->GetBuffer(timeoutMs, false);
}

CodecBuffer* GetUsedInputDataBufferImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->inputBufferManager == nullptr) {
        INVALID_PARAMS();
        return nullptr;
    }
    return bufferManager->inputBufferManager->GetUsedBuffer(timeoutMs, false);
}

// A null buffer is refused because, once queued, it could not be told from the null that means no
// buffer was found.
void PutInputDataBufferImpl(const BufferManagerWrapper* bufferManager, CodecBuffer* buffer)
{
    if (bufferManager == nullptr || bufferManager->inputBufferManager == nullptr || buffer == nullptr) {
        INVALID_PARAMS();
        return;
    }
    bufferManager->inputBufferManager->PutBuffer(buffer);
}

void PutUsedInputDataBufferImpl(const BufferManagerWrapper* bufferManager, CodecBuffer* buffer)
{
    if (bufferManager == nullptr || bufferManager->inputBufferManager == nullptr || buffer == nullptr) {
        INVALID_PARAMS();
        return;
    }
    bufferManager->inputBufferManager->PutUsedBuffer(buffer);
}

// Looks at the used queue of the output manager, whereas the input check looks at the queue of
// buffers not yet used. It peeks too, so nothing is removed.
bool IsUsedOutputDataBufferReadyImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->outputBufferManager == nullptr) {
        INVALID_PARAMS();
        return false;
    }
    return bufferManager->outputBufferManager->GetUsedBuffer(timeoutMs, true) != nullptr;
}

CodecBuffer* GetOutputDataBufferImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->outputBufferManager == nullptr) {
        INVALID_PARAMS();
        return nullptr;
    }
    return bufferManager->outputBufferManager->GetBuffer(timeoutMs, false);
}

CodecBuffer* GetUsedOutputDataBufferImpl(const BufferManagerWrapper* bufferManager, uint32_t timeoutMs)
{
    if (bufferManager == nullptr || bufferManager->outputBufferManager == nullptr) {
        INVALID_PARAMS();
        return nullptr;
    }
    return bufferManager->outputBufferManager->GetUsedBuffer(timeoutMs, false);
}

void PutOutputDataBufferImpl(const BufferManagerWrapper* bufferManager, CodecBuffer* buffer)
{
    if (bufferManager == nullptr || bufferManager->outputBufferManager == nullptr || buffer == nullptr) {
        INVALID_PARAMS();
        return;
    }
    bufferManager->outputBufferManager->PutBuffer(buffer);
}

void PutUsedOutputDataBufferImpl(const BufferManagerWrapper* bufferManager, CodecBuffer* buffer)
{
    if (bufferManager == nullptr || bufferManager->outputBufferManager == nullptr || buffer == nullptr) {
        INVALID_PARAMS();
        return;
    }
    bufferManager->outputBufferManager->PutUsedBuffer(buffer);
}

}  // namespace

extern "C" {

// Returns a wrapper to be released with DeleteBufferManager, or null if an allocation fails. The
// nothrow form of new reports failure as null, so running out of memory for these objects raises
// no exception towards C callers.
BufferManagerWrapper* GetBufferManager(void)
{
    auto* wrapper = new (std::nothrow) BufferManagerWrapper{};
    if (wrapper == nullptr) {
        return nullptr;
    }
    wrapper->inputBufferManager = new (std::nothrow) BufferManager();
    wrapper->outputBufferManager = new (std::nothrow) BufferManager();
    // One manager may exist while the other does not. DeleteBufferManager copes with that, since
    // deleting a null pointer does nothing.
    if (wrapper->inputBufferManager == nullptr || wrapper->outputBufferManager == nullptr) {
        DeleteBufferManager(&wrapper);
        return nullptr;
    }
    wrapper->IsInputDataBufferReady = IsInputDataBufferReadyImpl;
    wrapper->GetInputDataBuffer = GetInputDataBufferImpl;
    wrapper->GetUsedInputDataBuffer = GetUsedInputDataBufferImpl;
    wrapper->PutInputDataBuffer = PutInputDataBufferImpl;
    wrapper->PutUsedInputDataBuffer = PutUsedInputDataBufferImpl;
    wrapper->IsUsedOutputDataBufferReady = IsUsedOutputDataBufferReadyImpl;
    wrapper->GetOutputDataBuffer = GetOutputDataBufferImpl;
    wrapper->GetUsedOutputDataBuffer = GetUsedOutputDataBufferImpl;
    wrapper->PutOutputDataBuffer = PutOutputDataBufferImpl;
    wrapper->PutUsedOutputDataBuffer = PutUsedOutputDataBufferImpl;
    return wrapper;
}

// Accepts null at either level and then does nothing. The managers go before the wrapper, because
// the wrapper holds the only pointers to them used here.
void DeleteBufferManager(BufferManagerWrapper** bufferManager)
{
    if (bufferManager == nullptr || *bufferManager == nullptr) {
        return;
    }
    BufferManagerWrapper* wrapper = *bufferManager;
    delete wrapper->inputBufferManager;
    wrapper->inputBufferManager = nullptr;
    delete wrapper->outputBufferManager;
    wrapper->outputBufferManager = nullptr;
    delete wrapper;
}

}  // extern "C"

// Blocking queues of codec buffers for the codec driver side: a manager per
// codec side with a free queue and a used queue, offered as a table of plain
// functions. The queues store and return CodecBuffer pointers only.
#ifndef MIVO_MEDIA_CODEC_BUFFER_MANAGER_H
#define MIVO_MEDIA_CODEC_BUFFER_MANAGER_H

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>
#include <time.h>

#include "codec_component_types.h"

#ifdef __cplusplus
#include <deque>

#include "osal_mutex.h"

// Timeouts in milliseconds: 0 does not wait, this one waits without limit.
constexpr uint32_t BUFFER_WAIT_FOREVER = 0xFFFFFFFFu;

class __attribute__((visibility("default"))) BufferManager {
public:
    BufferManager();
    // Destroys the locks and queues; the buffers they point to are untouched.
    ~BufferManager();
    BufferManager(const BufferManager&) = delete;
    BufferManager& operator=(const BufferManager&) = delete;

    // The front buffer of the free queue (GetUsedBuffer: of the used queue),
    // removed unless peek. An empty queue (or a null front) waits once, up to
    // timeoutMs, for a put: a wake-up that finds the queue emptied again by
    // another taker, a spurious wake-up or the deadline give null. The lock
    // is released on every return.
    CodecBuffer* GetBuffer(uint32_t timeoutMs, bool peek);
    CodecBuffer* GetUsedBuffer(uint32_t timeoutMs, bool peek);

    // Appends (a null pointer too) and wakes one waiter.
    void PutBuffer(CodecBuffer* buffer);
    void PutUsedBuffer(CodecBuffer* buffer);

    // The front pointer or null, removed unless peek. Takes no lock: a caller
    // that shares the manager between threads holds the queue's lock.
    CodecBuffer* PollBufferQueue(bool peek);
    CodecBuffer* PollUsedBufferQueue(bool peek);

    // The real-time clock plus timeoutMs; nothing for a null target.
    static void ConstructTimespec(struct timespec* time, uint32_t timeoutMs);

    // Marks the manager stopped; no operation consults the mark.
    void Stop();
    int32_t IsStopped() const { return stopped_; }

    // The queue locks, for callers of the Poll operations.
    OsalMutex* BufferLock() { return &bufferLock_; }
    OsalMutex* UsedBufferLock() { return &usedBufferLock_; }

private:
    CodecBuffer* Take(OsalMutex& lock, pthread_cond_t& cond, std::deque<CodecBuffer*>& queue, uint32_t timeoutMs,
                      bool peek);
    void Put(OsalMutex& lock, pthread_cond_t& cond, std::deque<CodecBuffer*>& queue, CodecBuffer* buffer);

    int32_t stopped_ = 0;
    OsalMutex bufferLock_;
    OsalMutex usedBufferLock_;
    pthread_cond_t bufferCond_ = PTHREAD_COND_INITIALIZER;
    pthread_cond_t usedBufferCond_ = PTHREAD_COND_INITIALIZER;
    std::deque<CodecBuffer*> bufferQueue_;
    std::deque<CodecBuffer*> usedBufferQueue_;
};
#else
typedef struct BufferManager BufferManager;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The function table, in slot order. Every function refuses (with the log
// "<Slot>Impl: invalid params!") a null table, a null manager and, for the
// Put functions, a null buffer.
struct BufferManagerWrapper {
    BufferManager* inputBufferManager;
    BufferManager* outputBufferManager;
    bool (*IsInputDataBufferReady)(const struct BufferManagerWrapper* bufferManager, uint32_t timeoutMs);
    struct CodecBuffer* (*GetInputDataBuffer)(const struct BufferManagerWrapper* bufferManager, uint32_t timeoutMs);
    struct CodecBuffer* (*GetUsedInputDataBuffer)(const struct BufferManagerWrapper* bufferManager,
                                                  uint32_t timeoutMs);
    void (*PutInputDataBuffer)(const struct BufferManagerWrapper* bufferManager, struct CodecBuffer* buffer);
    void (*PutUsedInputDataBuffer)(const struct BufferManagerWrapper* bufferManager, struct CodecBuffer* buffer);
    bool (*IsUsedOutputDataBufferReady)(const struct BufferManagerWrapper* bufferManager, uint32_t timeoutMs);
    struct CodecBuffer* (*GetOutputDataBuffer)(const struct BufferManagerWrapper* bufferManager, uint32_t timeoutMs);
    struct CodecBuffer* (*GetUsedOutputDataBuffer)(const struct BufferManagerWrapper* bufferManager,
                                                   uint32_t timeoutMs);
    void (*PutOutputDataBuffer)(const struct BufferManagerWrapper* bufferManager, struct CodecBuffer* buffer);
    void (*PutUsedOutputDataBuffer)(const struct BufferManagerWrapper* bufferManager, struct CodecBuffer* buffer);
};

// A new table with an input and an output manager; null when out of memory.
__attribute__((visibility("default"))) struct BufferManagerWrapper* GetBufferManager(void);
// Frees the table behind *bufferManager and its managers; *bufferManager is
// left as it was.
__attribute__((visibility("default"))) void DeleteBufferManager(struct BufferManagerWrapper** bufferManager);

#ifdef __cplusplus
}
#endif

#endif  // MIVO_MEDIA_CODEC_BUFFER_MANAGER_H

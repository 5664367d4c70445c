// Bounded ring: one producer (the owning worker), many consumers (thieves).
#ifndef QRUN_EU_SPMC_QUEUE_H
#define QRUN_EU_SPMC_QUEUE_H

#include <atomic>
#include <cstdint>
#include <functional>

namespace qrun {

class SpmcQueue {
public:
    SpmcQueue() = default;
    ~SpmcQueue();
    SpmcQueue(const SpmcQueue&) = delete;
    SpmcQueue& operator=(const SpmcQueue&) = delete;

    // 0, or -1 (as unsigned) for capacity 0 or a failed allocation.
    unsigned int Init(unsigned int capacity);
    unsigned int GetLength() const;
    unsigned int GetCapacity() const { return capacity_; }
    // 0, or -1 when there is no buffer or the queue is full. Owner only.
    int PushTail(void* object);
    // The head entry, or null when empty.
    void* PopHead();
    // The head entry without taking it, as a hint only: another consumer
    // may take it at any moment. Owner only.
    void* PeekHead() const
    {
        unsigned int head = head_.load(std::memory_order_relaxed);
        if (buf_ == nullptr || tail_.load(std::memory_order_relaxed) == head) {
            return nullptr;
        }
        return buf_[head % capacity_].load(std::memory_order_relaxed);
    }
    // Moves up to n entries from this head to dst's tail; returns the count.
    unsigned int PopHeadToAnotherQueue(SpmcQueue& dst, unsigned int n);
    // The same, calling taken with each entry as it is moved.
    unsigned int PopHeadToAnotherQueue(SpmcQueue& dst, unsigned int n, void (*taken)(void*));
    // Moves at most step + 1 entries to func until it refuses one.
    void PopHeadToGlobalQueue(unsigned int step, int qos, const std::function<bool(void*, int)>& func);

private:
    std::atomic<void*>* buf_ = nullptr;
    unsigned int capacity_ = 0;
    std::atomic<unsigned int> head_{0};
    std::atomic<unsigned int> tail_{0};
};

}  // namespace qrun

#endif

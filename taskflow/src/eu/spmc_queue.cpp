/*
 * Implements a lock-free ring of task pointers with one pusher and several poppers. head_ and
 * tail_ only count upwards and are reduced modulo the capacity to pick a slot, so their difference
 * is the length. The pusher publishes a slot by advancing tail_, and poppers compete for it by
 * advancing head_. The bulk moves are built on PopHead.
 */
#include "eu/spmc_queue.h"

#include <new>

#include "util/qrun_log.h"

namespace qrun {

SpmcQueue::~SpmcQueue()
{
    delete[] buf_;
}

// Must finish before other threads see the queue, since buf_ and capacity_ are plain members. A
// capacity that divides 2^32, such as 128, keeps the slot order unbroken when the counters wrap.
unsigned int SpmcQueue::Init(unsigned int capacity)
{
    if (capacity == 0) {
        return static_cast<unsigned int>(-1);
    }
    buf_ = new (std::nothrow) std::atomic<void*>[capacity];
    if (buf_ == nullptr) {
        QRUN_LOGE("Queue malloc failed, size: %u\n", static_cast<unsigned int>(capacity * sizeof(void*)));
        return static_cast<unsigned int>(-1);
    }
    for (unsigned int i = 0; i < capacity; ++i) {
        buf_[i].store(nullptr, std::memory_order_relaxed);
    }
    capacity_ = capacity;
    return 0;
}

unsigned int SpmcQueue::GetLength() const
{
    return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
}

int SpmcQueue::PushTail(void* object)
{
    if (buf_ == nullptr) {
        return -1;
    }
    unsigned int tail = tail_.load(std::memory_order_relaxed);
    // With capacity 128, tail 130 and head 2 the queue is full; once head is 3, slot 130 % 128 = 2
    // may be reused.
    if (tail - head_.load(std::memory_order_acquire) >= capacity_) {
        return -1;
    }
    buf_[tail % capacity_].store(object, std::memory_order_relaxed);
    // Release pairs with the acquire load of tail_ in PopHead: a consumer that sees the new tail
    // also sees the slot.
    tail_.store(tail + 1, std::memory_order_release);
    return 0;
}

void* SpmcQueue::PopHead()
{
    if (buf_ == nullptr) {
        return nullptr;
    }
    for (;;) {
        unsigned int head = head_.load(std::memory_order_acquire);
        unsigned int tail = tail_.load(std::memory_order_acquire);
        if (tail == head) {
            return nullptr;
        }
        // Read before claiming: a consumer that loses the race discards it.
        void* object = buf_[head % capacity_].load(std::memory_order_relaxed);
        if (head_.compare_exchange_weak(head, head + 1, std::memory_order_acq_rel)) {
            return object;
        }
    }
}

unsigned int SpmcQueue::PopHeadToAnotherQueue(SpmcQueue& dst, unsigned int n)
{
    return PopHeadToAnotherQueue(dst, n, nullptr);
}

unsigned int SpmcQueue::PopHeadToAnotherQueue(SpmcQueue& dst, unsigned int n, void (*taken)(void*))
{
    unsigned int moved = 0;
    while (moved < n) {
        // Room is checked before popping, as a popped entry could not be put back at the head. The
        // caller must own dst, so nobody else fills that room.
        if (dst.GetLength() >= dst.GetCapacity() || GetLength() == 0) {
            break;
        }
        void* object = PopHead();
        if (object == nullptr) {
            break;
        }
        if (taken != nullptr) {
            // Called before the push: once in dst, the entry can be taken by another consumer.
            taken(object);
        }
        dst.PushTail(object);
        ++moved;
    }
    return moved;
}

void SpmcQueue::PopHeadToGlobalQueue(unsigned int step, int qos, const std::function<bool(void*, int)>& func)
{
    if (step == 0 || GetLength() == 0) {
        return;
    }
    unsigned int moved = 0;
    for (;;) {
        void* object = PopHead();
        if (object == nullptr) {
            return;
        }
        if (!func(object, qos)) {
            QRUN_LOGE("Submit IO task failed\n");
            return;
        }
        ++moved;
        // The test follows the increment, so step 2 stops when moved reaches 3.
        if (GetLength() == 0 || moved > step) {
            return;
        }
    }
}

}  // namespace qrun

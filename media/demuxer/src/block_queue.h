// A bounded FIFO queue: pushers wait while it is full, poppers while it is
// empty, and both give up once it is made inactive.
#ifndef MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_H
#define MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "demuxer_log.h"

namespace MIVO {
namespace MediaAVCodec {

template <typename T>
class BlockQueue {
public:
    BlockQueue(std::string name, size_t capacity) : name_(std::move(name)), capacity_(capacity) {}
    ~BlockQueue() = default;
    BlockQueue(const BlockQueue&) = delete;
    BlockQueue& operator=(const BlockQueue&) = delete;

    // Appends value, waiting while the queue is full. False when inactive.
    bool Push(const T& value)
    {
        DEMUXER_LOGD("block queue %{public}s Push enter.", name_.c_str());
        std::unique_lock<std::mutex> lock(mutex_);
        if (!isActive_) {
            DEMUXER_LOGD("block queue %{public}s is inactive for Push.", name_.c_str());
            return false;
        }
        while (isActive_ && queue_.size() >= capacity_) {
            DEMUXER_LOGD("block queue %{public}s is full, please waiting for Pop.", name_.c_str());
            notFull_.wait(lock);
        }
        if (!isActive_) {
            return false;
        }
        queue_.push_back(value);
        notEmpty_.notify_one();
        DEMUXER_LOGD("block queue %{public}s Push ok.", name_.c_str());
        return true;
    }

    // Removes and returns the oldest value, waiting while the queue is empty
    // and active; an empty value once it is inactive and empty.
    T Pop()
    {
        DEMUXER_LOGD("block queue %{public}s Pop enter.", name_.c_str());
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitForValue(lock, "Pop")) {
            return {};
        }
        T value = queue_.front();
        queue_.pop_front();
        notFull_.notify_one();
        DEMUXER_LOGD("block queue %{public}s Pop ok.", name_.c_str());
        return value;
    }

    // The oldest value, left in the queue; waits like Pop.
    T Front()
    {
        DEMUXER_LOGD("block queue %{public}s Front enter.", name_.c_str());
        std::unique_lock<std::mutex> lock(mutex_);
        if (!WaitForValue(lock, "Front")) {
            return {};
        }
        T value = queue_.front();
        notFull_.notify_one();
        DEMUXER_LOGD("block queue %{public}s Front ok.", name_.c_str());
        return value;
    }

    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ClearUnprotected();
    }

    // REQUIRES: the caller holds the queue's mutex (or no one else can).
    void ClearUnprotected()
    {
        if (queue_.empty()) {
            return;
        }
        bool wasFull = queue_.size() == capacity_;
        queue_.clear();
        if (wasFull) {
            notFull_.notify_one();
        }
    }

    // Wakes every waiter; later pushes fail and pops give what is left.
    void SetActive(bool active)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        isActive_ = active;
        if (!active) {
            notFull_.notify_all();
            notEmpty_.notify_all();
        }
    }

    const std::string& Name() const { return name_; }
    size_t Capacity() const { return capacity_; }

private:
    static constexpr VuviewDFX::VuLogLabel LABEL = DemuxerLogLabel("BlockQueue");

    bool WaitForValue(std::unique_lock<std::mutex>& lock, const char* operation)
    {
        if (queue_.empty()) {
            if (!isActive_) {
                DEMUXER_LOGD("block queue %{public}s is inactive for %{public}s.", name_.c_str(), operation);
                return false;
            }
            DEMUXER_LOGD("block queue %{public}s is empty, please waiting for Push.", name_.c_str());
            notEmpty_.wait(lock, [this] { return !isActive_ || !queue_.empty(); });
        }
        return !queue_.empty();
    }

    std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<T> queue_;
    std::string name_;
    size_t capacity_;
    std::atomic<bool> isActive_{true};
};

}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_H

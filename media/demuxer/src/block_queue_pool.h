// The demuxer's cache of read but not yet delivered packets: a pool of
// bounded queues lent to tracks. A track's packets go into the last queue of
// its list (a further queue is taken when that one is full) and come out of
// the first that holds any; a queue that runs empty goes back to the pool.
// No lock: the owner serialises every call.
#ifndef MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_POOL_H
#define MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_POOL_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block_queue.h"

extern "C" {
#include <libavcodec/packet.h>
}

namespace MIVO {
namespace MediaAVCodec {

// One read packet. Destroying it does not free pkt: whoever finishes with
// the packet frees it with av_packet_free (the demuxer after its last byte,
// the pool when it resets the queue holding it).
struct SamplePacket {
    uint64_t offset = 0;  // bytes already delivered
    AVPacket* pkt = nullptr;
    // The payload has had its one conversion to Annex B; a piece of 0 bytes
    // leaves offset at 0, so offset cannot tell.
    bool converted = false;
};

class BlockQueuePool {
public:
    BlockQueuePool(std::string name, size_t queueCapacity) : poolName_(std::move(name)), queueCapacity_(queueCapacity)
    {
    }
    // Frees every queue and every packet still cached.
    ~BlockQueuePool();
    BlockQueuePool(const BlockQueuePool&) = delete;
    BlockQueuePool& operator=(const BlockQueuePool&) = delete;

    // Gives the track one queue unless it has a list already. Returns 0.
    int32_t AddTrackQueue(uint32_t trackIndex);
    // Frees the track's cached packets, returns its queues to the pool and
    // forgets the track. Returns 0.
    int32_t RemoveTrackQueue(uint32_t trackIndex);
    bool HasCache(uint32_t trackIndex);
    // Appends the packet to the track's cache, adding an unknown track first.
    // False only when the target queue is gone.
    bool Push(uint32_t trackIndex, std::shared_ptr<SamplePacket> packet);
    // The track's oldest packet, removed; null when there is none.
    std::shared_ptr<SamplePacket> Pop(uint32_t trackIndex);
    // The track's oldest packet, left in place; null when there is none.
    std::shared_ptr<SamplePacket> Front(uint32_t trackIndex);
    // Frees the queue's packets and returns it to the pool.
    void ResetQueue(uint32_t queueIndex);
    // ResetQueue, then destroys the queue object (the entry stays).
    void FreeQueue(uint32_t queueIndex);

    // What tests look at: the track's queue indexes, oldest first, and the
    // number of queues made so far.
    std::vector<uint32_t> TrackQueues(uint32_t trackIndex) const;
    uint32_t QueueCount() const { return queueCount_; }
    std::string QueueName(uint32_t queueIndex) const;

private:
    struct InnerQueue {
        bool isValid = false;
        std::shared_ptr<BlockQueue<std::shared_ptr<SamplePacket>>> blockQueue;
    };

    uint32_t GetValidQueue();
    bool InnerQueueIsFull(uint32_t queueIndex);
    bool HasQueue(uint32_t trackIndex) const;

    std::string poolName_;
    uint32_t queueCount_ = 0;
    std::map<uint32_t, InnerQueue> queuePool_;
    std::map<uint32_t, std::vector<uint32_t>> trackQueues_;
    size_t queueCapacity_;
};

}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_MEDIA_DEMUXER_BLOCK_QUEUE_POOL_H

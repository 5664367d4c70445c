/*
 * Keeps packets in order per track while sharing one set of bounded queues between tracks. Two
 * maps carry the state: queuePool_ owns the queues by index, and trackQueues_ lists the indexes
 * lent to each track, oldest first. GetValidQueue lends a queue and ResetQueue makes it available
 * again, with isValid meaning free to lend. Push appends at the end of a track's list while Pop
 * and Front search from its start, which keeps the order across several queues.
 */
#include "block_queue_pool.h"

namespace MIVO {
namespace MediaAVCodec {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = DemuxerLogLabel("BlockQueuePool");
}

BlockQueuePool::~BlockQueuePool()
{
    DEMUXER_LOGD("block queue %{public}s ~BlockQueuePool enter.", poolName_.c_str());
    // FreeQueue changes the entry but neither inserts nor erases one, so the walk over the map
    // stays valid.
    for (auto& [index, queue] : queuePool_) {
        (void)queue;
        FreeQueue(index);
    }
    DEMUXER_LOGD("block queue %{public}s ~BlockQueuePool free finish.", poolName_.c_str());
}

int32_t BlockQueuePool::AddTrackQueue(uint32_t trackIndex)
{
    DEMUXER_LOGD("block queue %{public}s AddTrackQueue enter, track %{public}u.", poolName_.c_str(), trackIndex);
    // A track whose list has run empty still counts as known and gets no queue here; Push takes
    // one when it needs it.
    if (HasQueue(trackIndex)) {
        DEMUXER_LOGD("block queue %{public}s AddTrackQueue finish, track %{public}u is already in queue",
                     poolName_.c_str(), trackIndex);
        return 0;
    }
    uint32_t queueIndex = GetValidQueue();
    trackQueues_[trackIndex] = {queueIndex};
    DEMUXER_LOGD("block queue %{public}s AddTrackQueue finish, add track %{public}u, get queue %{public}u",
                 poolName_.c_str(), trackIndex, queueIndex);
    return 0;
}

int32_t BlockQueuePool::RemoveTrackQueue(uint32_t trackIndex)
{
    DEMUXER_LOGD("block queue %{public}s RemoveTrackQueue enter, track %{public}u.", poolName_.c_str(), trackIndex);
    if (!HasQueue(trackIndex)) {
        DEMUXER_LOGD("block queue %{public}s RemoveTrackQueue finish, track %{public}u is not in queue",
                     poolName_.c_str(), trackIndex);
        return 0;
    }
    // The queues must be reset before the list is erased: the list is the record of which queues
    // the track holds, and without it they would stay marked as lent.
    for (uint32_t queueIndex : trackQueues_[trackIndex]) {
        ResetQueue(queueIndex);
    }
    trackQueues_.erase(trackIndex);
    DEMUXER_LOGD("block queue %{public}s RemoveTrackQueue finish", poolName_.c_str());
    return 0;
}

// Looking up an unknown track here creates an empty list for it, so HasQueue is true for that
// track afterwards.
bool BlockQueuePool::HasCache(uint32_t trackIndex)
{
    DEMUXER_LOGD("block queue %{public}s HasCache enter, track %{public}u.", poolName_.c_str(), trackIndex);
    for (uint32_t queueIndex : trackQueues_[trackIndex]) {
        auto& queue = queuePool_[queueIndex].blockQueue;
        if (queue == nullptr) {
            DEMUXER_LOGD("block queue %{public}d is nullptr, will find next", queueIndex);
            continue;
        }
        if (queue->Size() > 0) {
            DEMUXER_LOGD("block queue %{public}s HasCache finish, result: have cache", poolName_.c_str());
            return true;
        }
    }
    DEMUXER_LOGD("block queue %{public}s HasCache finish, result: don't have cache", poolName_.c_str());
    return false;
}

bool BlockQueuePool::Push(uint32_t trackIndex, std::shared_ptr<SamplePacket> packet)
{
    DEMUXER_LOGD("block queue %{public}s Push enter, track %{public}u.", poolName_.c_str(), trackIndex);
    if (!HasQueue(trackIndex)) {
        DEMUXER_LOGW("trackIndex has not beed added, auto add first");
        AddTrackQueue(trackIndex);
    }
    auto& queues = trackQueues_[trackIndex];
    uint32_t target = 0;
    // The list is empty once Pop has handed back the track's last queue, or when HasCache created
    // the entry.
    if (queues.empty()) {
        target = GetValidQueue();
        queues.push_back(target);
        DEMUXER_LOGD("track has no queue, will get que %{public}d from pool", target);
    } else {
        target = queues.back();
    }
    // BlockQueue::Push waits while its queue is full, and with serialised calls nobody could pop
    // meanwhile, so a further queue is taken first. With capacity 2, packets A and B fill queue 0
    // and C goes into queue 1.
    if (InnerQueueIsFull(target)) {
        target = GetValidQueue();
        queues.push_back(target);
        DEMUXER_LOGD("track que is full, will get que %{public}d from pool", target);
    }
    auto& queue = queuePool_[target].blockQueue;
    if (queue == nullptr) {
        DEMUXER_LOGD("block queue %{public}d is nullptr, failed to push data", target);
        return false;
    }
    return queue->Push(packet);
}

std::shared_ptr<SamplePacket> BlockQueuePool::Pop(uint32_t trackIndex)
{
    DEMUXER_LOGD("block queue %{public}s Pop enter, track %{public}u.", poolName_.c_str(), trackIndex);
    if (!HasQueue(trackIndex)) {
        DEMUXER_LOGE("trackIndex: %{public}u has not cache queue", trackIndex);
        return nullptr;
    }
    auto& queues = trackQueues_[trackIndex];
    for (auto it = queues.begin(); it != queues.end(); ++it) {
        uint32_t queueIndex = *it;
        // ResetQueue below keeps the entry, so the reference stays good.
        auto& queue = queuePool_[queueIndex].blockQueue;
        if (queue == nullptr) {
            DEMUXER_LOGD("block queue %{public}d is nullptr, will find next", queueIndex);
            continue;
        }
        // A queue lent by AddTrackQueue but not yet filled stays in the list; skipping it also
        // avoids a wait inside BlockQueue::Pop.
        if (queue->Size() == 0) {
            continue;
        }
        auto packet = queue->Pop();
        if (queue->Size() == 0) {
            // The packet is already out of the queue, so the reset does not free it; the caller
            // now has to free its pkt.
            ResetQueue(queueIndex);
            DEMUXER_LOGD("track %{public}u queue %{public}d is empty, will return to pool.", trackIndex, queueIndex);
            // Erasing invalidates the iterator, which is fine only because the function returns
            // right after. List order, not index, tells age: if queue 0 drains from {0, 1} and is
            // borrowed again once 1 is full, the list becomes {1, 0}.
            queues.erase(it);
        }
        return packet;
    }
    DEMUXER_LOGE("trackIndex: %{public}u has not cache data", trackIndex);
    return nullptr;
}

std::shared_ptr<SamplePacket> BlockQueuePool::Front(uint32_t trackIndex)
{
    DEMUXER_LOGD("block queue %{public}s Front enter, track %{public}u.", poolName_.c_str(), trackIndex);
    if (!HasQueue(trackIndex)) {
        DEMUXER_LOGE("trackIndex: %{public}u has not cache queue", trackIndex);
        return nullptr;
    }
    // Nothing below changes the list, so it is walked in place.
    for (uint32_t queueIndex : trackQueues_[trackIndex]) {
        auto& queue = queuePool_[queueIndex].blockQueue;
        if (queue == nullptr) {
            DEMUXER_LOGD("block queue %{public}d is nullptr, will find next", queueIndex);
            continue;
        }
        if (queue->Size() > 0) {
            // The returned pointer shares the SamplePacket with the queue, so an offset the caller
            // advances is still there at the next Front or Pop.
            return queue->Front();
        }
    }
    DEMUXER_LOGE("trackIndex: %{public}u has not cache data", trackIndex);
    return nullptr;
}

void BlockQueuePool::ResetQueue(uint32_t queueIndex)
{
    DEMUXER_LOGD("block queue %{public}s ResetQueue enter, queue %{public}u.", poolName_.c_str(), queueIndex);
    auto& entry = queuePool_[queueIndex];
    if (entry.blockQueue == nullptr) {
        return;
    }
    // Nothing else takes packets out here: the pool is single-threaded.
    while (entry.blockQueue->Size() > 0) {
        auto packet = entry.blockQueue->Pop();
        // A packet left in the queue by Front may have had its pkt freed and nulled already.
        // av_packet_free nulls the pointer here too, so other holders of the same SamplePacket see
        // null.
        if (packet != nullptr && packet->pkt != nullptr) {
            av_packet_free(&packet->pkt);
        }
    }
    entry.blockQueue->Clear();
    // From here on GetValidQueue may lend the queue to another track, so the caller must also drop
    // the index from the track's list.
    entry.isValid = true;
    DEMUXER_LOGD("block queue %{public}s ResetQueue finish, queue %{public}u.", poolName_.c_str(), queueIndex);
}

void BlockQueuePool::FreeQueue(uint32_t queueIndex)
{
    DEMUXER_LOGD("block queue %{public}s FreeQueue enter, queue %{public}u.", poolName_.c_str(), queueIndex);
    ResetQueue(queueIndex);
    // isValid is still true after the reset; the null check in GetValidQueue is what keeps this
    // entry from being lent.
    queuePool_[queueIndex].blockQueue = nullptr;
    DEMUXER_LOGD("block queue %{public}s FreeQueue finish, queue %{public}u.", poolName_.c_str(), queueIndex);
}

std::vector<uint32_t> BlockQueuePool::TrackQueues(uint32_t trackIndex) const
{
    // find, unlike [], adds no entry for an unknown track.
    auto it = trackQueues_.find(trackIndex);
    return it == trackQueues_.end() ? std::vector<uint32_t>{} : it->second;
}

std::string BlockQueuePool::QueueName(uint32_t queueIndex) const
{
    auto it = queuePool_.find(queueIndex);
    if (it == queuePool_.end() || it->second.blockQueue == nullptr) {
        return {};
    }
    return it->second.blockQueue->Name();
}

uint32_t BlockQueuePool::GetValidQueue()
{
    DEMUXER_LOGD("block queue %{public}s GetValidQueue enter.", poolName_.c_str());
    // The map is walked in index order, so the lowest free queue is reused before a new one is
    // made.
    for (auto& [index, entry] : queuePool_) {
        if (entry.isValid && entry.blockQueue != nullptr && entry.blockQueue->Size() == 0) {
            // Marked as lent before returning, otherwise the next call could give the same queue
            // to a second track.
            entry.isValid = false;
            DEMUXER_LOGD("block queue %{public}s GetValidQueue finish, valid queue index: %{public}u.",
                         poolName_.c_str(), index);
            return index;
        }
    }
    auto queue = std::make_shared<BlockQueue<std::shared_ptr<SamplePacket>>>(
        "source_que_" + std::to_string(queueCount_), queueCapacity_);
    queuePool_[queueCount_] = InnerQueue{false, queue};
    DEMUXER_LOGD("block queue %{public}s GetValidQueue finish, valid queue index: %{public}u.", poolName_.c_str(),
                 queueCount_);
    // Returns the index just used and then advances the count: the first queue is source_que_0 at
    // index 0, leaving the count at 1. Entries are not erased, so an index keeps its meaning for
    // the pool's lifetime.
    return queueCount_++;
}

bool BlockQueuePool::InnerQueueIsFull(uint32_t queueIndex)
{
    DEMUXER_LOGD("block queue %{public}s InnerQueueIsFull enter, queue %{public}u.", poolName_.c_str(), queueIndex);
    auto& queue = queuePool_[queueIndex].blockQueue;
    if (queue == nullptr) {
        DEMUXER_LOGD("block queue %{public}d is nullptr", queueIndex);
        // A destroyed queue counts as full, which makes Push take another one.
        return true;
    }
    return queue->Size() >= queue->Capacity();
}

bool BlockQueuePool::HasQueue(uint32_t trackIndex) const
{
    // True means the track has a list, which may be empty; it says nothing about cached packets.
    return trackQueues_.count(trackIndex) != 0;
}

}  // namespace MediaAVCodec
}  // namespace MIVO

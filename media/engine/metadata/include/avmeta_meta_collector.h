// The metadata engine's view of the elements a play-bin creates: sorts each
// one by its factory metadata, attaches element collectors and buffer
// blockers, tightens the decoder bin's queues, merges the reports and tells
// when collection is complete.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_META_COLLECTOR_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_META_COLLECTOR_H

#include <gst/gst.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "avmeta_buffer_blocker.h"
#include "avmeta_elem_meta_collector.h"

namespace MIVO {
namespace Media {

enum GstElemType : uint8_t {
  TYPEFIND_ELEM = 0,
  DEMUXER_ELEM = 1,
  PARSER_ELEM = 2,
  DECODER_ELEM = 3,
  DECODEBIN_ELEM = 4,
  UNKNOWN_ELEM = 5,
};

struct GstElemMetaMatchDesc {
  std::string_view metaKey;
  std::vector<std::string_view> expectedFields;
};

// The five rows, type 0 to 4.
const std::unordered_map<uint8_t, GstElemMetaMatchDesc>& GstElemMetaMatchTable();
// Rows tested in the order 4, 3, 2, 1, 0; UNKNOWN_ELEM when none matches.
GstElemType MatchElemType(const GstElement& elem);

// Held by a shared pointer: the callbacks of its element collectors and
// blockers reach it through weak references.
class AVMetaMetaCollector : public std::enable_shared_from_this<AVMetaMetaCollector> {
 public:
  static constexpr uint32_t kMqMaxBytes = 2097152;
  static constexpr uint32_t kMqMaxBuffers = 5;
  static constexpr uint64_t kMqMaxTime = 2000000000;
  // A wait ends once the collection has not moved (no element set up or
  // removed, no report, nothing at a watched pad) for kWaitMs while the
  // threads that moved it used less than kBusyMs of processor time, so a
  // slow but working pipeline is not cut short; and after kMaxWaitMs
  // whatever happens.
  static constexpr int kWaitMs = 2000;
  static constexpr int kBusyMs = 100;
  static constexpr int kMaxWaitMs = 10000;

  AVMetaMetaCollector();
  ~AVMetaMetaCollector();
  AVMetaMetaCollector(const AVMetaMetaCollector&) = delete;
  AVMetaMetaCollector& operator=(const AVMetaMetaCollector&) = delete;

  void Start();
  void AddMetaSource(GstElement& elem);
  void RemoveMetaSource(GstElement& elem);
  // remove true: every block is lifted and the decoder bin's limits come
  // back; false: the pads stay blocked and the limits stay.
  void Stop(bool remove);
  // Waits for completion (see kWaitMs); every mapped key is present.
  Metadata GetMetadata();
  // Waits for the key or completion (see kWaitMs); "" when absent.
  std::string GetMetadata(int32_t key);
  bool IsCollecteCompleted();
  std::shared_ptr<AVSharedMemory> FetchArtPicture();

 private:
  // Sets a decoder bin's queue limits low for as long as it lives.
  struct MultiQueueCutOut {
    explicit MultiQueueCutOut(GstElement& elem);
    ~MultiQueueCutOut();
    MultiQueueCutOut(const MultiQueueCutOut&) = delete;
    MultiQueueCutOut& operator=(const MultiQueueCutOut&) = delete;
    GstElement* mq;
    uint32_t maxBuffers = 0;
    uint32_t maxBytes = 0;
    uint64_t maxTime = 0;
    bool hidden = false;
  };

  GstElemType ProbeElemType(const GstElement& elem);
  void AddElemCollector(GstElement& elem, GstElemType type);
  void AddElemBlocker(GstElement& elem, GstElemType type);
  void RemoveElemBlocker(const GstElement& elem, GstElemType type);
  void StopBlocker(bool remove);
  void UpdataMeta(const Metadata& metadata);
  bool CheckCollectCompleted();
  void AdjustMimeType();
  // REQUIRES: mutex_ held. Something happened: wakes the waits and moves
  // their deadline; the calling thread's processor time is watched from now.
  void NotifyMoved();
  // REQUIRES: mutex_ held. Processor time the threads that moved the
  // collection used since the latest mark (a thread gone adds nothing);
  // mark true sets a new mark.
  int64_t WorkersBusyNs(bool mark);
  // REQUIRES: mutex_ held by lock. Waits until done() or the deadline of
  // kWaitMs; false when the time ran out.
  template <typename Done>
  bool WaitCollecting(std::unique_lock<std::mutex>& lock, Done done);

  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<std::shared_ptr<AVMetaElemMetaCollector>> collectors_;
  std::unordered_map<uint8_t, uint8_t> elemTypeCount_;
  Metadata allMeta_;
  bool stopCollecting_ = false;
  std::unique_ptr<MultiQueueCutOut> mqCutOut_;
  std::unordered_map<uint8_t, std::vector<std::shared_ptr<AVMetaBufferBlocker>>> blockers_;
  bool collectFinished_ = false;
  std::chrono::steady_clock::time_point lastMove_;
  struct Worker {
    clockid_t clock;
    int64_t markNs;
  };
  std::vector<Worker> workers_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_META_COLLECTOR_H

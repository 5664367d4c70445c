// The record by which the play-bin controller tells its owner what happened,
// and its delivery: every report reaches the owner's notifier on the task
// queue "PlaybinCtrl", in report order, one at a time.
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_MSG_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN_MSG_H

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "task_queue.h"

namespace MIVO {
namespace Media {

// Unscoped, so that the values compare with the record's int32 fields; use
// them qualified (PlayBinMsgType::Eos).
enum PlayBinMsgType : int32_t {
  Error = 0,           // code: result code; subType 1: extra std::string text
  SeekDone = 1,        // code: position, ms
  SpeedDone = 2,       // extra: double rate
  BitRateDone = 3,     // code: bandwidth, bit/s
  Eos = 4,             // code: 1 when looping
  StateChange = 5,     // code: PlayBinState
  PositionUpdate = 6,  // code: position, ms; extra: int32_t duration, ms; subType 1: periodic
  SubType = 7,         // subType: PlayBinMsgSubType
  AudioSink = 8,       // subType: PlayBinMsgAudioSubType
  AsyncDone = 10,
};

enum PlayBinMsgSubType : int32_t {
  StateNotify = 1,            // code: PlayBinState
  BufferingStart = 2,
  BufferingEnd = 3,
  VideoSizeChanged = 4,       // extra: std::pair<int32_t, int32_t> width, height
  BufferingPercent = 5,       // code: 0..100
  BufferingTime = 6,          // extra: std::pair<uint32_t, int64_t> multiqueue id, ns
  BufferingUsedMqNum = 7,     // extra: uint32_t
  VideoRenderingStart = 8,
  BitRateCollect = 9,         // extra: Format, buffer "bitrate" of uint32_t
  IsLiveStream = 12,
  SubtitleUpdate = 13,        // extra: Format
  AudioTrackChanged = 14,     // extra: Format "track_index", "track_is_select"
  SubtitleTrackChanged = 15,  // extra: Format "track_index" (or -1), "track_is_select"
  DefaultTrack = 16,          // extra: Format "track_index", "track_type"
  TrackDone = 17,
  AddSubDone = 18,
  OnError = 19,               // code: result code; extra: std::string
  TrackNumUpdate = 20,        // code: number of text tracks
  TrackInfoUpdate = 21,       // extra: std::vector<Format>
  DrmInfoUpdated = 22,        // extra: Format
  SetDecryptConfigDone = 23,
};

enum PlayBinMsgAudioSubType : int32_t {
  Interrupt = 0,        // extra: uint32_t event type << 16 | force << 8 | hint
  AudioFirstFrame = 1,  // extra: uint64_t
  DeviceChange = 2,     // extra: std::pair<void*, const int32_t> device, reason
};

enum PlayBinState : int32_t {
  PLAYBIN_STATE_IDLE = 1,
  PLAYBIN_STATE_INITIALIZED = 2,
  PLAYBIN_STATE_PREPARING = 3,
  PLAYBIN_STATE_PREPARED = 4,
  PLAYBIN_STATE_PLAYING = 5,
  PLAYBIN_STATE_PAUSED = 6,
  PLAYBIN_STATE_STOPPED = 7,
  PLAYBIN_STATE_PLAYBACK_COMPLETE = 8,
};

// Built by the sender with every field zero and `extra` empty, then filled.
struct PlayBinMessage {
  int32_t type = 0;
  int32_t subType = 0;
  int32_t code = 0;
  std::any extra;
};

using PlayBinMsgNotifier = std::function<void(const PlayBinMessage&)>;

// The delivery half of the play-bin controller, which embeds one. Reports
// come from command threads, streaming threads, the bus-message thread and
// the feeder's threads; none of them ever waits here.
class __attribute__((visibility("default"))) PlayBinMsgReporter {
 public:
  struct Hooks {
    // After the error flag is set, on the reporting thread: wakes the
    // owner's waiters. Must not take the owner's command lock.
    std::function<void()> onError;
    // The owner's end-of-stream step, on the reporting thread, after the
    // Eos message was queued.
    std::function<void()> onEos;
  };

  explicit PlayBinMsgReporter(const Hooks& hooks = {});
  // Stops the queue; undelivered messages are dropped.
  ~PlayBinMsgReporter();
  PlayBinMsgReporter(const PlayBinMsgReporter&) = delete;
  PlayBinMsgReporter& operator=(const PlayBinMsgReporter&) = delete;

  // Starts "PlaybinCtrl"; 0 on success.
  int32_t Start();
  // Waits for the message being delivered; later ones are dropped.
  void Stop();
  // An empty notifier stops further deliveries.
  void SetNotifier(const PlayBinMsgNotifier& notifier);
  // Queues `msg` for the notifier and returns MSERR_OK without waiting.
  // An Error sets the error flag first; an Eos runs the end-of-stream step
  // after queueing. Both take effect without a notifier too.
  int32_t ReportMessage(const PlayBinMessage& msg);

  bool ErrorHappened() const { return errorHappened_.load(); }
  void ClearError() { errorHappened_.store(false); }

  // The owner's waits: waits on `cond` under `lock` until `done()` or an
  // error was reported, re-checking every 100 ms since error reports wake
  // without the owner's lock. Returns done().
  template <typename Pred>
  bool WaitUnlessError(std::unique_lock<std::mutex>& lock, std::condition_variable& cond, Pred done) {
    while (!done() && !ErrorHappened()) {
      cond.wait_for(lock, std::chrono::milliseconds(100));
    }
    return done();
  }

 private:
  Hooks hooks_;
  std::mutex notifierMutex_;
  PlayBinMsgNotifier notifier_;
  std::atomic<bool> errorHappened_{false};
  TaskQueue msgQueue_;
};

}  // namespace Media
}  // namespace MIVO

#endif

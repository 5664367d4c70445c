// Takes one decoded frame at a given time out of the metadata play-bin: seeks
// the paused play-bin, catches the frame the application sink prerolls and
// has it converted.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_EXTRACTOR_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_EXTRACTOR_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "avmeta_frame_converter.h"
#include "i_playbin_ctrler.h"

namespace MIVO {
namespace Media {

// Query option -> play-bin seek mode; an option not in it seeks with mode 1.
const std::unordered_map<int32_t, int32_t>& FrameSeekModeTable();

// Watches the sink pads of the video decoders: the first buffer after each
// flush is the sync frame decoding restarted from. A demuxer snaps a
// key-unit seek to the sync points of every stream (an audio frame boundary
// just before a video key frame counts), so only this tells which video
// frame is a sync frame. Probes reach it through weak references.
class AVMetaSyncFrameWatch : public std::enable_shared_from_this<AVMetaSyncFrameWatch> {
 public:
  struct SyncFrame {
    // Stream times in nanoseconds: the sync frame, and the segment start
    // the decoder drops frames before.
    int64_t keyNs = -1;
    int64_t startNs = -1;
  };

  AVMetaSyncFrameWatch() = default;
  ~AVMetaSyncFrameWatch();
  AVMetaSyncFrameWatch(const AVMetaSyncFrameWatch&) = delete;
  AVMetaSyncFrameWatch& operator=(const AVMetaSyncFrameWatch&) = delete;

  void Watch(GstElement& decoder);
  bool Watching();
  // Forgets the last sync frame; call before a flushing seek.
  void Forget();
  // False until a buffer with a time came after the latest flush.
  bool Take(SyncFrame& frame);
  void RemoveProbes();

 private:
  static GstPadProbeReturn OnPadData(GstPad* pad, GstPadProbeInfo* info, gpointer userData);
  void OnData(GstPadProbeInfo& info);

  std::mutex mutex_;
  std::vector<std::pair<GstPad*, gulong>> probes_;
  GstSegment segment_ = {};
  bool haveSegment_ = false;
  bool flushed_ = false;
  bool seen_ = false;
  SyncFrame last_;
};

class AVMetaFrameExtractor {
 public:
  static constexpr int kWaitMs = 3000;

  AVMetaFrameExtractor();
  virtual ~AVMetaFrameExtractor();
  AVMetaFrameExtractor(const AVMetaFrameExtractor&) = delete;
  AVMetaFrameExtractor& operator=(const AVMetaFrameExtractor&) = delete;

  int32_t Init(const std::shared_ptr<IPlayBinCtrler>& playbin, GstElement& vidAppSink);
  std::shared_ptr<AVSharedMemory> ExtractFrame(int64_t timeUs, int32_t option, const OutputConfiguration& param);
  void NotifyPlayBinMsg(const PlayBinMessage& msg);
  // Video decoders of the play-bin, whose input shows the sync frames.
  void WatchVideoDecoder(GstElement& decoder);
  void Reset();

 private:
  int32_t SetupVideoSink();
  int32_t StartExtract(int32_t numFrames, int64_t timeUs, int32_t option, const OutputConfiguration& param);
  // REQUIRES: mutex_ held by lock. Seeks and waits for the seek's end and
  // its preroll frame, which stays in prerollFrames_; released while seeking.
  int32_t SeekAndWaitFrame(std::unique_lock<std::mutex>& lock, const std::shared_ptr<IPlayBinCtrler>& playbin,
                           int64_t timeUs, int32_t mode, AVMetaSyncFrameWatch::SyncFrame& sync);
  // REQUIRES: mutex_ held by lock. Leaves the sync frame the seek mode
  // (0, 1 or 2) asks for in prerollFrames_.
  int32_t SeekToSyncFrame(std::unique_lock<std::mutex>& lock, const std::shared_ptr<IPlayBinCtrler>& playbin,
                          int64_t timeUs, int32_t mode);
  std::vector<std::shared_ptr<AVSharedMemory>> ExtractInternel();
  void StopExtract();
  void ClearCache();
  static GstFlowReturn OnNewPrerollArrived(GstElement* sink, gpointer userData);

  std::shared_ptr<IPlayBinCtrler> playbin_;
  GstElement* vidAppSink_ = nullptr;
  std::deque<std::pair<GstBuffer*, GstCaps*>> prerollFrames_;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool seekDone_ = false;
  bool startExtracting_ = false;
  std::unique_ptr<AVMetaFrameConverter> frameConverter_;
  std::vector<gulong> signalIds_;
  std::shared_ptr<AVMetaSyncFrameWatch> syncWatch_ = std::make_shared<AVMetaSyncFrameWatch>();
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_EXTRACTOR_H

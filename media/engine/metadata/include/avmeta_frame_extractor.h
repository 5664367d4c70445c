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
  void Reset();

 private:
  int32_t SetupVideoSink();
  int32_t StartExtract(int32_t numFrames, int64_t timeUs, int32_t option, const OutputConfiguration& param);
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
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETA_FRAME_EXTRACTOR_H

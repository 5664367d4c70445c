// The metadata and thumbnail engine: plays one source in a play-bin only
// until every stream showed its first buffer, reads what the elements
// announced, and for a frame lets the data flow, seeks and converts.
#ifndef MIVO_MEDIA_ENGINE_METADATA_AVMETADATAHELPER_ENGINE_GST_IMPL_H
#define MIVO_MEDIA_ENGINE_METADATA_AVMETADATAHELPER_ENGINE_GST_IMPL_H

#include <gst/gst.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "avmeta_frame_extractor.h"
#include "avmeta_meta_collector.h"
#include "avmeta_sinkprovider.h"
#include "gst_appsrc_engine.h"
#include "i_avmetadatahelper_engine.h"
#include "i_playbin_ctrler.h"
#include "nocopyable.h"

namespace MIVO {
namespace Media {

// Frame request parameters accepted by FetchFrameAtTime.
bool CheckFrameFetchParam(int32_t option, const OutputConfiguration& param);

class AVMetadataHelperEngineGstImpl : public IAVMetadataHelperEngine, public NoCopyable {
 public:
  static constexpr int kPrepareWaitMs = 3000;

  AVMetadataHelperEngineGstImpl();
  ~AVMetadataHelperEngineGstImpl() override;

  int32_t SetSource(const std::string& uri, int32_t usage) override;
  int32_t SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc) override;
  std::string ResolveMetadata(int32_t key) override;
  std::unordered_map<int32_t, std::string> ResolveMetadata() override;
  std::shared_ptr<AVSharedMemory> FetchArtPicture() override;
  std::shared_ptr<AVSharedMemory> FetchFrameAtTime(int64_t timeUs, int32_t option,
                                                   const OutputConfiguration& param) override;

  static std::string GetStatusDescription(int32_t status);

 private:
  int32_t SetSourceInternel(const std::string& uri, int32_t usage);
  int32_t PrepareInternel(bool async);
  int32_t ExtractMetadata();
  int32_t FetchFrameInternel(int64_t timeUs, int32_t option, const OutputConfiguration& param,
                             std::vector<std::shared_ptr<AVSharedMemory>>& outFrames);
  void Reset();
  void OnNotifyMessage(const PlayBinMessage& msg);
  void OnNotifyElemSetup(GstElement& elem);
  void OnNotifyElemUnSetup(GstElement& elem);
  GValueArray* OnNotifyAutoPlugSort(GValueArray& factories);
  void AllowFrameDecoding();
  void ReleaseVideoDecoders();

  // Serialises the public operations; taken before mutex_, never by the
  // callbacks.
  std::mutex operationMutex_;
  std::shared_ptr<IPlayBinCtrler> playBinCtrler_;
  std::shared_ptr<AVMetaSinkProvider> sinkProvider_;
  std::unique_ptr<AVMetaFrameExtractor> frameExtractor_;
  std::shared_ptr<AVMetaMetaCollector> metaCollector_;
  std::unordered_map<int32_t, std::string> allMeta_;
  bool metaExtracted_ = false;
  int32_t usage_ = 1;
  std::mutex mutex_;
  std::condition_variable cond_;
  bool errHappened_ = false;
  int32_t status_ = PLAYBIN_STATE_IDLE;
  bool asyncDone_ = false;
  std::shared_ptr<GstAppsrcEngine> appsrcWrap_;
  // Decoders told to decode one frame only, each with a reference.
  std::vector<GstElement*> singleFrameDecoders_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ENGINE_METADATA_AVMETADATAHELPER_ENGINE_GST_IMPL_H

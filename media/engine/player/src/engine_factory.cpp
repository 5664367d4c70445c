// The entry of the engine library: CreateEngineFactory starts the media
// framework once and hands out the factory of every engine.
#include <memory>
#include <new>

#include "avcodec_engine_gst_impl.h"
#include "avcodeclist_engine_gst_impl.h"
#include "avmetadatahelper_engine_gst_impl.h"
#include "gst_loader.h"
#include "i_engine_factory.h"
#include "media_errors.h"
#include "media_log.h"
#include "nocopyable.h"
#include "player_engine_gst_impl.h"
#include "recorder_engine_gst_impl.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("GstEngineFactory");
}

namespace MIVO {
namespace Media {

class GstEngineFactory : public IEngineFactory, public NoCopyable {
 public:
  GstEngineFactory() = default;
  ~GstEngineFactory() override = default;

  int32_t Score(Scene scene, const int32_t& value, const std::string& uri) override
  {
    (void)scene;
    (void)value;
    (void)uri;
    return 1;
  }

  // The engines below are built by their own units; until one is part of
  // the library its slot answers null.
  std::unique_ptr<IPlayerEngine> CreatePlayerEngine(int32_t uid, int32_t pid, uint32_t tokenId) override
  {
    GstLoader::Instance().UpdateLogLevel();
    return std::make_unique<PlayerEngineGstImpl>(uid, pid, tokenId);
  }

  std::unique_ptr<IRecorderEngine> CreateRecorderEngine(int32_t appUid, int32_t appPid, uint32_t appTokenId,
                                                        uint64_t appFullTokenId) override
  {
    GstLoader::Instance().UpdateLogLevel();
    auto engine = std::make_unique<RecorderEngineGstImpl>(appUid, appPid, appTokenId, appFullTokenId);
    // An engine whose Init failed is destroyed here, never handed out.
    int32_t ret = engine->Init();
    if (ret != MSERR_OK) {
      MEDIA_LOGE("recorder engine Init failed, ret = %{public}d", ret);
      return nullptr;
    }
    return engine;
  }

  std::unique_ptr<IAVMetadataHelperEngine> CreateAVMetadataHelperEngine() override
  {
    GstLoader::Instance().UpdateLogLevel();
    return std::make_unique<AVMetadataHelperEngineGstImpl>();
  }

  std::unique_ptr<IAVCodecEngine> CreateAVCodecEngine() override
  {
    GstLoader::Instance().UpdateLogLevel();
    return std::make_unique<AVCodecEngineGstImpl>();
  }

  std::unique_ptr<IAVCodecListEngine> CreateAVCodecListEngine() override
  {
    GstLoader::Instance().UpdateLogLevel();
    return std::make_unique<AVCodecListEngineGstImpl>();
  }
};

}  // namespace Media
}  // namespace MIVO

extern "C" __attribute__((visibility("default"))) MIVO::Media::IEngineFactory* CreateEngineFactory()
{
  int32_t ret = MIVO::Media::GstLoader::Instance().SetUp();
  if (ret != MIVO::Media::MSERR_OK) {
    MEDIA_LOGE("Gst Engine setup failed, ret = %{public}d", ret);
    return nullptr;
  }
  return new (std::nothrow) MIVO::Media::GstEngineFactory();
}

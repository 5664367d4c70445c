// The factory an engine library hands the media service through its C entry
// CreateEngineFactory. The service owns the factory and every engine.
#ifndef MIVO_MEDIA_I_ENGINE_FACTORY_H
#define MIVO_MEDIA_I_ENGINE_FACTORY_H

#include <cstdint>
#include <memory>
#include <string>

#include "i_avcodec_engine.h"
#include "i_avcodeclist_engine.h"
#include "i_avmetadatahelper_engine.h"
#include "i_player_engine.h"
#include "i_recorder_engine.h"

namespace MIVO {
namespace Media {

class IEngineFactory {
 public:
  enum Scene : int32_t {
    SCENE_PLAYBACK = 0,
    SCENE_AVMETADATA = 1,
    SCENE_RECORDER = 2,
    SCENE_AVCODEC = 3,
    SCENE_AVCODECLIST = 4,
  };

  virtual ~IEngineFactory() = default;
  // How well the library fits the scene; the service takes the best.
  virtual int32_t Score(Scene scene, const int32_t& value, const std::string& uri) = 0;
  // Each create gives null on failure.
  virtual std::unique_ptr<IPlayerEngine> CreatePlayerEngine(int32_t uid, int32_t pid, uint32_t tokenId) = 0;
  virtual std::unique_ptr<IRecorderEngine> CreateRecorderEngine(int32_t appUid, int32_t appPid, uint32_t appTokenId,
                                                                uint64_t appFullTokenId) = 0;
  virtual std::unique_ptr<IAVMetadataHelperEngine> CreateAVMetadataHelperEngine() = 0;
  virtual std::unique_ptr<IAVCodecEngine> CreateAVCodecEngine() = 0;
  virtual std::unique_ptr<IAVCodecListEngine> CreateAVCodecListEngine() = 0;
};

}  // namespace Media
}  // namespace MIVO

// The entry an engine library exports; the service deletes the result.
extern "C" MIVO::Media::IEngineFactory* CreateEngineFactory();
using CreateEngineFactoryFunc = MIVO::Media::IEngineFactory* (*)();

#endif  // MIVO_MEDIA_I_ENGINE_FACTORY_H

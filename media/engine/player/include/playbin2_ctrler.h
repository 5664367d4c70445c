// The only concrete play-bin controller: its element is a "playbin".
#ifndef MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN2_CTRLER_H
#define MIVO_MEDIA_ENGINE_PLAYER_PLAYBIN2_CTRLER_H

#include "playbin_ctrler_base.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) PlayBin2Ctrler : public PlayBinCtrlerBase {
 public:
  explicit PlayBin2Ctrler(const PlayBinCreateParam& createParam);
  ~PlayBin2Ctrler() override;

 protected:
  int32_t OnInit() override;
};

}  // namespace Media
}  // namespace MIVO

#endif

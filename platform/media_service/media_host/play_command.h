// media_host play: a player engine on a consumer surface whose consumer
// releases each frame at once.
#ifndef MIVO_MEDIA_HOST_PLAY_COMMAND_H
#define MIVO_MEDIA_HOST_PLAY_COMMAND_H

#include "i_engine_factory.h"

namespace MIVO {
namespace Media {

// args: [--seek=MS] [--speed=MODE] [--subtitle=FILE] [--md5] [--fail-hw-decoder] URL.
// Exit 0 at playback complete, 1 on an error report or a wait that timed
// out, 2 on bad arguments.
int RunPlay(CreateEngineFactoryFunc create, int argc, char** argv);

}  // namespace Media
}  // namespace MIVO

#endif

// media_host codec: a codec engine fed from a file and drained to a file.
#ifndef MIVO_MEDIA_HOST_CODEC_COMMAND_H
#define MIVO_MEDIA_HOST_CODEC_COMMAND_H

#include "i_engine_factory.h"

namespace MIVO {
namespace Media {

// args: decode|encode (--mime MIME | --name CODEC) [--in FILE] [--out FILE]
//   [--width W --height H --pixel-format P --frame-rate F]
//   [--rate R --channels C --sample-format S] [--bitrate B] [--md5]
//   [--surface-out [--render-every K]] [--surface-in --frames N]
// Prints "format width=.. height=.. sample_rate=.. channel_count=.." at each
// format change, "frame N md5=HEX" per output buffer with --md5, and a last
// line "done frames=N bytes=B eos_index=I". Exit 0 at end of stream, 1 on an
// engine failure, error report or a wait of 10 s, 2 on bad arguments.
int RunCodec(CreateEngineFactoryFunc create, int argc, char** argv);

}  // namespace Media
}  // namespace MIVO

#endif

// media_host meta: a metadata engine on one file.
#ifndef MIVO_MEDIA_HOST_METADATA_COMMAND_H
#define MIVO_MEDIA_HOST_METADATA_COMMAND_H

#include "i_engine_factory.h"

namespace MIVO {
namespace Media {

// args: [--cover=OUT] [--frame=TIME_US [--option=N] [--width=W] [--height=H]
//   [--format=F] --out=OUT] FILE
// Prints every key of ResolveMetadata() as "ID NAME=VALUE", ascending ids;
// --cover writes the art picture; --frame writes the whole output frame
// (header and pixels) and prints "frame width=W height=H stride=S
// bytesPerPixel=B size=N". Exit 0 on success, 1 when the engine fails, 2 on
// bad arguments.
int RunMetadata(CreateEngineFactoryFunc create, int argc, char** argv);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_HOST_METADATA_COMMAND_H

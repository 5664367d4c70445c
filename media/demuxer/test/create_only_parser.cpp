// A parser library that lacks "DestroyHevcParser": the manager must refuse it.
#include "hevc_parser.h"

extern "C" __attribute__((visibility("default"))) MIVO::MediaAVCodec::HevcParser* CreateHevcParser()
{
    return nullptr;
}

/*
 * Turns a renderer type into its name with a switch that has no default, so an integer cast to an
 * unlisted value reaches the final return.
 */
#include "media/base/renderer.h"

namespace media {

std::string GetRendererName(RendererType type)
{
    switch (type) {
        case RendererType::kRendererImpl: return "RendererImpl";
        case RendererType::kNativeRenderer: return "NativeRenderer";
        case RendererType::kMivoMediaPlayer: return "MIVOMediaPlayerRenderer";
    }
    return std::string();
}

}  // namespace media

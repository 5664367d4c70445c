#include "port/content/renderer/media/renderer_web_native_delegate.h"

namespace content {

int32_t RendererWebNativeDelegate::AddObserver(blink::WebNativeBridge* bridge)
{
    int32_t id = next_id_++;
    observers_[id] = bridge;
    return id;
}

}  // namespace content

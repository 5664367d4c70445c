// One render frame's register of native bridges: each bridge gets the next
// id (from 1, never reused), sent to the browser with BindObserver.
#ifndef MIVO_PORT_CONTENT_RENDERER_MEDIA_RENDERER_WEB_NATIVE_DELEGATE_H
#define MIVO_PORT_CONTENT_RENDERER_MEDIA_RENDERER_WEB_NATIVE_DELEGATE_H

#include <cstdint>
#include <map>

#include "port/third_party/blink/public/platform/web_native_bridge.h"

namespace content {

class RendererWebNativeDelegate : public blink::WebNativeDelegate {
public:
    RendererWebNativeDelegate() = default;
    RendererWebNativeDelegate(const RendererWebNativeDelegate&) = delete;
    RendererWebNativeDelegate& operator=(const RendererWebNativeDelegate&) = delete;

    int32_t AddObserver(blink::WebNativeBridge* bridge) override;
    void RemoveObserver(int32_t id) override { observers_.erase(id); }
    size_t observer_count() const { return observers_.size(); }

private:
    std::map<int32_t, blink::WebNativeBridge*> observers_;
    int32_t next_id_ = 1;
};

}  // namespace content

#endif

// The renderer-side native bridge of one <native> element and the client
// interface the element gives it. The bridge obtains the native texture,
// reports its native embed id through OnCreateNativeSurface and, when it
// is destroyed, calls OnNativeEmbedDestroyed. Main thread.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_PLATFORM_WEB_NATIVE_BRIDGE_H
#define MIVO_PORT_THIRD_PARTY_BLINK_PUBLIC_PLATFORM_WEB_NATIVE_BRIDGE_H

#include <cstdint>
#include <memory>
#include <string>

#include "gpu/command_buffer/common/mailbox.h"
#include "ui/gfx/geometry/rect.h"

namespace blink {

// One frame the host drew: the GPU side's shared image over the external
// texture the native image is bound to.
struct WebNativeVideoFrame {
    static constexpr uint32_t kTextureExternalOES = 36197;  // GL_TEXTURE_EXTERNAL_OES
    gpu::Mailbox mailbox;
    uint32_t texture_target = kTextureExternalOES;
    gfx::Size coded_size;
    gfx::Rect visible_rect;
    gfx::Size natural_size;  // the visible rectangle's size
    bool copy_required = true;
};

// The compositor layer a bridge shows its frames in. Main thread.
class WebNativeLayer {
public:
    void SetFrame(const WebNativeVideoFrame& frame)
    {
        frame_ = frame;
        has_frame_ = true;
    }
    bool has_frame() const { return has_frame_; }
    const WebNativeVideoFrame& frame() const { return frame_; }
    void SetNeedsDisplay() { ++display_requests_; }
    int display_requests() const { return display_requests_; }
    bool contents_opaque() const { return false; }

private:
    WebNativeVideoFrame frame_;
    bool has_frame_ = false;
    int display_requests_ = 0;
};

// What the sixth client operation returns: always empty.
struct WebNativeEmbedRecord {
    int32_t native_embed_id = 0;
    std::string embed_element_id;
    std::string native_type;
    std::string native_source;
    gfx::Size native_size;
};

class WebNativeBridgeClient {
public:
    virtual ~WebNativeBridgeClient() = default;
    virtual void Repaint() = 0;
    virtual void SizeChanged(const gfx::Size& size) = 0;
    virtual void SetCcLayer(std::shared_ptr<WebNativeLayer> layer) = 0;
    virtual void OnCreateNativeSurface(int32_t native_embed_id) = 0;
    virtual void OnNativeEmbedDestroyed() = 0;
    virtual WebNativeEmbedRecord GetNativeEmbedRecord() = 0;
};

class WebNativeBridge {
public:
    virtual ~WebNativeBridge() = default;
    virtual void StartPipeline() = 0;
    virtual void SetNativeSize(const gfx::Size& size) = 0;
    // Sent to the browser with BindObserver.
    virtual int32_t BridgeId() const = 0;
    virtual gfx::Size NativeSize() const = 0;
};

// The frame's register of bridges: it gives each its bridge id.
class WebNativeDelegate {
public:
    virtual ~WebNativeDelegate() = default;
    // Ids from 1, never reused.
    virtual int32_t AddObserver(WebNativeBridge* bridge) = 0;
    virtual void RemoveObserver(int32_t id) = 0;
};

}  // namespace blink

#endif

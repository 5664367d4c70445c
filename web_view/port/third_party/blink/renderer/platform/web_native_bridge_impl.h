// The native bridge of one <native> element, in the shape of the kit's
// media player: a pipeline on the media thread whose native renderer (made
// through the renderer-factory selector, type 12) takes the element's
// native texture from the GPU channel, a compositor on its own runner that
// paints each frame the host draws, and the element's layer, which shows
// the compositor's frames. It takes a bridge id from the frame's delegate,
// reports the texture's native embed id to the element, passes the
// element's size on to the texture, and on destruction tells the element.
// Main thread; the pipeline's and compositor's callbacks come back here
// through weak references.
#ifndef MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_PLATFORM_WEB_NATIVE_BRIDGE_IMPL_H
#define MIVO_PORT_THIRD_PARTY_BLINK_RENDERER_PLATFORM_WEB_NATIVE_BRIDGE_IMPL_H

#include <cstdint>
#include <memory>

#include "base/task.h"
#include "media/base/renderer_factory.h"
#include "media/base/video_frame.h"
#include "port/media/base/native_pipeline_impl.h"
#include "port/third_party/blink/public/platform/web_native_bridge.h"

namespace blink {

class WebNativeBridgeImpl : public WebNativeBridge, public media::NativePipelineClient {
public:
    // client, delegate: not owned, outlive the bridge. compositor: its
    // compositor is made and used on its runner. selector: holds the
    // native renderer's factory.
    WebNativeBridgeImpl(WebNativeBridgeClient* client, WebNativeDelegate* delegate,
                        std::shared_ptr<base::TaskRunner> main_task_runner,
                        std::shared_ptr<base::TaskRunner> media_task_runner,
                        std::shared_ptr<media::NativeCompositorSlot> compositor,
                        std::unique_ptr<media::RendererFactorySelector> selector);
    ~WebNativeBridgeImpl() override;
    WebNativeBridgeImpl(const WebNativeBridgeImpl&) = delete;
    WebNativeBridgeImpl& operator=(const WebNativeBridgeImpl&) = delete;

    void StartPipeline() override;
    // Reaches the texture once its surface exists; the same size twice
    // reaches it once.
    void SetNativeSize(const gfx::Size& size) override;
    int32_t BridgeId() const override { return bridge_id_; }
    gfx::Size NativeSize() const override { return native_size_; }
    // The pipeline's metadata report: the element's layer.
    void OnMetadata() override;
    // The element's layer, from the pipeline's metadata report.
    const std::shared_ptr<WebNativeLayer>& layer() const { return layer_; }
    const media::NativePipelineImpl& pipeline() const { return *pipeline_; }

private:
    void OnSurfaceCreated(media::SizeCallback size_callback, int32_t native_embed_id);
    void OnNewFrame(std::shared_ptr<media::VideoFrame> frame);

    std::shared_ptr<base::TaskRunner> main_task_runner_;
    std::shared_ptr<base::TaskRunner> media_task_runner_;
    std::unique_ptr<media::NativePipelineImpl> pipeline_;
    bool started_ = false;
    media::SizeCallback size_callback_;
    WebNativeBridgeClient* client_;
    WebNativeDelegate* delegate_;
    int32_t bridge_id_;
    std::shared_ptr<media::NativeCompositorSlot> compositor_;
    std::unique_ptr<media::RendererFactorySelector> selector_;
    std::shared_ptr<WebNativeLayer> layer_;
    // The frame the layer shows: it holds the frame's shared image.
    std::shared_ptr<media::VideoFrame> shown_frame_;
    gfx::Size native_size_;
    // Main thread: false once the bridge is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace blink

#endif

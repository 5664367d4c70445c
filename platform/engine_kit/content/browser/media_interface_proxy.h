// The browser's end of a frame's media.mojom.InterfaceFactory: builds the
// renderers the renderer process asks for and keeps each, behind its
// message renderer service, until the renderer process lets it go.
#ifndef ENGINE_KIT_CONTENT_BROWSER_MEDIA_INTERFACE_PROXY_H
#define ENGINE_KIT_CONTENT_BROWSER_MEDIA_INTERFACE_PROXY_H

#include <functional>
#include <map>
#include <memory>

#include "base/scoped_fd.h"
#include "media/base/renderer.h"
#include "media/mojo/mojo_renderer_service.h"
#include "media/mojo/renderer_mojom.h"

namespace content {

class MediaInterfaceProxy : public media::mojom::InterfaceFactory {
public:
    // Builds a platform-player renderer bound to its two extension pipe
    // ends; null when it cannot.
    using MediaPlayerRendererCreator = std::function<std::unique_ptr<media::Renderer>(
        base::ScopedFD extension_receiver, base::ScopedFD client_extension_remote)>;

    explicit MediaInterfaceProxy(MediaPlayerRendererCreator creator) : creator_(std::move(creator)) {}
    ~MediaInterfaceProxy() override;
    MediaInterfaceProxy(const MediaInterfaceProxy&) = delete;
    MediaInterfaceProxy& operator=(const MediaInterfaceProxy&) = delete;

    bool Bind(base::ScopedFD pipe) { return media::mojom::BindInterfaceFactory(&receiver_, std::move(pipe), this); }
    mojo::Receiver& receiver() { return receiver_; }

    // A renderer whose pipe closed is destroyed in a task of its own, after
    // this is told (still alive).
    void set_renderer_gone_handler(std::function<void(media::Renderer*)> handler)
    {
        renderer_gone_ = std::move(handler);
    }
    size_t renderer_count() const { return services_.size(); }

    // media::mojom::InterfaceFactory. Without a renderer the pipes close,
    // so the renderer process's Initialize fails.
    void CreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                   base::ScopedFD extension) override;

private:
    void OnServiceGone(int id);

    MediaPlayerRendererCreator creator_;
    mojo::Receiver receiver_;
    std::map<int, std::unique_ptr<media::MojoRendererService>> services_;
    int next_id_ = 1;
    std::function<void(media::Renderer*)> renderer_gone_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace content

#endif

/*
 * Makes a renderer through the creator, wraps it in a service bound to the given pipe and files
 * that service under a fresh id, which the pipe's closing later uses to report and destroy it.
 */
#include "content/browser/media_interface_proxy.h"

#include <utility>

#include "base/logging.h"
#include "base/task.h"

namespace content {

MediaInterfaceProxy::~MediaInterfaceProxy() { *alive_ = false; }

void MediaInterfaceProxy::CreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                                    base::ScopedFD extension)
{
    std::unique_ptr<media::Renderer> made =
        creator_ ? creator_(std::move(extension), std::move(client_extension)) : nullptr;
    // A missing creator and one that returns null end the same way.
    if (!made) {
        LOG(ERROR) << "MediaInterfaceProxy: no media player renderer could be made";
        return;
    }
    auto service = std::make_unique<media::MojoRendererService>(std::move(made));
    int id = next_id_++;
    std::weak_ptr<bool> alive = alive_;
    // Destroyed outside the pipe's own handler.
    bool bound = service->Bind(std::move(renderer), [this, alive, id] {
        // The weak pointer is checked when the task runs, so a proxy destroyed in the meantime is
        // not touched.
        base::GetCurrentTaskRunner()->PostTask([this, alive, id] {
            if (alive.lock()) OnServiceGone(id);
        });
    });
    if (!bound) {
        LOG(ERROR) << "MediaInterfaceProxy: the renderer's pipe cannot be watched";
        return;
    }
    // Only bound services are filed; one that failed to bind dies with the local pointer.
    services_[id] = std::move(service);
}

void MediaInterfaceProxy::OnServiceGone(int id)
{
    auto it = services_.find(id);
    if (it == services_.end()) return;
    if (renderer_gone_) renderer_gone_(it->second->renderer());
    services_.erase(it);
}

}  // namespace content

/*
 * Creates native textures over the GPU channel and carries their frame notices to callbacks on a
 * chosen runner. CreateProxy makes the texture with a blocking call and returns a proxy owning a
 * host; BindToTaskRunner then opens the pipes, after which calls pass from the host's OnClientCall
 * to the proxy and on to the callbacks. Release ends this: deleting the proxy deletes the host,
 * which queues the texture's destruction on the channel's thread. The proxy's lock guards its
 * callbacks and runner, because Release may come from another thread.
 */
#include "port/content/renderer/media/mivo/native_texture_factory.h"

#include <atomic>
#include <string>

#include "base/logging.h"
#include "gpu/ipc/common/stream_texture_mojom.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"

namespace content {

int32_t GenerateRouteId()
{
    // Ids start at 1, which leaves 0 free for route_id() to mean that there is no host.
    static std::atomic<int32_t> next {1};
    return next.fetch_add(1);
}

NativeTextureProxy::NativeTextureProxy(std::unique_ptr<NativeTextureHost> host,
                                       DestroyedNoticeCallback destroyed_notice)
    : host_(std::move(host)), destroyed_notice_(std::move(destroyed_notice))
{
}

// Member order alone would destroy host_ last, after lock_ and destroyed_notice_, and the host's
// destructor calls OnDestroyedNotice, which uses both.
NativeTextureProxy::~NativeTextureProxy()
{
    // The host tells its listener as it goes: before the lock goes.
    host_.reset();
}

int32_t NativeTextureProxy::route_id() const
{
    return host_ ? host_->route_id() : 0;
}

void NativeTextureProxy::BindToTaskRunner(FrameReceivedCallback frame_received, FrameInfoCallback frame_info,
                                          std::shared_ptr<base::TaskRunner> runner)
{
    {
        // Stored before the pipes are bound, so the first frame finds its callbacks and Release
        // finds the runner to delete on.
        std::lock_guard<std::mutex> lock(lock_);
        frame_received_ = std::move(frame_received);
        frame_info_ = std::move(frame_info);
        runner_ = runner;
    }
    auto bind = [this] { host_->BindToCurrentThread(this); };
    if (runner->RunsTasksInCurrentSequence()) {
        bind();
    } else {
        // "BindToTaskRunner": Release deletes the proxy on this runner,
        // after this task.
        runner->PostTask(bind);
    }
}

void NativeTextureProxy::UpdateRotatedVisibleSize(const gfx::Size& size)
{
    std::shared_ptr<base::TaskRunner> runner;
    {
        std::lock_guard<std::mutex> lock(lock_);
        runner = runner_;
    }
    // A size given before BindToTaskRunner is dropped, not remembered.
    if (!runner) return;
    if (runner->RunsTasksInCurrentSequence()) {
        host_->UpdateRotatedVisibleSize(size);
    } else {
        runner->PostTask([this, size] { host_->UpdateRotatedVisibleSize(size); });  // "UpdateRotatedVisibleSize"
    }
}

void NativeTextureProxy::OnFrameAvailable()
{
    // The callback runs under the lock, so Release waits for a running one and none starts after
    // it has cleared them. A callback must not call Release, BindToTaskRunner or
    // UpdateRotatedVisibleSize on this proxy: the mutex is not recursive.
    std::lock_guard<std::mutex> lock(lock_);
    if (frame_received_) frame_received_();
}

void NativeTextureProxy::OnFrameWithInfoAvailable(const gpu::Mailbox& mailbox, const gfx::Size& coded_size,
                                                  const gfx::Rect& visible_rect)
{
    std::lock_guard<std::mutex> lock(lock_);
    // The frame's details go first, so they are known when the frame itself is announced.
    if (frame_info_) frame_info_(mailbox, coded_size, visible_rect);
    if (frame_received_) frame_received_();
}

void NativeTextureProxy::OnDestroyedNotice()
{
    DestroyedNoticeCallback notice;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Taken out under the lock and run outside it. Release calls this, and the host's
        // destructor calls it again; the second call finds nothing left to run.
        notice = std::move(destroyed_notice_);
        destroyed_notice_ = nullptr;
    }
    if (notice) notice(0);
}

void NativeTextureProxy::Release()
{
    std::shared_ptr<base::TaskRunner> runner;
    {
        std::lock_guard<std::mutex> lock(lock_);
        frame_received_ = nullptr;
        frame_info_ = nullptr;
        runner = runner_;
    }
    // Runs on the caller's thread, before any posted deletion.
    OnDestroyedNotice();
    // Deletion is posted behind the bind and size tasks that hold a raw this. If the runner
    // refuses the task, the proxy is deleted here.
    if (!runner || runner->RunsTasksInCurrentSequence() || !runner->PostTask([this] { delete this; })) {  // "Release"
        delete this;
    }
}

std::shared_ptr<NativeTextureFactory> NativeTextureFactory::Create(mojo::Remote* channel)
{
    // The calling thread's runner is remembered as the channel's, and OnChannelThread posts to it.
    std::shared_ptr<base::TaskRunner> runner = base::GetCurrentTaskRunner();
    if (!channel || !channel->is_bound() || !runner) return nullptr;
    return std::shared_ptr<NativeTextureFactory>(new NativeTextureFactory(channel, std::move(runner)));
}

NativeTextureProxy* NativeTextureFactory::CreateProxy(TextureCreatedCallback texture_created,
                                                      NativeTextureProxy::DestroyedNoticeCallback destroyed_notice)
{
    if (!channel_->is_bound()) return nullptr;
    base::ScopedFD texture_end, receiver_end;
    if (!mojo::CreateMessagePipe(&texture_end, &receiver_end)) return nullptr;
    int32_t route_id = GenerateRouteId();
    // receiver_end travels with the request, while texture_end stays here for the host to bind
    // later.
    mojo::Message create = gpu::mojom::EncodeCreateNativeTexture(route_id, std::move(receiver_end));
    mojo::Message reply;
    if (!channel_->SyncCall(create.name, std::move(create.payload), std::move(create.handles), &reply)) return nullptr;
    int32_t native_embed_id = -1;
    std::string error;
    if (!gpu::mojom::DecodeCreateNativeTextureReply(reply, &native_embed_id, &error)) {
        LOG(ERROR) << "[NativeEmbed] " << error;
        return nullptr;
    }
    if (native_embed_id == -1) return nullptr;
    LOG(INFO) << "[NativeEmbed] Running create_texture_cb callback.";
    // Runs before the proxy exists, so the callback cannot use it yet.
    if (texture_created) texture_created(native_embed_id);
    auto host = std::make_unique<NativeTextureHost>(route_id, shared_from_this(), std::move(texture_end));
    // A raw pointer, because the destructor is private: the caller has to end it with Release.
    return new NativeTextureProxy(std::move(host), std::move(destroyed_notice));
}

void NativeTextureFactory::OnChannelThread(std::function<void(gpu::ClientSharedImageInterface*)> task)
{
    // Keeps the factory alive until a posted task has run, even if the host that asked held the
    // last reference.
    std::shared_ptr<NativeTextureFactory> self = shared_from_this();
    auto run = [self, task] {
        // Created and used on the channel's thread alone, so it needs no lock.
        if (!self->shared_images_) self->shared_images_ = std::make_unique<gpu::ClientSharedImageInterface>(self->channel_);
        task(self->shared_images_.get());
    };
    if (channel_runner_->RunsTasksInCurrentSequence()) {
        run();
    } else {
        channel_runner_->PostTask(run);
    }
}

NativeTextureHost::NativeTextureHost(int32_t route_id, std::shared_ptr<NativeTextureFactory> channel,
                                     base::ScopedFD stream_texture)
    : route_id_(route_id), channel_(std::move(channel)), pending_stream_texture_(std::move(stream_texture))
{
}

NativeTextureHost::~NativeTextureHost()
{
    // The receiver's handler captures this, so the pipes close before the rest is taken down.
    client_receiver_.Reset();
    stream_texture_.Reset();
    if (!channel_) return;
    if (listener_) listener_->OnDestroyedNotice();
    // Copied because the host may be gone when the posted task runs.
    int32_t route_id = route_id_;
    channel_->OnChannelThread([route_id](gpu::ClientSharedImageInterface* channel) {
        channel->EnqueueDeferredRequest(gpu::mojom::DeferredRequest::DestroyNativeTexture(route_id));
        channel->Flush();
    });
}

void NativeTextureHost::BindToCurrentThread(NativeTextureProxy* listener)
{
    listener_ = listener;
    if (!stream_texture_.Bind(std::move(pending_stream_texture_))) return;
    base::ScopedFD client_end, client_receiver;
    if (!mojo::CreateMessagePipe(&client_end, &client_receiver)) return;
    // The receiver is bound before StartListening is sent, so the GPU side's first call already
    // has a handler.
    if (!client_receiver_.Bind(std::move(client_receiver), [this](mojo::Message message, mojo::Responder) {
            OnClientCall(std::move(message));
        })) {
        return;
    }
    mojo::Message listen = gpu::mojom::EncodeStartListening(std::move(client_end));
    stream_texture_.Send(listen.name, std::move(listen.payload), std::move(listen.handles));
}

void NativeTextureHost::UpdateRotatedVisibleSize(const gfx::Size& size)
{
    if (!stream_texture_.is_bound()) return;
    mojo::Message update = gpu::mojom::EncodeUpdateRotatedVisibleSize(size);
    stream_texture_.Send(update.name, std::move(update.payload));
}

void NativeTextureHost::OnClientCall(mojo::Message message)
{
    gpu::mojom::StreamTextureCall call;
    std::string error;
    if (!gpu::mojom::DecodeStreamTextureClientCall(&message, &call, &error)) {
        // A call that does not decode is reported on the pipe and never reaches the listener.
        client_receiver_.ReportBadMessage(error);
        return;
    }
    if (!listener_) return;
    if (call.ordinal == gpu::mojom::kOnFrameWithInfoAvailable) {
        listener_->OnFrameWithInfoAvailable(call.mailbox, call.size, call.visible_rect);
    } else {
        // Any other call that decodes counts as a plain frame notice without details.
        listener_->OnFrameAvailable();
    }
}

}  // namespace content

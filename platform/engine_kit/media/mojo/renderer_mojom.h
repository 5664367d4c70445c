// The kit's media renderer across processes: media.mojom.Renderer (calls
// from the renderer process to a renderer in the browser),
// media.mojom.RendererClient (its reports back) and
// media.mojom.InterfaceFactory (how the renderer process asks for one).
// Wire form in FORMAT.md beside this file.
#ifndef ENGINE_KIT_MEDIA_MOJO_RENDERER_MOJOM_H
#define ENGINE_KIT_MEDIA_MOJO_RENDERER_MOJOM_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/scoped_fd.h"
#include "base/time.h"
#include "mojo/bindings.h"
#include "mojo/message.h"

namespace media {
namespace mojom {

constexpr char kRendererName[] = "media.mojom.Renderer";
constexpr char kRendererClientName[] = "media.mojom.RendererClient";
constexpr char kInterfaceFactoryName[] = "media.mojom.InterfaceFactory";

struct MediaUrlParams {
    std::string media_url;
    bool is_hls = false;
};

class Renderer {
public:
    enum Ordinal : uint32_t {
        kInitialize = 0,
        kFlush = 1,
        kStartPlayingFrom = 2,
        kSetPlaybackRate = 3,
        kSetVolume = 4,
    };
    using InitializeCallback = std::function<void(int32_t status)>;
    virtual ~Renderer() = default;
    // client: the pipe end on which this renderer's reports go back. A
    // renderer of a URL source gets its parameters, one of streams none.
    virtual void Initialize(base::ScopedFD client, std::optional<MediaUrlParams> url_params,
                            InitializeCallback callback) = 0;
    virtual void Flush(std::function<void()> callback) = 0;
    virtual void StartPlayingFrom(base::TimeDelta time) = 0;
    virtual void SetPlaybackRate(double rate) = 0;
    virtual void SetVolume(float volume) = 0;
};

class RendererClient {
public:
    enum Ordinal : uint32_t {
        kOnTimeUpdate = 0,
        kOnBufferingStateChange = 1,
        kOnError = 2,
        kOnEnded = 3,
        kOnVideoNaturalSizeChange = 4,
    };
    virtual ~RendererClient() = default;
    // The media time at capture_time (monotonic clock, shared by the
    // processes of one machine); it does not pass max_time before the
    // next update.
    virtual void OnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time) = 0;
    virtual void OnBufferingStateChange(int32_t state, int32_t reason) = 0;
    virtual void OnError(int32_t status) = 0;
    virtual void OnEnded() = 0;
    virtual void OnVideoNaturalSizeChange(int32_t width, int32_t height) = 0;
};

class InterfaceFactory {
public:
    enum Ordinal : uint32_t { kCreateMediaPlayerRenderer = 0 };
    virtual ~InterfaceFactory() = default;
    // A renderer of the platform player: renderer is the receiving end of
    // media.mojom.Renderer; the two others are the platform-player
    // renderer's extension pipes (its client-extension remote and its
    // extension receiver).
    virtual void CreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                           base::ScopedFD extension) = 0;
};

// Decode one message and make the call on impl. A malformed call (unknown
// ordinal, wrong size, bad or missing handle, wrong flags, a rate or
// volume that is not a finite number, a buffering state other than 0 or
// 1) makes no call and returns false with the validation error. responder
// answers the calls that expect a reply.
bool DispatchRenderer(mojo::Message* message, mojo::Responder responder, Renderer* impl, std::string* error);
bool DispatchRendererClient(mojo::Message* message, RendererClient* impl, std::string* error);
bool DispatchInterfaceFactory(mojo::Message* message, InterfaceFactory* impl, std::string* error);

// Receiving ends: each decoded call is made on impl (not owned, outlives
// the receiver); a malformed call is reported as a bad message and closes
// the pipe.
bool BindRenderer(mojo::Receiver* receiver, base::ScopedFD pipe, Renderer* impl);
bool BindRendererClient(mojo::Receiver* receiver, base::ScopedFD pipe, RendererClient* impl);
bool BindInterfaceFactory(mojo::Receiver* receiver, base::ScopedFD pipe, InterfaceFactory* impl);

// Calling ends. A call on an unbound or broken pipe is dropped; a reply
// callback then never runs (the owner learns of the loss through the
// remote's disconnect handler).
class RendererRemote : public Renderer {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void Initialize(base::ScopedFD client, std::optional<MediaUrlParams> url_params,
                    InitializeCallback callback) override;
    void Flush(std::function<void()> callback) override;
    void StartPlayingFrom(base::TimeDelta time) override;
    void SetPlaybackRate(double rate) override;
    void SetVolume(float volume) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

class RendererClientRemote : public RendererClient {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void OnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time) override;
    void OnBufferingStateChange(int32_t state, int32_t reason) override;
    void OnError(int32_t status) override;
    void OnEnded() override;
    void OnVideoNaturalSizeChange(int32_t width, int32_t height) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

class InterfaceFactoryRemote : public InterfaceFactory {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void CreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                   base::ScopedFD extension) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

// The calls as messages, for golden-bytes tests and fuzzers.
mojo::Message EncodeRendererInitialize(base::ScopedFD client, const std::optional<MediaUrlParams>& url_params);
mojo::Message EncodeStartPlayingFrom(base::TimeDelta time);
mojo::Message EncodeSetPlaybackRate(double rate);
mojo::Message EncodeSetVolume(float volume);
mojo::Message EncodeOnTimeUpdate(base::TimeDelta time, base::TimeDelta max_time, base::TimeDelta capture_time);
mojo::Message EncodeOnBufferingStateChange(int32_t state, int32_t reason);
mojo::Message EncodeOnError(int32_t status);
mojo::Message EncodeOnEnded();
mojo::Message EncodeOnVideoNaturalSizeChange(int32_t width, int32_t height);
mojo::Message EncodeCreateMediaPlayerRenderer(base::ScopedFD client_extension, base::ScopedFD renderer,
                                              base::ScopedFD extension);

}  // namespace mojom
}  // namespace media

#endif

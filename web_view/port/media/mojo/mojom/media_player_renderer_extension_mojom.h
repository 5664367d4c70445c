// The two interfaces between a platform-player renderer in the browser
// process and its client in the renderer process. Methods carry their
// ordinals on the kit's message layer; their wire form is in FORMAT.md
// beside this file.
#ifndef MIVO_PEXA_PORT_MEDIA_MOJO_MOJOM_MEDIA_PLAYER_RENDERER_EXTENSION_MOJOM_H
#define MIVO_PEXA_PORT_MEDIA_MOJO_MOJOM_MEDIA_PLAYER_RENDERER_EXTENSION_MOJOM_H

#include <cstdint>
#include <string>

#include "base/scoped_fd.h"
#include "base/time.h"
#include "mojo/bindings.h"
#include "mojo/message.h"

namespace media {
namespace mojom {

constexpr char kMediaPlayerRendererExtensionName[] = "media.mojom.MediaPlayerRendererExtension";
constexpr char kMediaPlayerRendererClientExtensionName[] = "media.mojom.MediaPlayerRendererClientExtension";
constexpr uint32_t kMediaPlayerBufferInfoSize = 40;

// One decoded frame in a shared buffer. 40 bytes on the wire, version 0;
// the handle (at +36) is a duplicate of the buffer's descriptor that the
// message owns, fd is the browser-side number that names it in FinishPaint.
struct MediaPlayerBufferInfo {
    uint32_t size = 0;
    int32_t fd = -1;
    int32_t coded_width = 0;
    int32_t coded_height = 0;
    int32_t visible_width = 0;
    int32_t visible_height = 0;
    int32_t format = 0;
    base::ScopedFD handle;
};

// Renderer process to browser.
class MediaPlayerRendererExtension {
public:
    enum Ordinal : uint32_t { kSurfaceRequest = 0, kFinishPaint = 1 };
    virtual ~MediaPlayerRendererExtension() = default;
    virtual void FinishPaint(int32_t fd) = 0;
};

// Browser to renderer process; no method has a reply.
class MediaPlayerRendererClientExtension {
public:
    enum Ordinal : uint32_t { kOnVideoSizeChange = 0, kOnDurationChange = 1, kOnFrameUpdate = 2 };
    virtual ~MediaPlayerRendererClientExtension() = default;
    virtual void OnVideoSizeChange(int32_t width, int32_t height) = 0;
    virtual void OnDurationChange(base::TimeDelta duration) = 0;
    virtual void OnFrameUpdate(MediaPlayerBufferInfo info) = 0;
};

// Calls as messages. EncodeOnFrameUpdate moves the info's handle into the
// message; an info without a valid handle cannot be sent (false).
mojo::Message EncodeFinishPaint(int32_t fd);
mojo::Message EncodeOnVideoSizeChange(int32_t width, int32_t height);
mojo::Message EncodeOnDurationChange(base::TimeDelta duration);
bool EncodeOnFrameUpdate(MediaPlayerBufferInfo info, mojo::Message* out);

// Decode one message and make the call on impl, which takes the message's
// handles it names (the others close with the message). A malformed call
// (unknown ordinal, wrong size, bad or missing handle, request flags on a
// one-way call) makes no call and returns false with the validation error
// naming the interface and ordinal. The surface request (ordinal 0, which
// expects a reply) is read and dropped unanswered.
bool DispatchMediaPlayerRendererExtension(mojo::Message* message, MediaPlayerRendererExtension* impl,
                                          std::string* error);
bool DispatchMediaPlayerRendererClientExtension(mojo::Message* message, MediaPlayerRendererClientExtension* impl,
                                                std::string* error);

// The calling ends over a message pipe (the thread's executor uses the
// epoll pump). A call on an unbound or broken pipe is dropped.
class MediaPlayerRendererExtensionRemote : public MediaPlayerRendererExtension {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void FinishPaint(int32_t fd) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

class MediaPlayerRendererClientExtensionRemote : public MediaPlayerRendererClientExtension {
public:
    bool Bind(base::ScopedFD pipe) { return remote_.Bind(std::move(pipe)); }
    void OnVideoSizeChange(int32_t width, int32_t height) override;
    void OnDurationChange(base::TimeDelta duration) override;
    // A frame without a valid descriptor is not sent (logged).
    void OnFrameUpdate(MediaPlayerBufferInfo info) override;
    mojo::Remote& remote() { return remote_; }

private:
    mojo::Remote remote_;
};

// Binds a receiving end that makes each decoded call on impl (not owned,
// outlives the receiver); a malformed call is reported as a bad message and
// closes the pipe.
bool BindMediaPlayerRendererExtension(mojo::Receiver* receiver, base::ScopedFD pipe,
                                      MediaPlayerRendererExtension* impl);
bool BindMediaPlayerRendererClientExtension(mojo::Receiver* receiver, base::ScopedFD pipe,
                                            MediaPlayerRendererClientExtension* impl);

}  // namespace mojom
}  // namespace media

#endif

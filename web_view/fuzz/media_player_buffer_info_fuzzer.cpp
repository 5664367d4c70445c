// Any bytes as client-extension messages, each with up to three shared
// buffers as its handles, into the renderer-side platform-player client
// painting on a compositor. A message that does not decode makes no call;
// every frame is given back at most once; when the client is gone every
// descriptor the messages brought is closed.
//
// Input: records of [ordinal][kind][length][payload...]. kind bits 0-1:
// handles; bit 2: sent as a request; bits 3-5: each buffer's size in
// 2 KiB; bit 6: run the posted tasks afterwards; bit 7: repaint the frame
// on screen.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "media/blink/video_frame_compositor.h"
#include "mojo/message.h"
#include "port/content/renderer/media/mivo/mivo_media_player_renderer_client.h"

namespace {

struct Browser : media::mojom::MediaPlayerRendererExtension {
    size_t finished = 0;
    void FinishPaint(int32_t) override { ++finished; }
};

struct Frames : media::mojom::MediaPlayerRendererClientExtension {
    content::MIVOMediaPlayerRendererClient* client = nullptr;
    size_t frames = 0;
    void OnVideoSizeChange(int32_t w, int32_t h) override { client->OnVideoSizeChange(w, h); }
    void OnDurationChange(base::TimeDelta d) override { client->OnDurationChange(d); }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override
    {
        ++frames;
        client->OnFrameUpdate(std::move(info));
    }
};

size_t OpenDescriptors()
{
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

base::ScopedFD Buffer(size_t bytes)
{
    base::ScopedFD fd(memfd_create("frame", 0));
    if (fd.is_valid() && bytes > 0) {
        std::vector<uint8_t> fill(bytes, 0x80);
        if (write(fd.get(), fill.data(), bytes) != static_cast<ssize_t>(bytes)) fd.reset();
    }
    return fd;
}

void Drain()
{
    for (int i = 0; i < 3; ++i) base::RunLoop().RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        logging::SetLogSink([](logging::LogSeverity, const char*, int, const std::string&) {});
        return true;
    }();
    (void)quiet;
    static base::SingleThreadTaskExecutor executor;

    size_t descriptors_at_start = OpenDescriptors();
    Browser browser;
    Frames frames;
    {
        media::VideoFrameCompositor compositor;
        content::MIVOMediaPlayerRendererClient client(executor.task_runner(), &compositor, &browser);
        media::MediaResource resource(media::MediaResource::Type::kUrl);
        client.Initialize(&resource, nullptr);
        frames.client = &client;
        size_t at = 0;
        while (at + 3 <= size) {
            mojo::Message message;
            message.name = data[at];
            uint8_t kind = data[at + 1];
            size_t length = data[at + 2];
            at += 3;
            if (length > size - at) length = size - at;
            message.payload.assign(data + at, data + at + length);
            at += length;
            if (kind & 4) {
                message.flags = mojo::kMessageExpectsResponse;
                message.request_id = 1;
            }
            for (int i = 0; i < (kind & 3); ++i) message.handles.push_back(Buffer(((kind >> 3) & 7) * 2048u));
            std::string error;
            size_t before = frames.frames;
            bool decoded = media::mojom::DispatchMediaPlayerRendererClientExtension(&message, &frames, &error);
            if (!decoded && (frames.frames != before || error.empty())) std::abort();
            if (kind & 0x40) Drain();
            if (kind & 0x80) compositor.PaintSingleFrame(compositor.GetCurrentFrame(), true);
            if (browser.finished > frames.frames) std::abort();
        }
        Drain();
        if (client.records().size() + browser.finished > frames.frames) std::abort();
    }
    Drain();
    if (browser.finished > frames.frames) std::abort();
    if (OpenDescriptors() != descriptors_at_start) std::abort();
    return 0;
}

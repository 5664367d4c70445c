// Any payload, ordinal, flags and up to three descriptors into the three
// media renderer interfaces: refused with a validation error, or one call
// whose values are in range; no descriptor is left open either way.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/logging.h"
#include "media/mojo/renderer_mojom.h"
#include "mojo/message.h"

namespace {

// Counts the entries of /proc/self/fd whose names don't start with a dot, which leaves out "." and
// "..". The descriptor opendir itself holds is counted too, but equally on each call, so two
// results can still be compared.
size_t OpenDescriptorCount()
{
    size_t count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return 0;
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
    return count;
}

void Check(bool ok)
{
    // Unlike assert, this still fires in a build with NDEBUG.
    if (!ok) std::abort();
}

// One object stands in for all three interfaces, so a single counter shows whether a dispatch made
// exactly one call, whichever interface was chosen. Descriptors arrive as by-value ScopedFD
// parameters and are closed when the handler is done with them.
struct Checked : media::mojom::Renderer, media::mojom::RendererClient, media::mojom::InterfaceFactory {
    int calls = 0;
    void Initialize(base::ScopedFD client, std::optional<media::mojom::MediaUrlParams>,
                    InitializeCallback callback) override
    {
        ++calls;
        Check(client.is_valid());
        // Answered before returning, because the reply is checked right after the dispatch.
        callback(0);
    }
    void Flush(std::function<void()> callback) override
    {
        ++calls;
        callback();
    }
    void StartPlayingFrom(base::TimeDelta) override { ++calls; }
    void SetPlaybackRate(double rate) override
    {
        ++calls;
        Check(std::isfinite(rate));
    }
    void SetVolume(float volume) override
    {
        ++calls;
        Check(std::isfinite(volume));
    }
    void OnTimeUpdate(base::TimeDelta, base::TimeDelta, base::TimeDelta) override { ++calls; }
    void OnBufferingStateChange(int32_t state, int32_t) override
    {
        ++calls;
        Check(state == 0 || state == 1);
    }
    void OnError(int32_t) override { ++calls; }
    void OnEnded() override { ++calls; }
    void OnVideoNaturalSizeChange(int32_t, int32_t) override { ++calls; }
    void CreateMediaPlayerRenderer(base::ScopedFD a, base::ScopedFD b, base::ScopedFD c) override
    {
        ++calls;
        Check(a.is_valid() && b.is_valid() && c.is_valid());
    }
};

}  // namespace

// Bytes: interface (mod 3), ordinal, flags (0 one-way, 1 request, 2
// response, 3 both), descriptor count (mod 4), then the payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (logging::SetMinLogLevel(logging::LOGGING_FATAL), true);
    (void)quiet;
    if (size < 4) return 0;
    // Taken before any descriptor is opened. The block below must end before the second count,
    // since leaving it destroys the message and any handles still in it.
    size_t at_start = OpenDescriptorCount();
    {
        mojo::Message message;
        message.name = data[1];
        uint32_t flags[] = {0, mojo::kMessageExpectsResponse, mojo::kMessageIsResponse,
                            mojo::kMessageExpectsResponse | mojo::kMessageIsResponse};
        message.flags = flags[data[2] % 4];
        // The id is nonzero exactly when a flag is set: data[2] = 4 picks index 0, so no flags and
        // id 0, while 5 picks index 1 and id 1.
        message.request_id = message.flags ? 1 : 0;
        // A byte of 7 gives 7 % 4 = 3 descriptors.
        for (int i = 0; i < data[3] % 4; ++i) message.handles.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        // With exactly four input bytes the payload is empty.
        message.payload.assign(data + 4, data + size);
        Checked impl;
        std::string error;
        bool answered = false;
        // Only records that a reply came; descriptors passed with it close with the vector.
        mojo::Responder responder = [&answered](std::vector<uint8_t>, std::vector<base::ScopedFD>) {
            answered = true;
        };
        bool ok = false;
        switch (data[0] % 3) {
            case 0: ok = media::mojom::DispatchRenderer(&message, responder, &impl, &error); break;
            case 1: ok = media::mojom::DispatchRendererClient(&message, &impl, &error); break;
            default: ok = media::mojom::DispatchInterfaceFactory(&message, &impl, &error); break;
        }
        // rfind with position 0 is a prefix test. A refusal must come before any handler has run.
        Check(ok ? impl.calls == 1 && error.empty() : impl.calls == 0 && error.rfind("Validation failed for media.mojom.", 0) == 0);
        // Calls that expect a reply get one, the others none.
        bool request = data[0] % 3 == 0 && (message.name == 0 || message.name == 1);
        // A refused message passes here whether or not it was answered.
        Check(!ok || answered == request);
    }
    Check(OpenDescriptorCount() == at_start);
    return 0;
}

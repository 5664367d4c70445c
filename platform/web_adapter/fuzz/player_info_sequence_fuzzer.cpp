// Arbitrary call orders on the player: each byte pair is one call (the
// first byte picks it, the second is its argument) on a player of the test
// clip. Nothing may crash or hang, whatever the order; the player is
// destroyed mid-stream at the end.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "mivo_adapter_helper.h"

namespace {

using namespace MIVO::Pexa;

// Plays the input as a script of calls on one player and its consumer surface, both made anew for
// each run. The surface's listener gives frames straight back, and the player's callback, when
// set, ignores its events.
class Quiet : public MivoMediaPlayerCallback {
public:
    void OnInfo(int32_t, int32_t, int32_t) override {}
    void OnError(int32_t) override {}
};

class Releaser : public IBufferConsumerListenerAdapter {
public:
    explicit Releaser(ConsumerSurfaceAdapter* surface) : surface_(surface) {}
    void OnBufferAvailable(std::unique_ptr<SurfaceBufferAdapter> buffer) override
    {
        surface_->ReleaseBuffer(std::move(buffer), -1);
    }

private:
    // Not owned: the listener is handed to this same surface, which must outlive its use here.
    ConsumerSurfaceAdapter* surface_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kMaxCalls = 24;
    auto surface = MivoAdapterHelper::GetInstance()->CreateConsumerSurfaceAdapter();
    auto player = MivoAdapterHelper::GetInstance()->CreatePlayerAdapter();
    if (surface == nullptr || player == nullptr) {
        return 0;
    }
    surface->RegisterConsumerListener(std::make_unique<Releaser>(surface.get()));
    int32_t out = -1;
    // A lone last byte is dropped: 5 bytes make two calls. The cap means bytes after the 48th are
    // ignored.
    for (size_t at = 0; at + 1 < size && at / 2 < kMaxCalls; at += 2) {
        uint8_t argument = data[at + 1];
        switch (data[at] % 14) {
            case 0: player->SetSource(std::string(WEB_MEDIA_DIR) + "/clip.mp4"); break;
            case 1: player->SetSource(argument % 2 ? "file:///nonexistent.mp4" : "not a url"); break;
            case 2: player->SetVideoSurface(argument % 4 ? surface.get() : nullptr); break;
            case 3: player->Prepare(); break;
            case 4: player->Play(); break;
            case 5: player->Pause(); break;
            // Positions run from -100 to 2450, so negative seeks are tried too.
            case 6: player->Seek(argument * 10 - 100, static_cast<PlayerSeekMode>(argument % 5)); break;
            // Reaches 1.275 (255 / 200), past full volume.
            case 7: player->SetVolume(argument / 200.0f, argument / 200.0f); break;
            case 8: player->SetPlaybackSpeed(static_cast<PlaybackRateMode>(argument % 6)); break;
            case 9: player->GetCurrentTime(out); break;
            case 10: player->GetDuration(out); break;
            case 11: player->SetPlayerCallback(argument % 2 ? std::make_unique<Quiet>() : nullptr); break;
            case 12: surface->SetUserData("SURFACE_FORMAT", argument % 2 ? "12" : "24"); break;
            // At most 19 ms a call, so 24 sleeps stay under half a second.
            default: usleep(static_cast<useconds_t>(argument % 20) * 1000); break;
        }
    }
    // The player may still hold the raw surface pointer from case 2, so it goes while the surface
    // is alive.
    player.reset();
    return 0;
}

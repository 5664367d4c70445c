// Arbitrary orders of player info, errors, frames, acknowledgements and
// control calls into the media player bridge over a fake platform: no
// crash, and no frame buffer is given back twice or after being dropped.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "base/logging.h"
#include "base/task.h"
#include "port/media/base/mivo/mivo_media_player_bridge.h"
#include "window_adapter.h"

namespace {

using namespace MIVO::Pexa;

// State of one input, shared by the fakes and the fuzzer loop. The bridge hands its callback and
// listener to the fake player and surface, which store them here so that the loop can fire
// platform events through them.
struct Books {
    std::set<int64_t> live;      // buffers made and not destroyed
    std::set<int64_t> released;  // buffers given back
    std::unique_ptr<MivoMediaPlayerCallback> callback;
    std::unique_ptr<IBufferConsumerListenerAdapter> listener;
    int64_t next_id = 1;
};
// Points at a local of the running input. The fakes use it unchecked, even in the Buffer
// destructor, so all buffers must be gone before it is cleared.
Books* g_books;

// Construction and destruction enter and remove the id in live, so a leaked buffer can be noticed
// whoever owned it last.
class Buffer : public SurfaceBufferAdapter {
public:
    Buffer(int64_t id, int32_t fd, int32_t w, int32_t h, int32_t stride, int32_t format)
        : id_(id), fd_(fd), w_(w), h_(h), stride_(stride), format_(format)
    {
        g_books->live.insert(id_);
    }
    ~Buffer() override { g_books->live.erase(id_); }
    int32_t GetFileDescriptor() override { return fd_; }
    int32_t GetWidth() override { return w_; }
    int32_t GetHeight() override { return h_; }
    int32_t GetStride() override { return stride_; }
    int32_t GetFormat() override { return format_; }
    uint32_t GetSize() override { return static_cast<uint32_t>(stride_) * static_cast<uint32_t>(h_); }
    void* GetVirAddr() override { return nullptr; }
    int64_t id() const { return id_; }

private:
    int64_t id_;
    int32_t fd_, w_, h_, stride_, format_;
};

class Surface : public ConsumerSurfaceAdapter {
public:
    int32_t RegisterConsumerListener(std::unique_ptr<IBufferConsumerListenerAdapter> l) override
    {
        g_books->listener = std::move(l);
        return 0;
    }
    // Ownership ends here, so the buffer is destroyed on return even when an error is reported.
    // Ids stay in released, which makes a second return of the same id abort. Every fifth id is
    // answered with an error to exercise that path. The cast relies on the loop creating nothing
    // but Buffer objects.
    int32_t ReleaseBuffer(std::unique_ptr<SurfaceBufferAdapter> buffer, int32_t) override
    {
        if (!buffer) std::abort();
        int64_t id = static_cast<Buffer*>(buffer.get())->id();
        if (!g_books->released.insert(id).second) std::abort();
        return id % 5 == 0 ? GSERROR_INVALID_ARGUMENTS : GSERROR_OK;
    }
    int32_t SetUserData(const std::string&, const std::string&) override { return 0; }
    std::string GetUserData(const std::string&) override { return ""; }
    int32_t SetQueueSize(uint32_t) override { return 0; }
};

// Each of the low seven bits of failures makes one call fail: 66, which is 2 + 64, fails the
// string SetSource and Prepare. Play and the two getters always succeed.
class Player : public PlayerAdapter {
public:
    explicit Player(uint8_t failures) : failures_(failures) {}
    int32_t SetPlayerCallback(std::unique_ptr<MivoMediaPlayerCallback> c) override
    {
        // Kept even if the call then reports failure, so events can also arrive after a failed
        // registration.
        g_books->callback = std::move(c);
        return failures_ & 1 ? -1 : 0;
    }
    int32_t SetSource(const std::string&) override { return failures_ & 2 ? -1 : 0; }
    int32_t SetSource(int32_t, int64_t, int64_t) override { return 0; }
    int32_t SetVideoSurface(ConsumerSurfaceAdapter*) override { return failures_ & 4 ? -1 : 0; }
    int32_t SetVolume(float, float) override { return failures_ & 8 ? -1 : 0; }
    int32_t Seek(int32_t, PlayerSeekMode) override { return failures_ & 16 ? -1 : 0; }
    int32_t Play() override { return 0; }
    int32_t Pause() override { return failures_ & 32 ? -1 : 0; }
    int32_t Prepare() override { return failures_ & 64 ? -1 : 0; }
    int32_t GetCurrentTime(int32_t& t) override
    {
        t = 5;
        return 0;
    }
    int32_t GetDuration(int32_t& d) override
    {
        d = 100;
        return 0;
    }
    int32_t SetPlaybackSpeed(PlaybackRateMode) override { return 0; }

private:
    uint8_t failures_;
};

struct NullClient : media::MivoMediaPlayerBridge::Client {
    void OnFrameAvailable(int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void OnMediaDurationChanged(base::TimeDelta) override {}
    void OnPlaybackComplete() override {}
    void OnError(int32_t) override {}
    void OnVideoSizeChanged(int32_t, int32_t) override {}
    void OnPlayerInterruptEvent(int32_t) override {}
    void OnAudioStateChanged(bool) override {}
};

}  // namespace

// The first byte chooses the failing player calls, the second the bridge's constructor arguments,
// and the remaining pairs are an operation and a signed argument.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static base::SingleThreadTaskExecutor* executor = [] {
        logging::SetMinLogLevel(logging::LOGGING_FATAL);
        return new base::SingleThreadTaskExecutor();
    }();
    (void)executor;
    if (size < 2) return 0;
    Books books;
    g_books = &books;
    uint8_t failures = data[0];
    // Has to be set before the bridge is initialized, so that it gets the fakes. The failure bits
    // are captured by value, so every player made for this input fails alike.
    media::MivoMediaPlayerBridge::SetPlatformForTesting(
        [failures] { return std::unique_ptr<PlayerAdapter>(new Player(failures)); },
        [] { return std::unique_ptr<ConsumerSurfaceAdapter>(new Surface()); });
    // Declared outside the block so that it outlives each bridge that holds its address.
    NullClient client;
    {
        auto bridge = std::make_unique<media::MivoMediaPlayerBridge>(data[1] & 1 ? "https://m.test.invalid/a" : "blob:x",
                                                                     "", &client, data[1] & 2);
        bridge->Initialize();
        for (size_t at = 2; at + 1 < size; at += 2) {
            uint8_t op = data[at];
            int8_t arg = static_cast<int8_t>(data[at + 1]);
            switch (op % 12) {
                case 0: bridge->Start(); break;
                case 1: bridge->Pause(); break;
                // From -128000 to 127000 ms, so seeks before the start and past the fake duration
                // of 100 both occur.
                case 2: bridge->SeekTo(base::TimeDelta::FromMilliseconds(arg * 1000)); break;
                case 3: bridge->SetVolume(arg & 1, (arg & 0x7f) / 127.0f); break;
                case 4: bridge->SetPlaybackSpeed(arg % 5); break;
                case 5: bridge->GetMediaTime(); break;
                case 6:
                    // An argument of 0x25 gives 5, 2 and 37; the last value can also be negative.
                    if (books.callback) books.callback->OnInfo(arg & 0x0f, (arg >> 4) & 0x0f, arg);
                    break;
                case 7:
                    if (books.callback) books.callback->OnError(arg % 4);
                    break;
                case 8:
                    if (books.listener) {
                        // An argument of 7 gives descriptor 3, stride 64 and format 12. A negative
                        // argument can give a negative descriptor, down to -3.
                        books.listener->OnBufferAvailable(std::make_unique<Buffer>(
                            books.next_id++, arg % 4, 16, 9, arg & 1 ? 64 : 16, arg & 2 ? 12 : 24));
                    }
                    break;
                case 9: bridge->FinishPaint(arg % 4); break;
                // Posted tasks run here and in the final drains, so the operations in between can
                // overtake work that is still queued.
                case 10: base::RunLoop().RunUntilIdle(); break;
                case 11:
                    // The new bridge is built before the old one is destroyed and is not
                    // initialized here. The callback and listener in books may still be the old
                    // bridge's, so later events can reach them after it is gone.
                    if (arg == 0) bridge.reset(new media::MivoMediaPlayerBridge("https://m.test.invalid/b", "", &client, false));
                    break;
            }
        }
        // Drained once with the bridge alive, again after its destruction, and again after the
        // callback and listener are dropped. Queued tasks may still hold buffers, so the check for
        // live ones must come last.
        base::RunLoop().RunUntilIdle();
    }
    base::RunLoop().RunUntilIdle();
    books.callback.reset();
    books.listener.reset();
    base::RunLoop().RunUntilIdle();
    // Every buffer is gone: released through the surface or dropped.
    if (!books.live.empty()) std::abort();
    media::MivoMediaPlayerBridge::SetPlatformForTesting(nullptr, nullptr);
    g_books = nullptr;
    return 0;
}

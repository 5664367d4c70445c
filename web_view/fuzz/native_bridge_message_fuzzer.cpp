// Any bytes as host and observer calls, with any number of descriptors,
// written into real pipes of one web contents' native bridge manager. A
// malformed call closes its pipe; no stored record is ever reported
// destroyed twice, whatever the order of reports, closes and the end.
//
// Input: records of [kind][ordinal][length][payload...]. kind bit 0: host
// (0) or the newest observer (1); bits 1-2: descriptors sent with it;
// bit 3: close that pipe afterwards.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "port/content/browser/web_contents/web_contents_native_embed.h"

namespace {

class CountingDelegate : public content::NativeEmbedWebContentsDelegate {
public:
    void OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo&, int32_t status) override
    {
        if (status == content::kNativeEmbedDestroy) ++destroys;
    }
    size_t destroys = 0;
};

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

    CountingDelegate delegate;
    auto process = std::make_unique<content::RenderProcessHost>(nullptr, 1, [](IPC::Message) { return true; });
    auto frames = std::make_unique<content::WebContentsFrames>();
    content::RenderFrameHost* frame = frames->CreateFrame(process.get(), 1, nullptr);
    auto embed = std::make_unique<content::WebContentsNativeEmbed>(frames.get(), [] { return std::string("https://a.test/"); });
    embed->SetDelegate(&delegate);

    base::ScopedFD host, browser;
    if (!mojo::CreateMessagePipe(&host, &browser)) return 0;
    embed->BindNativeBridgeHost(frame, std::move(browser));
    std::vector<base::ScopedFD> observers;  // renderer ends of pipes handed over
    size_t most_records = 0;

    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t kind = data[at];
        mojo::Message message;
        message.name = data[at + 1];
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        message.payload.assign(data + at, data + at + length);
        at += length;
        for (int i = 0; i < ((kind >> 1) & 3); ++i) {
            base::ScopedFD mine, theirs;
            if (!mojo::CreateMessagePipe(&mine, &theirs)) return 0;
            message.handles.push_back(std::move(theirs));
            observers.push_back(std::move(mine));
        }
        base::ScopedFD* target = (kind & 1) ? (observers.empty() ? nullptr : &observers.back()) : &host;
        if (target && target->is_valid()) {
            mojo::WriteMessage(target->get(), message);
            if (kind & 8) target->reset();
        }
        Drain();
        if (embed->native_bridge_manager()->record_count() > most_records) {
            most_records = embed->native_bridge_manager()->record_count();
        }
    }
    observers.clear();
    host.reset();
    Drain();
    embed.reset();
    frames.reset();
    process.reset();
    Drain();
    if (delegate.destroys > most_records) std::abort();
    return 0;
}

// Arbitrary sequences of wrapper operations, codec notifications and
// buffer destructions on foreign threads against a scripted codec: no
// codec buffer may be given back that the codec does not consider out.
#include <cstdint>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/media/base/mivo/mivo_media_decoder_bridge_impl.h"
#include "port/media/gpu/mivo/codec_wrapper.h"
#include "../test/support/scripted_codec.h"

namespace {

// Turns each input byte into one step: the high four bits pick an operation, the low four its
// argument. RunOn runs the steps that touch the wrapper on one decoder thread while the caller
// waits, so the journal replay and the buffer list need no lock of their own here. Output buffers
// taken from the wrapper stay in a list, where later bytes release them, drop them or destroy them
// on another thread. After each step the decoder's queue is drained and the checker replays the
// new journal entries.
template <class F>
void RunOn(base::Thread& thread, F fn)
{
    // The task holds fn and done by reference, so the wait below keeps them in scope while it
    // runs. Called from the decoder thread itself, it would block the thread that has to run the
    // task.
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

// Replays the codec's side of the journal: outputs it announced are out
// until returned or until a flush reclaims them.
class ReturnChecker {
public:
    explicit ReturnChecker(std::shared_ptr<web_view_test::CodecJournal> journal) : journal_(std::move(journal)) {}
    void Announced(uint32_t index) { out_.insert(index); }
    bool IsOut(uint32_t index) const { return out_.count(index) != 0; }
    void Check()
    {
        std::vector<std::string> calls = journal_->Calls();
        // seen_ persists between calls, so an entry is replayed once although the journal is
        // fetched whole.
        for (; seen_ < calls.size(); ++seen_) {
            const std::string& call = calls[seen_];
            if (call == "flush") {
                // After a flush, a return of an earlier index aborts unless that index was
                // announced again.
                out_.clear();
            } else if (call.rfind("return ", 0) == 0) {
                // The number starts after the seven characters of "return ", so "return 3" gives
                // 3.
                uint32_t index = static_cast<uint32_t>(std::strtoul(call.c_str() + 7, nullptr, 10));
                if (out_.erase(index) == 0) {
                    std::abort();  // given back twice, or never out
                }
            }
        }
    }

private:
    std::shared_ptr<web_view_test::CodecJournal> journal_;
    std::set<uint32_t> out_;
    size_t seen_ = 0;
};

base::Thread* DecoderThread()
{
    // Started once and never deleted, so successive inputs share the thread.
    static base::Thread* thread = [] {
        logging::SetMinLogLevel(logging::LOGGING_FATAL);
        auto* t = new base::Thread("decoder");
        t->Start();
        return t;
    }();
    return thread;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    base::Thread& decoder = *DecoderThread();
    auto journal = std::make_shared<web_view_test::CodecJournal>(8);
    ReturnChecker checker(journal);
    std::unique_ptr<media::CodecWrapper> wrapper;
    std::vector<std::unique_ptr<media::CodecOutputBuffer>> buffers;
    media::CodecSurfacePair taken;

    RunOn(decoder, [&] {
        media::CodecCreationConfig config;
        config.codec = 1;
        config.on_buffers_available = [] {};
        auto bridge =
            media::MediaCodecDecoderBridgeImpl::CreateWithAdapter(config, web_view_test::MakeScriptedCodec(journal));
        // GetCurrentTaskRunner yields the decoder's runner only because this block runs on that
        // thread.
        bridge->ConfigureBridgeDecoder({64, 64}, base::GetCurrentTaskRunner());
        bridge->StartBridgeDecoder();
        media::CodecSurfacePair pair;
        pair.codec = std::move(bridge);
        wrapper = std::make_unique<media::CodecWrapper>(std::move(pair), base::GetCurrentTaskRunner());
    });

    for (size_t i = 0; i < size; ++i) {
        uint8_t op = data[i] >> 4;
        // Byte 0x9A is operation 9 with argument 10; with three buffers held it picks index 10 % 3
        // = 1.
        uint8_t arg = data[i] & 0x0f;
        RunOn(decoder, [&] {
            switch (op) {
                case 0:
                    journal->OfferInput(arg % 4);
                    break;
                case 1:
                    // An index still out is not announced again, or one set entry would stand for
                    // two outputs. Argument 15 gives index 3 with the EOS flag.
                    if (!checker.IsOut(arg % 4)) {
                        checker.Announced(arg % 4);
                        journal->Output(arg % 4, arg, arg == 15 ? MIVO::Pexa::CODEC_BUFFER_FLAG_EOS : 0);
                    }
                    break;
                case 2: {
                    std::vector<uint8_t> bytes(arg, 1);
                    auto buffer = media::DecoderBuffer::CopyFrom(bytes.data(), bytes.size());
                    wrapper->QueueInputBuffer(*buffer);
                    break;
                }
                case 3:
                    wrapper->QueueInputBuffer(*media::DecoderBuffer::CreateEOSBuffer());
                    break;
                case 4: case 5: {
                    int64_t pts = 0;
                    bool eos = false;
                    std::unique_ptr<media::CodecOutputBuffer> buffer;
                    if (wrapper->DequeueOutputBuffer(&pts, &eos, &buffer) == 0 && buffer) {
                        buffers.push_back(std::move(buffer));
                    }
                    break;
                }
                case 6:
                    wrapper->Flush();
                    break;
                case 7:
                    wrapper->DiscardAllOutputBuffers();
                    break;
                case 8:
                    // Later bytes keep driving the wrapper after its codec is taken; the pair is
                    // held until teardown.
                    if (!taken.codec) taken = wrapper->TakeCodecAndBundle();
                    break;
                case 9:
                    // The buffer stays in the list, so it can be released a second time or
                    // destroyed after its release.
                    if (!buffers.empty()) buffers[arg % buffers.size()]->ReleaseToSurface();
                    break;
                case 10:
                    if (!buffers.empty()) buffers.erase(buffers.begin() + arg % buffers.size());
                    break;
                case 11:
                    journal->Error(arg);
                    break;
                default:
                    break;
            }
        });
        if (op >= 12 && !buffers.empty()) {
            // Destroyed on a thread of its own: the return hops to the decoder.
            std::unique_ptr<media::CodecOutputBuffer> buffer = std::move(buffers[arg % buffers.size()]);
            // The moved-from slot is null and has to go before a later operation 9 dereferences
            // it.
            buffers.erase(buffers.begin() + arg % buffers.size());
            std::thread([b = std::move(buffer)]() mutable { b.reset(); }).join();
        }
        RunOn(decoder, [] {});  // posted notifications and releases
        checker.Check();
    }
    // Buffers still held go first, then the wrapper, then the taken codec.
    RunOn(decoder, [&] {
        buffers.clear();
        wrapper.reset();
        taken = media::CodecSurfacePair();
    });
    // Drains what the teardown posted, so that its returns are checked too.
    RunOn(decoder, [] {});
    checker.Check();
    return 0;
}

/*
 * Implements a codec that decodes nothing: it writes down each operation and returns the number
 * the test set for it. The adapter handed to the code under test is thin and keeps its state in a
 * shared CodecJournal, which the test holds as well. Calls flow from the adapter into the journal,
 * while notifications flow from the test through the journal to the callback the adapter
 * registered. One mutex guards the journal's state apart from the slot memory, and it is released
 * before a callback runs.
 */
#include "scripted_codec.h"

#include <algorithm>
#include <cstring>

namespace web_view_test {

using MIVO::Pexa::CodecFormat;

// Allocates the slots once, zero filled and equal in size. The table never changes afterwards, so
// the pointers given out by SlotMemory stay valid for the journal's life. The starting format of
// 640x360 is what a format read returns until SetFormat or StreamChanged replaces it.
CodecJournal::CodecJournal(uint32_t slot_capacity, int slots)
    : slot_capacity_(slot_capacity), slots_(slots, std::vector<uint8_t>(slot_capacity))
{
    format_.width = 640;
    format_.height = 360;
}

void CodecJournal::SetAnswer(const std::string& operation, int32_t answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[operation] = answer;
}

// The operation must match the key given to SetAnswer exactly. An answer stays set and applies to
// each later call until it is replaced.
int32_t CodecJournal::Answer(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(operation);
    return it == answers_.end() ? 0 : it->second;
}

void CodecJournal::SetFormat(int32_t width, int32_t height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    format_.width = width;
    format_.height = height;
}

CodecFormat CodecJournal::Format()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return format_;
}

void CodecJournal::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    // Uses the first word as the key, so "queue 2 pts=0" is filed under "queue". For a line
    // without a space, find gives npos and substr returns the whole line.
    threads_[call.substr(0, call.find(' '))] = std::this_thread::get_id();
}

// Returns the default id, which equals no running thread, if the operation was never recorded.
// ClearCalls leaves these entries alone.
std::thread::id CodecJournal::ThreadOf(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = threads_.find(operation);
    return it == threads_.end() ? std::thread::id() : it->second;
}

std::vector<std::string> CodecJournal::Calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

int CodecJournal::Count(const std::string& prefix)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Searching with rfind from position 0 can match only at the start. A prefix of "queue 1" also
    // counts "queue 10", so end it with a space to pick out one index.
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

void CodecJournal::ClearCalls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

void CodecJournal::SetCallback(std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback)
{
    std::lock_guard<std::mutex> lock(mutex_);
    callback_ = std::move(callback);
}

// Needs no lock, because the table is fixed after construction. The bytes are not guarded, so the
// test has to order its reads after the writes. An index past the end gives null.
uint8_t* CodecJournal::SlotMemory(uint32_t index)
{
    return index < slots_.size() ? slots_[index].data() : nullptr;
}

std::vector<uint8_t> CodecJournal::SlotBytes(uint32_t index, uint32_t size)
{
    uint8_t* memory = SlotMemory(index);
    // Cuts the size to the slot's capacity, so asking for 100 bytes of a 64 byte slot returns 64.
    return memory ? std::vector<uint8_t>(memory, memory + std::min(size, slot_capacity_)) : std::vector<uint8_t>();
}

// Copies the callback under the lock and calls it after the lock is released. The callback may
// queue input straight away, which records a line and would deadlock on a held mutex. The copy
// also keeps the callback alive if a release clears it meanwhile. Output, StreamChanged and Error
// follow the same pattern.
bool CodecJournal::OfferInput(uint32_t index)
{
    std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    if (!callback || !SlotMemory(index)) return false;
    callback->OnNeedInputData(index, MIVO::Pexa::CodecBufferAdapter{SlotMemory(index), slot_capacity_});
    return true;
}

// The index is passed on unchecked, so a test can announce an output that matches no slot.
bool CodecJournal::Output(uint32_t index, int64_t pts_us, int32_t flags)
{
    std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    if (!callback) return false;
    callback->OnNeedOutputData(index, MIVO::Pexa::BufferInfo{pts_us, 0, 0}, flags);
    return true;
}

bool CodecJournal::StreamChanged(int32_t width, int32_t height)
{
    // Done before the callback runs, so a format read from inside OnStreamChanged returns the new
    // size. It takes the lock itself and so has to come before the block below. The format changes
    // even when there is no callback and the result is false.
    SetFormat(width, height);
    std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    if (!callback) return false;
    callback->OnStreamChanged(MIVO::Pexa::CodecFormat{width, height});
    return true;
}

// The error type is fixed as a decode error, and only the code varies.
bool CodecJournal::Error(int32_t code)
{
    std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = callback_;
    }
    if (!callback) return false;
    callback->OnError(MIVO::Pexa::ErrorType::CODEC_ERROR_DECODE, code);
    return true;
}

namespace {

// The adapter side of the journal. Each operation gives Answer a full line for the record and a
// short key for the scripted result.
class ScriptedCodec : public MIVO::Pexa::MediaCodecDecoderAdapter {
public:
    explicit ScriptedCodec(std::shared_ptr<CodecJournal> journal) : journal_(std::move(journal)) {}
    // Recorded directly, since a destructor has no answer to return. Count("destroyed") tells a
    // test whether the owner has let go of the adapter.
    ~ScriptedCodec() override { journal_->Record("destroyed"); }

    int32_t CodecCreateForMime(const std::string& mime) override { return Answer("create " + mime, "create"); }
    int32_t CodecRegisterCallback(std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback) override
    {
        // Stored whatever the scripted answer is, so a registration that reports failure still
        // leaves a callback that the notifications will reach.
        journal_->SetCallback(callback);
        return Answer("register", "register");
    }
    int32_t CodecApplyFormat(const CodecFormat& f) override
    {
        return Answer("format " + std::to_string(f.width) + "x" + std::to_string(f.height), "format");
    }
    int32_t CodecSetOutputWindow(void*) override { return Answer("window", "window"); }
    int32_t CodecPrepare() override { return Answer("prepare", "prepare"); }
    int32_t CodecStart() override { return Answer("start", "start"); }
    int32_t CodecFlush() override { return Answer("flush", "flush"); }
    int32_t CodecStop() override { return Answer("stop", "stop"); }
    int32_t CodecRelease() override
    {
        // Nothing is called back after a release.
        journal_->SetCallback(nullptr);
        return Answer("release", "release");
    }
    int32_t CodecQueueInput(uint32_t index, int64_t pts, uint32_t size, uint32_t flags) override
    {
        return Answer("queue " + std::to_string(index) + " pts=" + std::to_string(pts) + " size=" +
                          std::to_string(size) + " flags=" + std::to_string(flags),
                      "queue");
    }
    int32_t CodecReadOutputFormat(CodecFormat& format) override
    {
        int32_t answer = Answer("read_format", "read_format");
        // The format is filled in only on the answer 0. With any other answer the caller's value
        // stays untouched.
        if (answer == 0) format = journal_->Format();
        return answer;
    }
    int32_t CodecReturnOutput(uint32_t index, bool render) override
    {
        return Answer("return " + std::to_string(index) + " render=" + std::to_string(render ? 1 : 0), "return");
    }

private:
    // Records first, so a call scripted to fail still appears in the list. For example, "format
    // 640x360" is recorded and the answer is looked up under "format".
    int32_t Answer(const std::string& call, const std::string& operation)
    {
        journal_->Record(call);
        return journal_->Answer(operation);
    }
    std::shared_ptr<CodecJournal> journal_;
};

}  // namespace

// The test should pass a copy of its pointer and keep its own, as it needs the journal to script
// answers and read calls after the adapter is gone.
std::unique_ptr<MIVO::Pexa::MediaCodecDecoderAdapter> MakeScriptedCodec(std::shared_ptr<CodecJournal> journal)
{
    return std::make_unique<ScriptedCodec>(std::move(journal));
}

}  // namespace web_view_test

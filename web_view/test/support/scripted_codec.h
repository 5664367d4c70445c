// A platform codec adapter whose answers a test scripts and whose calls it
// reads back; notifications are delivered by the test, from any thread.
// The journal outlives the adapter (the bridge owns and destroys that).
#ifndef MIVO_WEB_VIEW_TEST_SCRIPTED_CODEC_H
#define MIVO_WEB_VIEW_TEST_SCRIPTED_CODEC_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_codec_decoder_adapter.h"

namespace web_view_test {

class CodecJournal {
public:
    explicit CodecJournal(uint32_t slot_capacity = 64, int slots = 4);
    // The answer of an operation ("create", "register", "flush", "queue",
    // "read_format", ...); 0 unless set.
    void SetAnswer(const std::string& operation, int32_t answer);
    int32_t Answer(const std::string& operation);
    void SetFormat(int32_t width, int32_t height);
    MIVO::Pexa::CodecFormat Format();

    void Record(const std::string& call);
    std::vector<std::string> Calls();
    // How many calls begin with the prefix.
    int Count(const std::string& prefix);
    void ClearCalls();
    // The thread of the last call of an operation (its first word).
    std::thread::id ThreadOf(const std::string& operation);

    // Notifications through the registered callback (false without one).
    bool OfferInput(uint32_t index);
    bool Output(uint32_t index, int64_t pts_us, int32_t flags = 0);
    bool Error(int32_t code);
    // The codec's format becomes width x height and is announced.
    bool StreamChanged(int32_t width, int32_t height);
    std::vector<uint8_t> SlotBytes(uint32_t index, uint32_t size);

    void SetCallback(std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback);
    uint8_t* SlotMemory(uint32_t index);
    uint32_t slot_capacity() const { return slot_capacity_; }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::map<std::string, std::thread::id> threads_;
    std::map<std::string, int32_t> answers_;
    MIVO::Pexa::CodecFormat format_;
    std::shared_ptr<MIVO::Pexa::CodecAdapterCallback> callback_;
    uint32_t slot_capacity_;
    std::vector<std::vector<uint8_t>> slots_;
};

std::unique_ptr<MIVO::Pexa::MediaCodecDecoderAdapter> MakeScriptedCodec(std::shared_ptr<CodecJournal> journal);

}  // namespace web_view_test

#endif

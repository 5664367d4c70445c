// HEVC extra data and packets through the bridge into the parser stand-in.
// Input: a 16-bit big-endian extra-data length and the extra data, then
// packets, each a 16-bit length and its bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hevc_parser_manager.h"
#include "quiet_logs.h"

namespace {

size_t TakeLength(const uint8_t* data, size_t size, size_t& position)
{
    if (size - position < 2) {
        position = size;
        return 0;
    }
    size_t length = (static_cast<size_t>(data[position]) << 8) | data[position + 1];
    position += 2;
    return std::min(length, size - position);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char dir[] = "/tmp/mivo_hevc_fuzz_XXXXXX";
    QuietLogsForFuzzing(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using MIVO::MediaAVCodec::Plugin::HevcParserManager;
    static std::shared_ptr<HevcParserManager> probe = HevcParserManager::CreateFrom(HEVC_PARSER_PATH);
    if (probe == nullptr) {
        std::abort();  // the stand-in must load
    }
    auto manager = HevcParserManager::CreateFrom(HEVC_PARSER_PATH);
    size_t position = 0;
    size_t extraSize = TakeLength(data, size, position);
    // Copies, so that reads past a block's end are seen by ASan.
    std::vector<uint8_t> extra(data + position, data + position + extraSize);
    position += extraSize;
    uint8_t* sets = nullptr;
    int32_t setsSize = 0;
    manager->ParseExtraData(extra.data(), static_cast<int32_t>(extra.size()), &sets, &setsSize);
    // The parser's bytes last until its next call.
    uint64_t sum = 0;
    for (int32_t i = 0; i < setsSize; ++i) {
        sum += sets[i];
    }
    manager->ParseAnnexbExtraData(extra.data(), static_cast<int32_t>(extra.size()));
    manager->ConvertExtraDataToAnnexb(extra.data(), static_cast<int32_t>(extra.size()));
    while (position < size) {
        size_t length = TakeLength(data, size, position);
        std::vector<uint8_t> packet(data + position, data + position + length);
        position += length;
        uint8_t* bytes = packet.data();
        int32_t bytesSize = static_cast<int32_t>(packet.size());
        manager->ConvertPacketToAnnexb(&bytes, bytesSize);
        for (int32_t i = 0; i < bytesSize; ++i) {
            sum += bytes[i];
        }
        if ((length & 7) == 0) {
            manager->ResetXPSSendStatus();
        }
    }
    sum += static_cast<uint64_t>(manager->GetPicWidInLumaSamples()) + manager->GetPicHetInLumaSamples() +
           manager->GetProfileIdc() + manager->GetLevelIdc() + manager->GetColorRange() + manager->GetColorPrimaries() +
           manager->GetColorTransfer() + manager->GetColorMatrixCoeff() + manager->GetChromaLocation() +
           (manager->IsHdrVivid() ? 1 : 0);
    return sum == 0xFFFFFFFFFFFFFFFFull ? 1 : 0;
}

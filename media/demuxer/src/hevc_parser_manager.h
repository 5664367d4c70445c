// Bridge to the outside HEVC parser library "libhevc_stream_parser.so",
// loaded by name at run time. A manager exists only with the library loaded
// and both factory entries found; it holds one parser object until it is
// unloaded.
#ifndef MIVO_MEDIA_DEMUXER_HEVC_PARSER_MANAGER_H
#define MIVO_MEDIA_DEMUXER_HEVC_PARSER_MANAGER_H

#include <cstdint>
#include <memory>
#include <string>

#include "hevc_parser.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {

class HevcParserManager {
public:
    using CreateFunc = HevcParser* (*)();
    using DestroyFunc = void (*)(HevcParser*);

    explicit HevcParserManager(void* libHandle) : libHandle_(libHandle) {}
    ~HevcParserManager();
    HevcParserManager(const HevcParserManager&) = delete;
    HevcParserManager& operator=(const HevcParserManager&) = delete;

    // A manager over the library found on the loader's search path, or null.
    static std::shared_ptr<HevcParserManager> Create();
    // Create with another library name (tests).
    static std::shared_ptr<HevcParserManager> CreateFrom(const std::string& libraryName);
    static void* LoadPluginFile(const std::string& path);
    // Null when either factory entry is missing; the library is closed again.
    static std::shared_ptr<HevcParserManager> CheckSymbol(void* libHandle);

    // Destroys the parser and closes the library; a second call does nothing.
    void UnLoadPluginFile();

    // Each forwards to the parser; without one it does nothing (false, 0).
    void ParseExtraData(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize);
    void ConvertExtraDataToAnnexb(uint8_t* data, int32_t size);
    void ConvertPacketToAnnexb(uint8_t** data, int32_t& size);
    void ParseAnnexbExtraData(const uint8_t* data, int32_t size);
    void ResetXPSSendStatus();
    bool IsHdrVivid();
    int32_t GetColorRange();
    int32_t GetColorPrimaries();
    int32_t GetColorTransfer();
    int32_t GetColorMatrixCoeff();
    int32_t GetProfileIdc();
    int32_t GetLevelIdc();
    int32_t GetChromaLocation();
    int32_t GetPicWidInLumaSamples();
    int32_t GetPicHetInLumaSamples();

    bool HasParser() const { return parser_ != nullptr; }

private:
    void* libHandle_ = nullptr;
    HevcParser* parser_ = nullptr;
    CreateFunc createFunc_ = nullptr;
    DestroyFunc destroyFunc_ = nullptr;
};

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

#endif  // MIVO_MEDIA_DEMUXER_HEVC_PARSER_MANAGER_H

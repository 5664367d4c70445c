// The outside HEVC stream parser library "libhevc_stream_parser.so": one
// parser object per stream, made and destroyed through the two C factory
// entries. Bytes a parser hands out stay its own until its next call.
#ifndef MIVO_PLATFORM_HEVC_PARSER_H
#define MIVO_PLATFORM_HEVC_PARSER_H

#include <cstdint>

namespace MIVO {
namespace MediaAVCodec {

class HevcParser {
public:
    virtual ~HevcParser() = default;

    // Parameter sets of hvcC or Annex B extra data, as an Annex B byte
    // string in *out (owned by the parser), *outSize bytes long.
    virtual void ParseExtraData(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize) = 0;
    // Takes the stream's extra data (hvcC or Annex B): its parameter sets
    // and, for hvcC, the NAL length size that packets use.
    virtual void ConvertExtraDataToAnnexb(uint8_t* data, int32_t size) = 0;
    // Length-prefixed NAL units to start codes, with the parameter sets
    // before the first IRAP picture. On success *data and size name the
    // parser's own bytes; packets already in Annex B, and malformed ones,
    // are left as they are.
    virtual void ConvertPacketToAnnexb(uint8_t** data, int32_t& size) = 0;
    // Parameter sets from Annex B extra data.
    virtual void ParseAnnexbExtraData(const uint8_t* data, int32_t size) = 0;
    // The next IRAP picture gets the parameter sets again.
    virtual void ResetXPSSendStatus() = 0;
    virtual bool IsHdrVivid() = 0;
    // Values of the last parsed SPS; 0 where it had none.
    virtual int32_t GetColorRange() = 0;
    virtual int32_t GetColorPrimaries() = 0;
    virtual int32_t GetColorTransfer() = 0;
    virtual int32_t GetColorMatrixCoeff() = 0;
    virtual int32_t GetProfileIdc() = 0;
    virtual int32_t GetLevelIdc() = 0;
    virtual int32_t GetChromaLocation() = 0;
    virtual int32_t GetPicWidInLumaSamples() = 0;
    virtual int32_t GetPicHetInLumaSamples() = 0;
};

}  // namespace MediaAVCodec
}  // namespace MIVO

extern "C" {
MIVO::MediaAVCodec::HevcParser* CreateHevcParser();
void DestroyHevcParser(MIVO::MediaAVCodec::HevcParser* parser);
}

#endif  // MIVO_PLATFORM_HEVC_PARSER_H

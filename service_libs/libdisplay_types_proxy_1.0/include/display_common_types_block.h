// The display graphics common-type records as raw blocks in an IPC message
// parcel: each record travels as its bytes exactly as they lie in memory,
// so both ends must keep these layouts and sizes.
#ifndef MIVO_SERVICE_LIBS_DISPLAY_COMMON_TYPES_BLOCK_H
#define MIVO_SERVICE_LIBS_DISPLAY_COMMON_TYPES_BLOCK_H

#include <cstdint>

#include "message_parcel.h"

namespace MIVO {
namespace ZOQA {
namespace Display {
namespace Graphic {
namespace Common {
namespace V1_0 {

struct BufferHandleMetaRegion {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
};

struct CM_ColorSpaceInfo {
    int32_t primaries;
    int32_t transfunc;
    int32_t matrix;
    int32_t range;
};

struct ColorXY {
    float x;
    float y;
};

struct Cta861_3_Metadata {
    float maxContentLightLevel;
    float maxFrameAverageLightLevel;
};

struct Smpte2086_Metadata {
    ColorXY displayPrimaryRed;
    ColorXY displayPrimaryGreen;
    ColorXY displayPrimaryBlue;
    ColorXY whitePoint;
    float maxLuminance;
    float minLuminance;
};

struct HdrStaticMetadata {
    Smpte2086_Metadata smpte2086;
    Cta861_3_Metadata cta861;
};

static_assert(sizeof(BufferHandleMetaRegion) == 16, "block size of BufferHandleMetaRegion");
static_assert(sizeof(CM_ColorSpaceInfo) == 16, "block size of CM_ColorSpaceInfo");
static_assert(sizeof(ColorXY) == 8, "block size of ColorXY");
static_assert(sizeof(Cta861_3_Metadata) == 8, "block size of Cta861_3_Metadata");
static_assert(sizeof(Smpte2086_Metadata) == 40, "block size of Smpte2086_Metadata");
static_assert(sizeof(HdrStaticMetadata) == 48, "block size of HdrStaticMetadata");

// Marshalling writes the record's block; unmarshalling fills the record
// from the next block and, when too few bytes are left, fails without
// touching the record or the read position.
bool BufferHandleMetaRegionBlockMarshalling(MessageParcel& data, const BufferHandleMetaRegion& dataBlock);
bool BufferHandleMetaRegionBlockUnmarshalling(MessageParcel& data, BufferHandleMetaRegion& dataBlock);
bool CM_ColorSpaceInfoBlockMarshalling(MessageParcel& data, const CM_ColorSpaceInfo& dataBlock);
bool CM_ColorSpaceInfoBlockUnmarshalling(MessageParcel& data, CM_ColorSpaceInfo& dataBlock);
bool ColorXYBlockMarshalling(MessageParcel& data, const ColorXY& dataBlock);
bool ColorXYBlockUnmarshalling(MessageParcel& data, ColorXY& dataBlock);
bool Cta861_3_MetadataBlockMarshalling(MessageParcel& data, const Cta861_3_Metadata& dataBlock);
bool Cta861_3_MetadataBlockUnmarshalling(MessageParcel& data, Cta861_3_Metadata& dataBlock);
bool Smpte2086_MetadataBlockMarshalling(MessageParcel& data, const Smpte2086_Metadata& dataBlock);
bool Smpte2086_MetadataBlockUnmarshalling(MessageParcel& data, Smpte2086_Metadata& dataBlock);
bool HdrStaticMetadataBlockMarshalling(MessageParcel& data, const HdrStaticMetadata& dataBlock);
bool HdrStaticMetadataBlockUnmarshalling(MessageParcel& data, HdrStaticMetadata& dataBlock);

}  // namespace V1_0
}  // namespace Common
}  // namespace Graphic
}  // namespace Display
}  // namespace ZOQA
}  // namespace MIVO

#endif

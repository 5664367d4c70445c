/*
 * Copies display records to and from a parcel as plain memory, without converting any field. The
 * public functions only fix the record type; the two templates below do the work, and the type
 * alone decides how many bytes move. Blocks carry no tag or length, so a reader has to ask for the
 * records in the order in which they were written.
 */
#include "display_common_types_block.h"

#include "bounds_checked.h"

namespace MIVO {
namespace ZOQA {
namespace Display {
namespace Graphic {
namespace Common {
namespace V1_0 {

namespace {
// One body per direction; records of the same size share it.
template <typename Record>
bool WriteBlock(MessageParcel& data, const Record& record)
{
    // Unpadded, so the next block starts right behind this one: a ColorXY adds exactly 8 bytes.
    return data.WriteUnpadBuffer(&record, sizeof(Record));
}

template <typename Record>
bool ReadBlock(MessageParcel& data, Record& record)
{
    const uint8_t* block = data.ReadUnpadBuffer(sizeof(Record));
    // The null test comes first, so a refused read skips the copy and the record keeps its old
    // content. Copying bytes, rather than casting the pointer, also works when the block starts at
    // an address not aligned for float.
    return block != nullptr && memcpy_s(&record, sizeof(Record), block, sizeof(Record)) == EOK;
}
}  // namespace

bool BufferHandleMetaRegionBlockMarshalling(MessageParcel& data, const BufferHandleMetaRegion& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool BufferHandleMetaRegionBlockUnmarshalling(MessageParcel& data, BufferHandleMetaRegion& dataBlock)
{
    return ReadBlock(data, dataBlock);
}
bool CM_ColorSpaceInfoBlockMarshalling(MessageParcel& data, const CM_ColorSpaceInfo& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool CM_ColorSpaceInfoBlockUnmarshalling(MessageParcel& data, CM_ColorSpaceInfo& dataBlock)
{
    return ReadBlock(data, dataBlock);
}
bool ColorXYBlockMarshalling(MessageParcel& data, const ColorXY& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool ColorXYBlockUnmarshalling(MessageParcel& data, ColorXY& dataBlock)
{
    return ReadBlock(data, dataBlock);
}
bool Cta861_3_MetadataBlockMarshalling(MessageParcel& data, const Cta861_3_Metadata& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool Cta861_3_MetadataBlockUnmarshalling(MessageParcel& data, Cta861_3_Metadata& dataBlock)
{
    return ReadBlock(data, dataBlock);
}
bool Smpte2086_MetadataBlockMarshalling(MessageParcel& data, const Smpte2086_Metadata& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool Smpte2086_MetadataBlockUnmarshalling(MessageParcel& data, Smpte2086_Metadata& dataBlock)
{
    return ReadBlock(data, dataBlock);
}
// The 48 bytes are the 40 of smpte2086 followed directly by the 8 of cta861.
bool HdrStaticMetadataBlockMarshalling(MessageParcel& data, const HdrStaticMetadata& dataBlock)
{
    return WriteBlock(data, dataBlock);
}
bool HdrStaticMetadataBlockUnmarshalling(MessageParcel& data, HdrStaticMetadata& dataBlock)
{
    return ReadBlock(data, dataBlock);
}

}  // namespace V1_0
}  // namespace Common
}  // namespace Graphic
}  // namespace Display
}  // namespace ZOQA
}  // namespace MIVO

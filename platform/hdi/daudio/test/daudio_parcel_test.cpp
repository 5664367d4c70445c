// The interface's parcel forms: records survive a round trip, and cut or
// oversized parcels are refused.
#include <gtest/gtest.h>

#include "v1_0/audio_parcel.h"
#include "v1_0/iaudio_manager.h"

namespace {
using namespace MIVO;
using namespace MIVO::ZOQA::DistributedAudio::Audio::V1_0;

// Checks the parcel readers against the writers, then against damaged input, and finally the
// interface names and a service lookup. The first test puts five kinds of record into one parcel
// and reads them back in the same order, which the single read position requires. The second feeds
// cut data and false counts and expects false with the output emptied. The tests share no state,
// so they can run in any order.
TEST(DaudioParcelTest, RecordsSurviveTheParcel)
{
    // Covers the edges of strings and lists: an empty port name, a 999-character adapter name and
    // an adapter without ports.
    std::vector<AudioAdapterDescriptor> descs = {{"one", {{1, 7, "p7"}, {2, 8, ""}}}, {std::string(999, 'n'), {}}};
    AudioPortCapability capability;
    capability.deviceType = 3;
    capability.hardwareMode = true;
    // Differs on purpose from the three formats below; reading back 101 shows that the field
    // itself travels and is not recomputed from the list.
    capability.formatNum = 101;
    capability.formats = {1, 2, 3};
    capability.subPorts = {{4, "sub", 5}};
    capability.supportSampleFormats = {9};
    AudioRoute route;
    AudioRouteNode node;
    node.portId = -1;
    node.type = 1;
    node.device = {2, 3, "desc"};
    node.mix = {4, 5};
    node.session = {6};
    route.sinks = {node, node};
    AudioMmapBufferDescriptor mmap;
    mmap.memoryAddress = {1, -2, 3};
    mmap.isShareable = 1;
    mmap.filePath = "/dev/null";
    // 1921 is 4 * 480 + 1, so the payload does not end on a four-byte boundary.
    std::vector<int8_t> frame(1921, -7);

    MessageParcel parcel;
    ASSERT_TRUE(WriteAdapterDescriptors(parcel, descs));
    ASSERT_TRUE(WritePortCapability(parcel, capability));
    ASSERT_TRUE(WriteRoute(parcel, route));
    ASSERT_TRUE(WriteMmapDescriptor(parcel, mmap));
    ASSERT_TRUE(WriteBytes(parcel, frame));

    std::vector<AudioAdapterDescriptor> descsBack;
    AudioPortCapability capabilityBack;
    AudioRoute routeBack;
    AudioMmapBufferDescriptor mmapBack;
    std::vector<int8_t> frameBack;
    ASSERT_TRUE(ReadAdapterDescriptors(parcel, descsBack));
    ASSERT_TRUE(ReadPortCapability(parcel, capabilityBack));
    ASSERT_TRUE(ReadRoute(parcel, routeBack));
    ASSERT_TRUE(ReadMmapDescriptor(parcel, mmapBack));
    ASSERT_TRUE(ReadBytes(parcel, frameBack));
    // ASSERT rather than EXPECT, because the next lines index into the list and must not run if it
    // is short.
    ASSERT_EQ(descsBack.size(), 2u);
    EXPECT_EQ(descsBack[0].ports[0].portName, "p7");
    EXPECT_EQ(descsBack[0].ports[1].portId, 8u);
    EXPECT_EQ(descsBack[1].adapterName.size(), 999u);
    EXPECT_EQ(capabilityBack.formatNum, 101u);
    EXPECT_EQ(capabilityBack.formats, capability.formats);
    EXPECT_EQ(capabilityBack.subPorts[0].desc, "sub");
    EXPECT_EQ(capabilityBack.supportSampleFormats, capability.supportSampleFormats);
    ASSERT_EQ(routeBack.sinks.size(), 2u);
    EXPECT_TRUE(routeBack.sources.empty());
    EXPECT_EQ(routeBack.sinks[1].device.desc, "desc");
    EXPECT_EQ(routeBack.sinks[1].session.sessionType, 6);
    EXPECT_EQ(mmapBack.memoryAddress, mmap.memoryAddress);
    EXPECT_EQ(mmapBack.filePath, "/dev/null");
    EXPECT_EQ(frameBack, frame);
}

TEST(DaudioParcelTest, CutAndOversizedParcelsAreRefused)
{
    MessageParcel full;
    ASSERT_TRUE(WriteAdapterDescriptors(full, {{"one", {{1, 7, "p7"}}}, {"two", {{1, 8, "p8"}}}}));
    // Two bytes cannot hold the 32-bit count, eight end early in the list, and the last cut drops
    // only the final four bytes, so the failure comes after earlier entries were readable.
    for (size_t cut : {size_t(2), size_t(8), full.GetDataSize() - 4}) {
        MessageParcel shorter;
        shorter.WriteBuffer(reinterpret_cast<const void*>(full.GetData()), cut);
        // The old entry proves that a failed read clears the output instead of leaving former
        // content.
        std::vector<AudioAdapterDescriptor> list = {{"stale", {}}};
        EXPECT_FALSE(ReadAdapterDescriptors(shorter, list)) << cut;
        EXPECT_TRUE(list.empty());
    }
    struct Case {
        uint32_t count;
        const char* what;
    } counts[] = {{DAUDIO_PARCEL_LIST_MAX + 1, "above the limit"}, {1000, "more than the bytes hold"}};
    for (const Case& c : counts) {
        MessageParcel parcel;
        // The parcel is eight bytes in all: the claimed count and one zero word, far too little
        // for 1000 adapters.
        parcel.WriteUint32(c.count);
        parcel.WriteUint32(0);
        std::vector<AudioAdapterDescriptor> list;
        EXPECT_FALSE(ReadAdapterDescriptors(parcel, list)) << c.what;
    }
    MessageParcel bytes;
    // Claims 1920 bytes while only four follow.
    bytes.WriteUint32(1920);
    bytes.WriteUint32(0);
    std::vector<int8_t> frame;
    EXPECT_FALSE(ReadBytes(bytes, frame));
    EXPECT_TRUE(frame.empty());
}

TEST(DaudioParcelTest, DescriptorsAndLocalLookup)
{
    // Stubs compare these strings with the token of each request, so changing one cuts off peers
    // that use the old text.
    EXPECT_EQ(IAudioManager::GetDescriptor(), u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioManager");
    EXPECT_EQ(IAudioCallback::GetDescriptor(), u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioCallback");
    EXPECT_EQ(IAudioManager::Get("daudio_primary_service", true), nullptr);
}

}  // namespace

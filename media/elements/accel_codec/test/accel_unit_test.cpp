// The connection's listing of components (counts, conversions, once per
// process), the format and rate conversions, and the buffer manager's flag
// and registration lookups; the encoder's surface input (dynamic handles)
// against a component of the codec service stand-in.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec_zoqa_test_control.h"
#include "gst_test_env.h"
#include "zoqa_buffer_mgr.h"
#include "zoqa_codec_util.h"
#include "zoqa_init.h"
#include "zoqa_venc_in_buffer_mgr.h"
#include "zoqa_venc_params_mgr.h"

namespace {

using MIVO::Media::CapabilityData;
using MIVO::Media::ImgSize;
using MIVO::Media::Range;
using MIVO::Media::ZoqaInit;

// The record is zeroed before its fields are set, so a list that a case leaves alone reads as
// zeros. The type and role are plain integers, which lets a case pass values outside the enums.
// snprintf cuts a long name and always ends it with a zero, so a name without one has to be
// written by hand.
CodecCompCapability Record(const char* name, int32_t type, int32_t role) {
  CodecCompCapability cap;
  memset(&cap, 0, sizeof(cap));
  snprintf(cap.compName, sizeof(cap.compName), "%s", name);
  cap.type = type;
  cap.role = role;
  return cap;
}

// Fills from index 0 and leaves the rest as Record zeroed it. There is no bounds check: the list
// must fit the destination array.
void SetList(int32_t* dst, std::initializer_list<int32_t> values) {
  int i = 0;
  for (int32_t v : values) dst[i++] = v;
}

// The listing happens once per process: every case of it lives here, in order.
TEST(ZoqaInitListingTest, CountsConversionsAndOneListingPerProcess) {
  CodecZoqaResetControls();
  ZoqaInit& init = ZoqaInit::GetInstance();
  // Refused counts and a failed listing list nothing, and are asked again.
  for (int32_t count : {0, 1024, -5}) {
    // 1024 is refused here while 1023 is accepted further down, so the upper limit lies between
    // them. Had a refused count left a listing behind, the 1023 entries expected later would never
    // appear.
    CodecZoqaSetComponentCount(count);
    EXPECT_TRUE(init.GetCapabilitys().empty()) << count;
  }
  // 5 is an acceptable count, so the empty result that follows can only come from the failed
  // listing.
  CodecZoqaSetComponentCount(5);
  CodecZoqaFailListing(-1);
  EXPECT_TRUE(init.GetCapabilitys().empty());
  CodecZoqaFailListing(0);

  std::vector<CodecCompCapability> records;
  CodecCompCapability avc = Record("omx.test.avc", VIDEO_DECODER, MEDIA_ROLETYPE_VIDEO_AVC);
  // Read as pairs of profile and level: (0x1, 0x100), (0x1, 0x200), (0x2, 0x800). An AVC level
  // becomes the position of its bit, so 0x100 gives 8, 0x200 gives 9 and 0x800 gives 11. Pairs
  // with the same profile gather under one key, which gives {0: 8, 9} and {8: 11}.
  SetList(avc.supportProfiles, {0x1, 0x100, 0x1, 0x200, 0x2, 0x800});
  // Four values go in and three come out: a format without a media value is dropped, not reported
  // as unknown.
  SetList(avc.port.supportPixFmts, {24, 25, 7, 28});
  SetList(avc.port.bitRatemode, {2, 1, 3});
  // Width and height are judged apart. The width runs backwards, 4096 to 32, and comes out as 0,
  // 0; the height, 16 to 2160, is kept although its partner is bad. The alignment below, 4 and 2,
  // is read as a range too and ends as 0, 0 for the same reason.
  avc.port.minSize = {4096, 16};
  avc.port.maxSize = {32, 2160};
  avc.port.widthAlignment = 4;
  avc.port.heightAlignment = 2;
  // A block size is passed on as it stands, negative side included, unlike the ranges.
  avc.port.blockSize = {7, -3};
  // Groups of four: width, height, lowest rate, highest rate. The second 640x480 group replaces
  // the first, leaving 5 to 60. The group of zeros ends the list, so 1920x1080 behind it is never
  // reached.
  SetList(avc.port.measuredFrameRate, {640, 480, 1, 30, 640, 480, 5, 60, 0, 0, 0, 0, 1920, 1080, 1, 2});
  avc.canSwapWidthHeight = true;
  records.push_back(avc);
  CodecCompCapability unterminated = Record("", VIDEO_ENCODER, MEDIA_ROLETYPE_VIDEO_HEVC);
  // Every byte of the field is filled, so no terminating zero is left for a reader to stop at.
  memset(unterminated.compName, 'n', sizeof(unterminated.compName));
  // isVendor is the opposite of this flag: the first record leaves it zero and is listed as
  // vendor.
  unterminated.isSoftwareCodec = true;
  records.push_back(unterminated);
  CodecCompCapability unknown_profile = Record("omx.test.avc2", VIDEO_ENCODER, MEDIA_ROLETYPE_VIDEO_AVC);
  // 0x1 gives profile 0 and 0x8 gives 4, then 0x40 has no value and ends the scan. The last pair
  // proves that it ends and does not skip: 0x2 maps to 8 in the first record, yet no key 8 is
  // expected here.
  SetList(unknown_profile.supportProfiles, {0x1, 0x1, 0x8, 0x1, 0x40, 0x1, 0x2, 0x1});
  records.push_back(unknown_profile);
  CodecCompCapability high_tier = Record("omx.test.hevc", VIDEO_DECODER, MEDIA_ROLETYPE_VIDEO_HEVC);
  // The first pair gives profile 0 with level 1. The second pair's level, 0x2, is the high-tier
  // one, so the pair (0x2, 0x10) is not read.
  SetList(high_tier.supportProfiles, {0x1, 0x4, 0x1, 0x2, 0x2, 0x10});
  records.push_back(high_tier);
  CodecCompCapability hdr10plus = Record("omx.test.hevc2", VIDEO_DECODER, MEDIA_ROLETYPE_VIDEO_HEVC);
  SetList(hdr10plus.supportProfiles, {0x2000, 0x4});
  records.push_back(hdr10plus);
  // Neither the type nor the role has a mapping, so the entry stays in the list with -1 and
  // "invalid" and the indexes after it do not shift.
  records.push_back(Record("omx.test.odd", 9, 7));
  // The records travel as raw bytes, so CodecCompCapability must stay trivially copyable. Only six
  // are supplied for a count of 1023.
  std::vector<uint8_t> bytes(records.size() * sizeof(CodecCompCapability));
  memcpy(bytes.data(), records.data(), bytes.size());
  CodecZoqaSetRawCapabilities(bytes.data(), bytes.size());
  CodecZoqaSetComponentCount(1023);

  std::vector<CapabilityData> caps = init.GetCapabilitys();
  // An assertion that stops the test, since the checks below index into the vector.
  ASSERT_EQ(caps.size(), 1023u);
  const CapabilityData& a = caps[0];
  EXPECT_EQ(a.codecName, "omx.test.avc");
  EXPECT_EQ(a.codecType, 1);
  EXPECT_EQ(a.mimeType, "video/avc");
  EXPECT_TRUE(a.isVendor);
  EXPECT_EQ(a.profileLevelsMap, (std::map<int32_t, std::vector<int32_t>>{{0, {8, 9}}, {8, {11}}}));
  EXPECT_EQ(a.format, (std::vector<int32_t>{2, 3, 1}));
  EXPECT_EQ(a.bitrateMode, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(a.width, Range(0, 0));
  EXPECT_EQ(a.height, Range(16, 2160));
  EXPECT_EQ(a.alignment, Range(0, 0));
  EXPECT_EQ(a.blockSize, ImgSize(7, -3));
  EXPECT_EQ(a.measuredFrameRate, (std::map<ImgSize, Range>{{ImgSize(640, 480), Range(5, 60)}}));
  EXPECT_TRUE(a.componentFlag);
  // A name that fills its field is read up to the field's end, not past it.
  EXPECT_EQ(caps[1].codecName, std::string(CODEC_NAME_LENGTH, 'n'));
  EXPECT_EQ(caps[1].codecType, 0);
  EXPECT_FALSE(caps[1].isVendor);
  EXPECT_EQ(caps[2].profileLevelsMap, (std::map<int32_t, std::vector<int32_t>>{{0, {0}}, {4, {0}}}));
  // An HEVC high-tier level ends the scan; Main 10 HDR10+ has no media value.
  EXPECT_EQ(caps[3].profileLevelsMap, (std::map<int32_t, std::vector<int32_t>>{{0, {1}}}));
  EXPECT_TRUE(caps[4].profileLevelsMap.empty());
  EXPECT_EQ(caps[5].codecType, -1);
  EXPECT_EQ(caps[5].mimeType, "invalid");
  EXPECT_EQ(caps[6].mimeType, "invalid");  // zero-filled tail

  // Listed once: the manager is not asked again.
  CodecZoqaSetComponentCount(3);
  EXPECT_EQ(init.GetCapabilitys().size(), 1023u);
  CodecZoqaResetControls();
}

TEST(ZoqaCodecUtilTest, FormatAndCodingTables) {
  using MIVO::Media::ZoqaCodecUtil;
  EXPECT_EQ(ZoqaCodecUtil::CompressionGstToZoqa(GST_AVC), 7);
  EXPECT_EQ(ZoqaCodecUtil::CompressionGstToZoqa(GST_HEVC), 11);
  // A coding without an entry gives 0, whereas a pixel format without one gives 0x7FFFFFFF;
  // callers have to test for different values.
  EXPECT_EQ(ZoqaCodecUtil::CompressionGstToZoqa(static_cast<GstCompressionFormat>(2)), 0);
  struct Case {
    GstVideoFormat gst;
    int32_t zoqa;
  };
  // Each pair is checked in both directions, so the two tables must stay inverses of each other.
  for (Case c : {Case{GST_VIDEO_FORMAT_NV12, 24}, Case{GST_VIDEO_FORMAT_NV21, 25}, Case{GST_VIDEO_FORMAT_RGBA, 12}}) {
    EXPECT_EQ(ZoqaCodecUtil::FormatGstToZoqa(c.gst), c.zoqa);
    EXPECT_EQ(ZoqaCodecUtil::FormatZoqaToGst(static_cast<CodecPixelFormat>(c.zoqa)), c.gst);
  }
  // I420 has no entry either way.
  EXPECT_EQ(ZoqaCodecUtil::FormatGstToZoqa(GST_VIDEO_FORMAT_I420), 0x7FFFFFFF);
  EXPECT_EQ(ZoqaCodecUtil::FormatZoqaToGst(CODEC_PIXEL_FMT_YCBCR_420_P), GST_VIDEO_FORMAT_UNKNOWN);
}

TEST(ZoqaVencParamsTest, KeyFrameDistanceNeverWraps) {
  struct Case {
    uint32_t rate;
    int32_t interval;
    uint32_t frames;
  };
  // The distance is rate times interval over 1000, never below 1: 30 fps over 33 ms is 0.99 and
  // gives 1, as does an interval of 0. The last case works out at 8,000,000,000,000 frames, which
  // must stop at UINT32_MAX; its product does not even fit 32 bits before the division.
  for (Case c : {Case{30, 1000, 30}, Case{30, 33, 1}, Case{1, 1000, 1}, Case{30, 0, 1}, Case{60, 2000, 120},
                 Case{4000000, 2000000000, UINT32_MAX}}) {
    EXPECT_EQ(MIVO::Media::ZoqaVencParamsMgr::KeyFrameDistance(c.rate, c.interval), c.frames)
        << c.rate << " fps, " << c.interval << " ms";
  }
}

// Makes the lookup and flag calls public and counts the manager's two lists, so a test can see a
// registration move between them without a component behind the manager.
class BufferMgrProbe : public MIVO::Media::ZoqaBufferMgr {
 public:
  using ZoqaBufferMgr::GetCodecBuffer;
  using ZoqaBufferMgr::SetFlagToBuffer;
  size_t Available() const { return availableBuffers_.size(); }
  size_t Coding() const { return codingBuffers_.size(); }
  // Only the key is set, and the entry goes straight into the free list; no component takes part.
  void AddRegistration(intptr_t key) {
    auto wrap = std::make_shared<MIVO::Media::ZoqaBufferWrap>();
    wrap->buf = key;
    availableBuffers_.push_back(wrap);
  }
};

// The descriptor number serves only as the lookup key in these tests. The caller owns the returned
// reference.
GstBuffer* FdBuffer(intptr_t fd) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, 64, nullptr);
  GstBufferFdConfig config = {};
  config.length = 64;
  config.totalSize = 64;
  gst_buffer_add_buffer_fd_meta(buffer, fd, &config);
  return buffer;
}

TEST(ZoqaBufferMgrTest, ComponentFlagsReachTheMeta) {
  MIVO::Media::testing::InitGstOnce();
  BufferMgrProbe mgr;
  GstBuffer* buffer = FdBuffer(3);
  struct Case {
    uint32_t omx;
    uint32_t meta;
  };
  // Each bit is translated by itself: 0xA1 is 0x80 + 0x20 + 0x1, which gives 8 + 2 + 1 = 11. The
  // cases share one buffer, so the 0 after 0xA1 also shows that the old flag is overwritten and
  // not merged.
  for (Case c : {Case{0xA1, 11}, Case{0, 0}, Case{0x20, 2}, Case{0x80, 8}, Case{0x1, 1}}) {
    mgr.SetFlagToBuffer(buffer, c.omx);
    EXPECT_EQ(gst_buffer_get_buffer_type_meta(buffer)->bufferFlag, c.meta) << std::hex << c.omx;
  }
  gst_buffer_unref(buffer);
}

TEST(ZoqaBufferMgrTest, LookupByMemoryKey) {
  MIVO::Media::testing::InitGstOnce();
  BufferMgrProbe mgr;
  mgr.AddRegistration(5);
  mgr.AddRegistration(7);
  // Two ways to miss: key 9 matches neither registration, and the bare buffer carries no
  // descriptor meta at all. Neither may use up a free entry.
  GstBuffer* unknown = FdBuffer(9);
  GstBuffer* known = FdBuffer(7);
  GstBuffer* bare = gst_buffer_new_allocate(nullptr, 16, nullptr);
  EXPECT_EQ(mgr.GetCodecBuffer(unknown), nullptr);
  EXPECT_EQ(mgr.GetCodecBuffer(bare), nullptr);
  EXPECT_EQ(mgr.Available(), 2u);
  EXPECT_EQ(mgr.Coding(), 0u);
  // Set before the lookup, because GetCodecBuffer copies the time into the record it returns.
  GST_BUFFER_PTS(known) = 42;
  auto wrap = mgr.GetCodecBuffer(known);
  ASSERT_NE(wrap, nullptr);
  EXPECT_EQ(wrap->buf, 7);
  EXPECT_EQ(wrap->omxBuffer.pts, 42);
  EXPECT_EQ(wrap->omxBuffer.filledLen, 64u);
  // Registration 7 has moved from the free list to the coding list; 5 stays free.
  EXPECT_EQ(mgr.Available(), 1u);
  EXPECT_EQ(mgr.Coding(), 1u);
  EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(known), 2);  // the coding entry holds one
  mgr.ClearCodingBuffers();
  EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(known), 1);
  for (GstBuffer* b : {unknown, known, bare}) gst_buffer_unref(b);
}

class VencInProbe : public MIVO::Media::ZoqaVencInBufferMgr {
 public:
  size_t Available() const { return availableBuffers_.size(); }
  size_t Coding() const { return codingBuffers_.size(); }
};

// Surface input: as many null entries as the component's input count give
// that many type-8 records at Preprocessing (a wrong count none); a frame
// takes the oldest free record with its handle, size, fence and time; a
// frame without meta takes none.
TEST(ZoqaVencInBufferMgrTest, DynamicHandleRecordsPerFrame) {
  MIVO::Media::testing::InitGstOnce();
  CodecComponentManager* manager = GetCodecComponentManager();
  ASSERT_NE(manager, nullptr);
  CodecCallbackType* callbacks = CodecCallbackTypeStubGetInstance();
  CodecComponentType* component = nullptr;
  uint32_t id = 0;
  char name[] = "omx.vna.video.encoder.avc";
  ASSERT_EQ(manager->CreateComponent(&component, &id, name, 0, callbacks), 0);
  // The version is needed for the parameter structure below and for the manager's Init.
  CompVerInfo version = {};
  ASSERT_EQ(component->GetComponentVersion(component, &version), 0);
  OmxCodecBuffer early = {};
  early.size = sizeof(early);
  early.bufferType = CODEC_BUFFER_TYPE_DYNAMIC_HANDLE;
  EXPECT_NE(component->UseBuffer(component, 0, &early), 0);  // the port has not chosen dynamic handles
  // Fields go by position: size, version, port 0, buffer type. This has to precede the manager's
  // work, as the component has just refused such a record without it.
  UseBufferType use = {sizeof(use), version.compVersion, 0, CODEC_BUFFER_TYPE_DYNAMIC_HANDLE};
  ASSERT_EQ(component->SetParameter(component, OMX_IndexParamUseBufferType, reinterpret_cast<int8_t*>(&use),
                                    sizeof(use)),
            0);
  OMX_PARAM_PORTDEFINITIONTYPE def = {};
  def.nSize = sizeof(def);
  def.nPortIndex = 0;
  ASSERT_EQ(component->GetParameter(component, OMX_IndexParamPortDefinition, reinterpret_cast<int8_t*>(&def),
                                    sizeof(def)),
            0);
  const size_t count = def.nBufferCountActual;
  // More than one is needed so that count - 1 is a wrong but non-empty list. With a count of 1 it
  // would be empty and meet the -1 answer instead.
  ASSERT_GT(count, 1u);
  {
    // The inner block ends the manager's life before the component it was given in Init is
    // destroyed.
    VencInProbe mgr;
    mgr.Init(component, 0, version);
    EXPECT_EQ(mgr.UseBuffers({}), -1);
    // "BufferNum error": nothing to register, which fails at once rather
    // than as a hang in the move to Idle.
    EXPECT_EQ(mgr.UseBuffers(std::vector<GstBuffer*>(count - 1, nullptr)), 0);
    EXPECT_EQ(mgr.Preprocessing(), -1);
    EXPECT_EQ(mgr.Available(), 0u);
    // The same manager recovers from the wrong count once it gets a list of the right length.
    EXPECT_EQ(mgr.UseBuffers(std::vector<GstBuffer*>(count, nullptr)), 0);
    EXPECT_EQ(mgr.Preprocessing(), 0);
    ASSERT_EQ(mgr.Available(), count);

    GstBuffer* bare = gst_buffer_new_allocate(nullptr, 16, nullptr);
    EXPECT_EQ(mgr.GetCodecBuffer(bare), nullptr);
    EXPECT_EQ(mgr.Available(), count);
    static int handle = 0;  // only its address travels
    GstBuffer* frame = gst_buffer_new();
    // By position, 56 is the size and 9 the fence; both are looked for in the record below.
    GstBufferHandleConfig config = {56, 9, 0, 0, 0, 0, 0};
    gst_buffer_add_buffer_handle_meta(frame, reinterpret_cast<intptr_t>(&handle), &config);
    GST_BUFFER_PTS(frame) = 1234;
    auto wrap = mgr.GetCodecBuffer(frame);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->omxBuffer.bufferType, static_cast<uint32_t>(CODEC_BUFFER_TYPE_DYNAMIC_HANDLE));
    EXPECT_EQ(wrap->omxBuffer.buffer, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&handle)));
    EXPECT_EQ(wrap->omxBuffer.bufferLen, 56u);
    EXPECT_EQ(wrap->omxBuffer.fenceFd, 9);
    EXPECT_EQ(wrap->omxBuffer.pts, 1234);
    EXPECT_NE(wrap->omxBuffer.bufferId, 0u);  // the component's id
    EXPECT_EQ(mgr.Available(), count - 1);
    EXPECT_EQ(mgr.Coding(), 1u);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(frame), 2);  // held until the component gives the record back
    // The component gives it back: the frame is let go, the record is free.
    EXPECT_EQ(mgr.CodecBufferAvailable(&wrap->omxBuffer), 0);
    EXPECT_EQ(GST_MINI_OBJECT_REFCOUNT_VALUE(frame), 1);
    EXPECT_EQ(mgr.Available(), count);
    // Done while the component still exists.
    EXPECT_EQ(mgr.FreeBuffers(), 0);
    gst_buffer_unref(frame);
    gst_buffer_unref(bare);
  }
  manager->DestroyComponent(id);
  CodecComponentTypeRelease(component);
  CodecCallbackTypeStubRelease(callbacks);
}

}  // namespace

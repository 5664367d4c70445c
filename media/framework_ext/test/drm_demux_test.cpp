// DRM information of protected streams seen through the demuxers: the
// MPEG-TS demuxer's announcement and protection metadata, and the HLS
// demuxer's key lines.
#include <gst/app/gstappsrc.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "drm_ts.h"
#include "gst_test_env.h"
#include "test_elements.h"
#include "ts_writer.h"

namespace MIVO {
namespace Media {
namespace {

using testing::Bytes;
using testing::TsWriter;

// Marks a SEI message as CEI. AccessUnit puts it at the front of the payload.
const uint8_t kCeiUuid[16] = {0x70, 0xc1, 0xdb, 0x9f, 0x66, 0xae, 0x41, 0x27,
                              0xbf, 0xc0, 0xbb, 0x19, 0x81, 0x69, 0x4b, 0x66};

// Builds the smallest pssh box: a 4-byte big-endian size of 32, the type, 4 zero bytes of version
// and flags, the 16-byte system id, and a data size of zero. Filling the system id with one value
// lets a test expect Bytes(16, id).
Bytes Pssh(uint8_t id) {
  Bytes box(32, 0);
  box[3] = 32;
  std::memcpy(&box[4], "pssh", 4);
  std::fill(box.begin() + 12, box.begin() + 28, id);
  return box;
}

// An H.264 access unit: optional CEI SEI, then a slice.
Bytes AccessUnit(int cei_flags, uint8_t key, uint8_t iv) {
  Bytes au;
  // A negative value leaves the SEI out altogether. That differs from flags of 0, which send a SEI
  // without a key id.
  if (cei_flags >= 0) {
    Bytes body(kCeiUuid, kCeiUuid + 16);
    body.push_back(static_cast<uint8_t>(cei_flags));
    // Bit 0x80 announces a key id, so the 16 bytes are present just when it is set. The key
    // argument is ignored otherwise.
    if (cei_flags & 0x80) body.insert(body.end(), 16, key);
    // Length of the IV that follows. The body comes to 50 bytes with a key id and 34 without, so
    // its size fits the single size byte written below.
    body.push_back(16);
    body.insert(body.end(), 16, iv);
    au.insert(au.end(), {0, 0, 0, 1, 0x06, 0x05, static_cast<uint8_t>(body.size())});
    au.insert(au.end(), body.begin(), body.end());
    // Stop bit and padding that close the SEI unit.
    au.push_back(0x80);
  }
  au.insert(au.end(), {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21, 0xA0, 0x11, 0x22});
  return au;
}

// What the demuxer callbacks collect. They run on streaming threads, so the mutex is held for
// every write; a test may read without it once the pipeline has stopped.
struct Seen {
  std::mutex mutex;
  std::vector<std::pair<guint, Bytes>> announcements;  // count, first UUID
  std::vector<Bytes> first_boxes;                      // the first entry's box, by its length field
  std::vector<std::string> video;                      // "kid/iv" or "-" per buffer
  int audio_buffers = 0;
  int audio_protected = 0;
};

// Boils the protection metadata down to one comparable text. A key id of 0x11 bytes and an IV of
// 0x21 bytes with cbcs give "17/33 cbcs 3:9", since the first byte of each is printed in decimal.
std::string Describe(GstBuffer* buffer) {
  GstProtectionMeta* meta = gst_buffer_get_protection_meta(buffer);
  if (meta == nullptr) return "-";
  auto first = [&](const char* field) {
    const GValue* value = gst_structure_get_value(meta->info, field);
    // A missing field shows as "?", which no real byte value prints as, so it cannot match an
    // expected text by accident.
    if (value == nullptr) return std::string("?");
    guint8 byte = 0;
    gst_buffer_extract(gst_value_get_buffer(value), 0, &byte, 1);
    return std::to_string(byte);
  };
  const gchar* mode = gst_structure_get_string(meta->info, "cipher-mode");
  // Both stay 0 when the structure lacks the field, so an absent pattern and 0:0 look the same in
  // the text.
  guint crypt = 0;
  guint skip = 0;
  gst_structure_get_uint(meta->info, "crypt_byte_block", &crypt);
  gst_structure_get_uint(meta->info, "skip_byte_block", &skip);
  return first("kid") + "/" + first("iv") + " " + (mode ? mode : "?") + " " + std::to_string(crypt) + ":" +
         std::to_string(skip);
}

// Handles the signal for both demuxers. An entry is a 16-byte UUID, 2048 bytes of box and a 4-byte
// length; the first entry is copied out and the rest are covered by the count.
gint OnDrmInfo(GstElement*, gpointer entries, guint count, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  const auto* first = static_cast<const uint8_t*>(entries);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->announcements.emplace_back(count, Bytes(first, first + 16));
  uint32_t length = 0;
  std::memcpy(&length, first + 2064, sizeof(length));
  // The length is capped at 2048, the room for the box, so a larger value cannot carry the copy
  // beyond that field.
  seen->first_boxes.emplace_back(first + 16, first + 16 + std::min<uint32_t>(length, 2048));
  return 0;
}

GstPadProbeReturn OnBuffer(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* seen = static_cast<Seen*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  std::lock_guard<std::mutex> lock(seen->mutex);
  // The demuxer's pads are told apart by name. Whatever does not start with "video" is counted as
  // audio.
  if (g_str_has_prefix(GST_PAD_NAME(pad), "video")) {
    seen->video.push_back(Describe(buffer));
  } else {
    seen->audio_buffers++;
    if (gst_buffer_get_protection_meta(buffer) != nullptr) seen->audio_protected++;
  }
  return GST_PAD_PROBE_OK;
}

// Gives each new pad a sink of its own, so no stream ends in a not-linked error, and attaches the
// probe that fills Seen.
void OnPadAdded(GstElement* demux, GstPad* pad, gpointer data) {
  // gst_element_get_parent returns a reference, which is given back at the end of the function.
  GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(demux));
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  // Without sync the stream runs as fast as it can be parsed. Without async a sink that is added
  // late does not make the running pipeline wait for its preroll.
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), sink);
  // An element added to a running bin stays in its old state until told otherwise, and a sink in
  // NULL would refuse the data.
  gst_element_sync_state_with_parent(sink);
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, sink_pad);
  gst_object_unref(sink_pad);
  // Installed while pad-added is still being handled, before the demuxer pushes data on the pad,
  // so the first buffer is seen too.
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, OnBuffer, data, nullptr);
  gst_object_unref(pipeline);
}

// Runs `appsrc ! tsdemux` over the stream to EOS.
bool Demux(const Bytes& ts, Seen* seen) {
  GstElement* pipeline = gst_parse_launch("appsrc name=src format=bytes ! tsdemux name=demux", nullptr);
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstElement* demux = gst_bin_get_by_name(GST_BIN(pipeline), "demux");
  // Both handlers are connected before PLAYING, as announcements and pads come as soon as the
  // first tables are parsed.
  g_signal_connect(demux, "drm-info-updated", G_CALLBACK(OnDrmInfo), seen);
  g_signal_connect(demux, "pad-added", G_CALLBACK(OnPadAdded), seen);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBuffer* buffer = gst_buffer_new_memdup(ts.data(), ts.size());
  // Takes over the buffer, so there is no unref here. The whole stream goes in as one buffer,
  // directly followed by end of stream.
  gst_app_src_push_buffer(GST_APP_SRC(src), buffer);
  gst_app_src_end_of_stream(GST_APP_SRC(src));
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  // A timeout leaves the message null. That and an error both make the function return false.
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message) gst_message_unref(message);
  gst_object_unref(bus);
  // Waits for the streaming threads to end. This is what allows callers to read Seen without its
  // lock after Demux returns.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(demux);
  gst_object_unref(pipeline);
  return eos;
}

class DrmDemuxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::InitGstOnce();
    testing::RegisterTestElements();
  }
};

// Follows the protection state over four pictures: key id and IV given, both reused, a clear unit,
// then protected again. The audio track of the same program must stay unmarked.
TEST_F(DrmDemuxTest, ProtectedTransportStreamAnnouncesOnceAndMarksVideoBuffers) {
  Bytes drm = {0x02, 0x01};  // video algorithm 2: cbcs 3:9
  Bytes box = Pssh(0x5A);
  drm.insert(drm.end(), box.begin(), box.end());

  TsWriter ts;
  ts.Null(8);
  ts.Pat();
  ts.Pmt(drm);
  ts.Pmt(drm);  // the same PMT again: nothing new to announce
  // PES times count in 90 kHz units, so the step of 3600 below is 40 ms.
  uint64_t pts = 90000;
  // Captures pts by reference, so each call uses the time of the video unit just written.
  auto audio = [&] { ts.Pes(TsWriter::kAudioPid, 0xC0, pts, {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0}); };
  ts.Pes(TsWriter::kVideoPid, 0xE0, pts, AccessUnit(0x80, 0x11, 0x21));
  audio();
  pts += 3600;
  ts.Pes(TsWriter::kVideoPid, 0xE0, pts, AccessUnit(-1, 0, 0));  // no CEI: key reused
  audio();
  pts += 3600;
  // Flags of 0 carry no key id but still an IV of 0x23 bytes. This picture is unmarked, yet its IV
  // is the one that the next picture reports.
  ts.Pes(TsWriter::kVideoPid, 0xE0, pts, AccessUnit(0x00, 0, 0x23));  // clear unit
  pts += 3600;
  ts.Pes(TsWriter::kVideoPid, 0xE0, pts, AccessUnit(-1, 0, 0));  // re-armed, IV of the clear unit
  ts.Pat();
  ts.Pmt(drm);

  Seen seen;
  ASSERT_TRUE(Demux(ts.data(), &seen));
  ASSERT_EQ(seen.announcements.size(), 1u);
  EXPECT_EQ(seen.announcements[0].first, 1u);
  EXPECT_EQ(seen.announcements[0].second, Bytes(16, 0x5A));
  // 0x11 is 17, 0x21 is 33 and 0x23 is 35. The last entry keeps the key id of the first picture
  // and takes its IV from the clear one.
  EXPECT_EQ(seen.video, (std::vector<std::string>{"17/33 cbcs 3:9", "17/33 cbcs 3:9", "-", "17/35 cbcs 3:9"}));
  EXPECT_GT(seen.audio_buffers, 0);
  EXPECT_EQ(seen.audio_protected, 0);
}

TEST_F(DrmDemuxTest, ClearStreamCarriesNoMetadata) {
  TsWriter ts;
  ts.Null(8);
  ts.Pat();
  // No DRM data in the PMT. The first picture still brings a complete CEI, so the test shows that
  // a CEI alone does not mark buffers.
  ts.Pmt({});
  ts.Pes(TsWriter::kVideoPid, 0xE0, 90000, AccessUnit(0x80, 0x11, 0x21));
  ts.Pes(TsWriter::kVideoPid, 0xE0, 93600, AccessUnit(-1, 0, 0));
  Seen seen;
  ASSERT_TRUE(Demux(ts.data(), &seen));
  EXPECT_TRUE(seen.announcements.empty());
  EXPECT_EQ(seen.video, (std::vector<std::string>{"-", "-"}));
}

// The protected twins drm_ts_tool makes of t.ts (key id 8f1e..., IV f0e1...,
// system id 3d5e...).
const Bytes kToolKeyId = {0x8f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                          0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
// Used in both directions: as the UUID expected from the drm.ts fixture and as an option for the
// streams made in memory.
const Bytes kToolSystemId = {0x3d, 0x5e, 0x6d, 0x35, 0x9b, 0x9a, 0x41, 0xe8,
                             0xb8, 0x43, 0xdd, 0x3c, 0x6e, 0x72, 0xc4, 0x2c};

// A file that cannot be opened gives an empty result, not an error, so the failure shows up in the
// checks that follow.
Bytes ReadFixture(const std::string& name) {
  std::ifstream in(testing::FixturePath(name), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(DrmDemuxTest, ToolStreamAnnouncesItsKeySystemAndMarksEveryVideoBuffer) {
  Seen seen;
  ASSERT_TRUE(Demux(ReadFixture("drm.ts"), &seen));
  ASSERT_EQ(seen.announcements.size(), 1u);
  EXPECT_EQ(seen.announcements[0].first, 1u);
  EXPECT_EQ(seen.announcements[0].second, kToolSystemId);
  // The whole pssh box: size, type, system id, then the key id as its data.
  ASSERT_EQ(seen.first_boxes[0].size(), 48u);
  // The box is 48 bytes: 32 of header fields as in Pssh, then the 16-byte key id as data from
  // offset 32. OnDrmInfo adds box and announcement together, so the size check above also covers
  // first_boxes[0].
  EXPECT_EQ(Bytes(seen.first_boxes[0].begin() + 4, seen.first_boxes[0].begin() + 8), Bytes({'p', 's', 's', 'h'}));
  EXPECT_EQ(Bytes(seen.first_boxes[0].begin() + 32, seen.first_boxes[0].end()), kToolKeyId);
  EXPECT_EQ(seen.video.size(), 75u);
  // 143 is 0x8f and 240 is 0xf0, the first bytes of key id and IV. The size and this count
  // together show that no video buffer lacks the mark.
  EXPECT_EQ(std::count(seen.video.begin(), seen.video.end(), "143/240 cbcs 3:9"), 75);
  EXPECT_GT(seen.audio_buffers, 0);
  EXPECT_EQ(seen.audio_protected, 0);

  // The clear twin must yield the same 75 video buffers with nothing attached, which ties the
  // difference to the protection.
  Seen twin;
  ASSERT_TRUE(Demux(ReadFixture("drm_clear.ts"), &twin));
  EXPECT_TRUE(twin.announcements.empty());
  EXPECT_EQ(twin.video, std::vector<std::string>(75, "-"));
}

// Makes a protected stream from t.ts in memory for each scheme and demuxes it. The cbcs and sm4s
// schemes must arrive with pattern 3:9, cbc1 and sm4c with 2:0.
TEST_F(DrmDemuxTest, ToolSchemesReachTheBuffersAsTheirCipherAndPattern) {
  const struct {
    const char* scheme;
    const char* expected;
  } kCases[] = {
      {"cbcs", "143/240 cbcs 3:9"}, {"sm4s", "143/240 sm4s 3:9"},
      {"cbc1", "143/240 cbc1 2:0"}, {"sm4c", "143/240 sm4c 2:0"},
  };
  Bytes input = ReadFixture("t.ts");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.scheme);
    testing::DrmTsOptions options;
    ASSERT_TRUE(testing::ParseDrmScheme(c.scheme, &options.scheme));
    options.key = Bytes(16, 0x2b);
    options.key_id = kToolKeyId;
    // Its first byte is the 240 in the expected texts; the 143 comes from the key id.
    options.iv = Bytes(16, 0xf0);
    options.system_id = kToolSystemId;
    testing::DrmTsOutput output;
    std::string error;
    ASSERT_TRUE(testing::MakeDrmTs(input, options, &output, &error)) << error;
    EXPECT_EQ(output.pictures, 75);
    // The exact count is left open. It must be above zero, or the two outputs could be equal
    // without anything having been encrypted.
    EXPECT_GT(output.encrypted, 0);
    // The twin differs only in the PMT and the encrypted spans.
    ASSERT_EQ(output.protected_ts.size(), output.clear_ts.size());
    Seen seen;
    ASSERT_TRUE(Demux(output.protected_ts, &seen));
    EXPECT_EQ(std::count(seen.video.begin(), seen.video.end(), c.expected), 75);
  }
}

TEST_F(DrmDemuxTest, ToolRefusesWhatItCannotProtect) {
  testing::DrmTsOptions good;
  // A valid set of options as the starting point, so each case fails for the one thing it changes.
  good.key = good.key_id = good.iv = good.system_id = Bytes(16, 0x11);
  // Whole packets with sync bytes and a PAT, so the input passes the earlier format checks and
  // fails for the missing PMT.
  TsWriter no_pmt;
  no_pmt.Null(2);
  no_pmt.Pat();
  Bytes t = ReadFixture("t.ts");
  using Tweak = void (*)(testing::DrmTsOptions&);
  // For cases where the input is at fault and the options stay valid. Lambdas without captures
  // convert to the plain function pointer that the table stores.
  const Tweak keep = [](testing::DrmTsOptions&) {};
  const struct {
    const char* name;
    Bytes input;
    Tweak tweak;
    const char* error;
  } kCases[] = {
      {"not whole packets", Bytes(100, 0x47), keep, "188-byte packets"},
      {"no sync byte", Bytes(376, 0x00), keep, "no sync byte"},
      {"no PMT", no_pmt.data(), keep, "no PMT"},
      {"short key", t, [](testing::DrmTsOptions& o) { o.key.resize(8); }, "16 bytes"},
      // The CEI is read without emulation prevention.
      {"key id with a start code", t, [](testing::DrmTsOptions& o) { o.key_id[4] = o.key_id[5] = 0; o.key_id[6] = 1; },
       "cannot carry"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh copy per case keeps a tweak, such as the shortened key, from reaching the next one.
    testing::DrmTsOptions options = good;
    c.tweak(options);
    testing::DrmTsOutput output;
    std::string error;
    EXPECT_FALSE(testing::MakeDrmTs(c.input, options, &output, &error));
    // Looks for a part of the message, so the wording around it may change while the reason must
    // still be named.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// HLS: the key lines of a media playlist whose fragments stall.
class HlsDrmTest : public DrmDemuxTest {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/mivo-hlsdrm-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    // Clears records of earlier tests. An old blocked request for a.ts would otherwise satisfy the
    // wait in Play before this pipeline has done anything.
    testing::ResetNetworkRecords();
  }
  void TearDown() override {
    if (pipeline_) {
      // Stops the threads that write to seen_ before the fixture and its members go away.
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
    unlink((dir_ + "/index.m3u8").c_str());
    rmdir(dir_.c_str());
  }

  // The demuxer is created inside playbin while it runs, so it cannot be connected up front. This
  // catches it at any depth as it is added, before it has parsed the playlist.
  static void OnElement(GstBin*, GstBin*, GstElement* element, gpointer data) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr && std::strcmp(GST_OBJECT_NAME(factory), "hlsdemux") == 0) {
      g_signal_connect(element, "drm-info-updated", G_CALLBACK(OnDrmInfo), data);
    }
  }

  // Plays a VOD media playlist with the given key lines until its first
  // fragment is requested.
  void Play(const std::string& key_lines) {
    std::string path = dir_ + "/index.m3u8";
    // The stream is a temporary and closes with this statement, so the playlist is complete on
    // disk before playbin reads it.
    std::ofstream(path) << "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n" << key_lines
                        << "#EXTINF:2.0,\nmivotest://stall/a.ts\n#EXTINF:2.0,\nmivotest://stall/b.ts\n#EXT-X-ENDLIST\n";
    pipeline_ = gst_element_factory_make("playbin", nullptr);
    g_object_set(pipeline_, "uri", ("file://" + path).c_str(), "video-sink", gst_element_factory_make("fakesink", nullptr),
                 "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    // Must precede the state change, or the demuxer could be added before anyone listens.
    g_signal_connect(pipeline_, "deep-element-added", G_CALLBACK(OnElement), &seen_);
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // Key lines are read with the playlist, ahead of the fragments. Once a.ts is requested and
    // stalls, an announcement from them has been made.
    ASSERT_TRUE(testing::WaitForRecords(
        [](const std::vector<testing::NetworkRecord>& r) {
          for (const auto& record : r) {
            if (record.uri == "mivotest://stall/a.ts" && record.blocked) return true;
          }
          return false;
        },
        10000));
  }

  std::string dir_;
  GstElement* pipeline_ = nullptr;
  Seen seen_;
};

TEST_F(HlsDrmTest, Base64KeyLineAnnouncesOneEntry) {
  // Encodes the 32 bytes of the box for a data: URI, so the DRM information arrives inside the
  // playlist and needs no request of its own.
  gchar* box = g_base64_encode(Pssh(0x3C).data(), 32);
  std::string line = std::string("#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,") + box +
                     "\",KEYFORMAT=\"com.example\"\n";
  g_free(box);
  Play(line + line);  // the same box twice: one entry
  // The lock is needed here, unlike after Demux: the pipeline is still up and its threads may call
  // OnDrmInfo.
  std::lock_guard<std::mutex> lock(seen_.mutex);
  ASSERT_EQ(seen_.announcements.size(), 1u);
  EXPECT_EQ(seen_.announcements[0].first, 1u);
  EXPECT_EQ(seen_.announcements[0].second, Bytes(16, 0x3C));
}

// The key URI points at the stalling source as well. A key download would therefore leave a
// record, and the check of the records below would find it.
TEST_F(HlsDrmTest, OrdinaryAes128KeyLineGivesNoEntryAndNoKeyDownload) {
  Play("#EXT-X-KEY:METHOD=AES-128,URI=\"mivotest://stall/key\"\n");
  std::lock_guard<std::mutex> lock(seen_.mutex);
  EXPECT_TRUE(seen_.announcements.empty());
  // The fragment is fetched directly, without a key request first.
  for (const auto& record : testing::NetworkRecords()) EXPECT_NE(record.uri, "mivotest://stall/key");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

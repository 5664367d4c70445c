// Real pipelines through the decoder and encoder bases with the software
// codec core behind them: the "_soft" elements of the test plug-in must
// decode to the same pictures as GStreamer's own decoders and encode
// streams with the asked key frames and rate.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <numeric>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gst_producer_surface_pool.h"
#include "gst_surface_allocator.h"
#include "gst_test_env.h"
#include "surface.h"
#include "surface_test_util.h"

namespace {

std::string Fixture(const char* name) { return std::string(MIVO_CODEC_FIXTURE_DIR) + "/" + name; }

// The plug-in is loaded once per process: the static local runs its lambda on the first call and
// keeps the outcome, so a failed load is reported in detail once and later calls fail on the
// assertion alone. ASSERT_TRUE needs a function returning void, which is why the result is not
// handed back.
void LoadSoftPlugin() {
  MIVO::Media::testing::InitGstOnce();
  static bool loaded = [] {
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(MIVO_SOFT_CODEC_PLUGIN, &error);
    if (plugin == nullptr) {
      ADD_FAILURE() << "soft codec plug-in: " << (error != nullptr ? error->message : "?");
      if (error != nullptr) g_error_free(error);
      return false;
    }
    // The registry keeps its own reference, so the "_soft" elements can still be created after
    // this one is dropped.
    gst_object_unref(plugin);
    return true;
  }();
  ASSERT_TRUE(loaded);
}

// One decoded picture reduced to its time and the MD5 of its mapped bytes. Two runs can then be
// compared whole, without keeping the pixels of either.
struct Picture {
  GstClockTime pts;
  std::string checksum;
  bool operator==(const Picture& other) const { return pts == other.pts && checksum == other.checksum; }
};

// `error` covers both a description that would not parse and an error message on the bus. `eos`
// tells a stream that ended from one where the sink's wait ran out.
struct PipelineRun {
  std::vector<Picture> pictures;
  std::vector<std::pair<int, int>> resized;  // sizes of the decoder's "resolution-changed"
  bool error = false;
  bool eos = false;
};

// Runs `description` (ending in an appsink named "sink") to the end;
// `setup` sees the pipeline before it starts.
PipelineRun RunPipeline(const std::string& description,
                        const std::function<void(GstElement*)>& setup = nullptr) {
  // The limit applies to the wait for each sample, not to the whole run. A long stream may take
  // more than a minute as long as pictures keep arriving.
  const GstClockTime timeout = 60 * GST_SECOND;
  PipelineRun run;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // gst_parse_launch may return a partly built pipeline together with an error, so either sign
  // counts as failure and both objects are released when present.
  if (pipeline == nullptr || error != nullptr) {
    ADD_FAILURE() << description << ": " << (error != nullptr ? error->message : "?");
    if (error != nullptr) g_error_free(error);
    if (pipeline != nullptr) gst_object_unref(pipeline);
    run.error = true;
    return run;
  }
  // Properties, signal handlers and pad probes set here are in place before the first buffer
  // flows. The elements exist by now, so `setup` can find them by name.
  if (setup) setup(pipeline);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  // Without this the sink would hold each picture back until its clock time, and the test would
  // take as long as the clip plays.
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  // A null sample means end of stream, a timeout or a sink that stopped. The loop can't tell these
  // apart, so the end of stream is asked for separately below.
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), timeout)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo info = GST_MAP_INFO_INIT;
    if (gst_buffer_map(buffer, &info, GST_MAP_READ)) {
      gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, info.data, info.size);
      // The std::string member copies the digest, so the GLib string can be freed right after.
      run.pictures.push_back({GST_BUFFER_PTS(buffer), sum});
      g_free(sum);
      gst_buffer_unmap(buffer, &info);
    }
    gst_sample_unref(sample);
  }
  // This has to be read while the pipeline is still running: an appsink that has left PAUSED and
  // PLAYING also reports end of stream, which would turn a timeout into a success.
  run.eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
  GstBus* bus = gst_element_get_bus(pipeline);
  // The bus is drained without waiting, after the last sample and before the pipeline goes to
  // NULL, because that state change flushes a pipeline's bus and would lose the messages. Popping
  // in order also keeps `resized` in the order in which the sizes were announced.
  while (GstMessage* message = gst_bus_pop(bus)) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* err = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &err, &debug);
      ADD_FAILURE() << GST_MESSAGE_SRC_NAME(message) << ": " << (err != nullptr ? err->message : "?") << " ("
                    << (debug != nullptr ? debug : "") << ")";
      if (err != nullptr) g_error_free(err);
      g_free(debug);
      run.error = true;
    }
    if (gst_message_has_name(message, "resolution-changed")) {
      const GstStructure* s = gst_message_get_structure(message);
      // A field missing from the message leaves its 0 in place, so the pair then differs from any
      // size the tests expect.
      int width = 0, height = 0;
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
      run.resized.emplace_back(width, height);
    }
    gst_message_unref(message);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return run;
}

// Converting to one format makes checksums comparable between decoders whose native output formats
// differ. The leading " ! " lets it follow any element with its properties, and the name "sink" is
// the one RunPipeline looks up.
const char kToI420[] = " ! videoconvert ! video/x-raw,format=I420 ! appsink name=sink";

// `source` and `reference` are joined as they stand, so a parser belongs in `source` when both
// decoders should get its output and in `reference` when only GStreamer's decoder should. `name`
// becomes part of the test name and may hold only letters, digits and underscores.
struct DecodeCase {
  const char* name;
  std::string source;     // up to the decoder
  std::string soft;       // the soft decoder with its properties
  std::string reference;  // parser and GStreamer decoder
  std::vector<std::pair<int, int>> resized;
};

class SoftDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// The soft decoders give the same pictures at the same times as
// GStreamer's software decoders, through format changes and slices.
TEST_P(SoftDecodeTest, MatchesReferenceDecoder) {
  LoadSoftPlugin();
  const DecodeCase& c = GetParam();
  PipelineRun reference = RunPipeline(c.source + " ! " + c.reference + kToI420);
  // " name=dec" is glued to the end of `soft`, so that string must end with the decoder's own
  // properties. Another element after it would take the name instead.
  PipelineRun soft = RunPipeline(c.source + " ! " + c.soft + " name=dec" + kToI420);
  // Errors and an empty reference stop the test first, since two failed runs with no pictures
  // would otherwise compare as equal.
  ASSERT_FALSE(reference.error);
  ASSERT_FALSE(soft.error);
  EXPECT_TRUE(soft.eos);
  ASSERT_FALSE(reference.pictures.empty());
  // The counts are compared on their own because the whole-vector check below only prints true or
  // false. A lost picture thus shows up as a number.
  EXPECT_EQ(soft.pictures.size(), reference.pictures.size());
  EXPECT_TRUE(soft.pictures == reference.pictures);
  EXPECT_EQ(soft.resized, c.resized);
  // Player scene: timestamps strictly ascending.
  for (size_t i = 1; i < soft.pictures.size(); ++i) {
    ASSERT_GT(soft.pictures[i].pts, soft.pictures[i - 1].pts) << "picture " << i;
  }
}

// gtest calls this while it registers the tests, before any of them runs, so it only builds
// strings and touches no GStreamer state. The HEVC case feeds the soft decoder straight from the
// demuxer, with h265parse on the reference side only. The size change case expects two messages,
// 320x240 and then 640x480, where the others expect one.
std::vector<DecodeCase> DecodeCases() {
  return {
    {"bframes", "filesrc location=" + Fixture("small.mp4") + " ! qtdemux ! h264parse",
     "omx_vna_video_decoder_avc_soft player-mode=true", "avdec_h264", {{320, 240}}},
    {"sliced_1080p", "filesrc location=" + Fixture("sliced_1080p.mp4") + " ! qtdemux ! h264parse",
     "omx_vna_video_decoder_avc_soft player-scene=true", "avdec_h264", {{1920, 1080}}},
    {"hevc_mp4", "filesrc location=" + Fixture("hevc.mp4") + " ! qtdemux", "omx_vna_video_decoder_hevc_soft",
     "h265parse ! avdec_h265", {{640, 360}}},
    {"size_change", "filesrc location=" + Fixture("size_change.h264") + " ! h264parse",
     "omx_vna_video_decoder_avc_soft", "avdec_h264", {{320, 240}, {640, 480}}},
  };
}

// The generator replaces the numeric suffix, giving names such as
// Streams/SoftDecodeTest.MatchesReferenceDecoder/bframes. The case names must therefore be unique
// within the list.
INSTANTIATE_TEST_SUITE_P(Streams, SoftDecodeTest, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// ---- protected input ----
// Each NAL unit is encrypted before the soft decoder and the "media-decrypt"
// handler decrypts with the tables the decoder hands it, so the pictures
// equal the clear decode only when those tables, the mode and the pattern
// arrive as the stream signalled them.

const uint8_t kKey[16] = {0x3c, 0x11, 0x9a, 0x07, 0x5e, 0xd2, 0x48, 0x6b,
                          0xa0, 0x1f, 0x77, 0xc4, 0x29, 0x8e, 0xb3, 0x55};
// EncryptNal attaches this id to the buffers, and DecryptWithOpenSsl counts the calls in which it
// arrives with another length or other bytes.
const uint8_t kKid[16] = {0xd1, 0x02, 0xd3, 0x04, 0xd5, 0x06, 0xd7, 0x08,
                          0xd9, 0x0a, 0xdb, 0x0c, 0xdd, 0x0e, 0xdf, 0x10};

// A byte range to be ciphered, with its offset counted from the start of the buffer. Both builders
// of span lists add them in ascending order without overlap, which matters in CTR mode, where the
// key stream runs on from one span to the next.
struct Span {
  size_t offset;
  size_t size;
};

// AES-128 in `mode` (1 CTR, one key stream across the spans; 3 CBC, the IV
// again at each span, `crypt` blocks of every `crypt + skip` and never a
// tail shorter than a block). CTR needs no direction.
void Crypt(uint8_t* data, const std::vector<Span>& spans, const uint8_t* iv, guint mode, guint crypt, guint skip,
           bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (mode == 1) {
    // One initialisation serves all the spans, so a partly used key stream block carries over.
    // Spans of 20 and 12 bytes take key stream bytes 0 to 19 and 20 to 31, and the clear bytes
    // between them use up none.
    EVP_CipherInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kKey, iv, 1);
    for (const Span& span : spans) {
      int out = 0;
      EVP_CipherUpdate(ctx, data + span.offset, &out, data + span.offset, static_cast<int>(span.size));
    }
  } else {
    for (const Span& span : spans) {
      // Initialising again inside the loop puts the IV back and forgets the chain of the span
      // before. Moving it out of the loop would chain the spans together.
      EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, kKey, iv, encrypt ? 1 : 0);
      // With padding on, decryption holds back the latest block until the final call, so the
      // in-place writes below would lag a block behind. Without it each 16-byte update gives its
      // 16 bytes at once.
      EVP_CIPHER_CTX_set_padding(ctx, 0);
      // Only whole blocks are visited: a span of 40 bytes has blocks 0 and 1, and its last 8 bytes
      // stay as they are.
      for (size_t block = 0; (block + 1) * 16 <= span.size; ++block) {
        // A 0:0 pattern means all blocks, and testing for it first also avoids a modulo by zero.
        // With 1:9 the blocks 0, 10, 20 and so on are ciphered. Skipped blocks never reach the
        // context, so block 10 chains to the ciphertext of block 0.
        if (crypt + skip == 0 || block % (crypt + skip) < crypt) {
          uint8_t* at = data + span.offset + block * 16;
          int out = 0;
          EVP_CipherUpdate(ctx, at, &out, at, 16);
        }
      }
    }
  }
  EVP_CIPHER_CTX_free(ctx);
}

// The counters are atomic because the signal handler may run on a streaming thread while the test
// reads them on its own.
struct DecryptLog {
  std::atomic<int> calls{0};
  std::atomic<int> wrong_kid{0};
};

// Handler of "media-decrypt": it reads `len` bytes from one descriptor, decrypts them in memory
// and writes them to the other, returning 0 on success and -1 on a short read or write. The cipher
// settings come from the arguments and only the key is fixed, so a wrong IV, table, mode or
// pattern from the decoder ends up as wrong pictures.
gint DecryptWithOpenSsl(GstElement*, gint64 in_fd, gint64 out_fd, guint len, gpointer kid, guint kid_len, gpointer iv,
                        guint, guint count, gpointer subsamples, guint mode, guint, guint crypt, guint skip,
                        gpointer data) {
  auto* log = static_cast<DecryptLog*>(data);
  log->calls++;
  // A wrong key id is only counted and decryption goes on, so the test can report it apart from a
  // picture mismatch.
  if (kid_len != sizeof(kKid) || memcmp(kid, kKid, sizeof(kKid)) != 0) log->wrong_kid++;
  std::vector<uint8_t> bytes(len);
  // pread and pwrite work at offset 0 and leave the file positions alone, so the handler does not
  // depend on where earlier users of the descriptors stopped.
  if (pread(static_cast<int>(in_fd), bytes.data(), len, 0) != static_cast<ssize_t>(len)) return -1;
  std::vector<Span> spans;
  // Here the table is pairs of native 32-bit numbers, clear bytes and then encrypted bytes. That
  // is not the packed 6-byte entry EncryptNal attaches to the buffer, so the decoder has to
  // convert between them.
  const auto* table = static_cast<const uint32_t*>(subsamples);
  size_t offset = 0;
  for (guint i = 0; i < count; ++i) {
    offset += table[2 * i];
    // The encrypted part is cut to what is left of the buffer. With len 100 and an entry of 35
    // clear and 200 encrypted bytes, the span is 65 bytes from offset 35. An offset at or past the
    // end gives size 0 and no span.
    size_t size = std::min<size_t>(table[2 * i + 1], len > offset ? len - offset : 0);
    if (size > 0) spans.push_back({offset, size});
    offset += size;
  }
  Crypt(bytes.data(), spans, static_cast<const uint8_t*>(iv), mode, crypt, skip, false);
  // The whole buffer is written, clear bytes included, because the output has to be a complete NAL
  // unit. With no spans it is a plain copy.
  return pwrite(static_cast<int>(out_fd), bytes.data(), len, 0) == static_cast<ssize_t>(len) ? 0 : -1;
}

// Copies the bytes into a new buffer whose single reference belongs to the caller. Setting it in a
// GstStructure takes another reference, so the callers drop theirs afterwards.
GstBuffer* BufferOf(const void* data, size_t size) {
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, size, nullptr);
  gst_buffer_fill(buffer, 0, data, size);
  return buffer;
}

// The first scheme tests a table passed along with the buffer. The second signals a pattern but no
// table, so the decoder has to work out the layout itself.
enum class Scheme { kCencSubsamples, kCbcsDerived };

// One NAL unit a buffer, from its start code. cenc: a slice's first 32
// bytes and everything else clear, the rest of the slice encrypted, in one
// subsample entry. cbcs 3:9 without a table: the layout the decoder derives
// for it — a slice of 52 bytes or more keeps the start code and 32 bytes
// clear, then whole blocks are encrypted 1:9, the last block (whole or
// not) and trailing zero bytes clear.
GstPadProbeReturn EncryptNal(GstPad*, GstPadProbeInfo* info, gpointer data) {
  // `data` points to the test's own variable, which must outlive the pipeline run.
  const Scheme scheme = *static_cast<const Scheme*>(data);
  // This may return a copy and gives up the old reference, so the probe info has to be pointed at
  // the result or a buffer no longer owned would travel on. Both the encryption in place and the
  // protection meta need a writable buffer.
  GstBuffer* buffer = gst_buffer_make_writable(gst_pad_probe_info_get_buffer(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  GstMapInfo map = GST_MAP_INFO_INIT;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
  size_t start = 0;
  // Looks for 00 00 01. After a four-byte start code `start` is 1 and the NAL header is at index
  // 4. When there is no start code the loop ends with start + 3 at or past the size, and the
  // buffer is then not taken for a slice.
  while (start + 3 < map.size && !(map.data[start] == 0 && map.data[start + 1] == 0 && map.data[start + 2] == 1)) {
    ++start;
  }
  // The low five bits of an H.264 NAL header are the unit type: 1 is a non-IDR slice and 5 an IDR
  // slice. Parameter sets and other units stay clear.
  const bool slice = start + 3 < map.size && ((map.data[start + 3] & 0x1F) == 1 || (map.data[start + 3] & 0x1F) == 5);
  // Three bytes of start code and 32 bytes of the unit, so 35 clear bytes when `start` is 0 and 36
  // when it is 1.
  const size_t clear = start + 35;
  std::vector<Span> spans;
  uint8_t iv[16];
  // Byte i takes byte i % 8 of the timestamp, lowest first, XORed with i, so iv[8] is iv[0] ^ 8.
  // Pictures with different times get different IVs, and a decoder handing over the IV of another
  // picture would produce a visible mismatch.
  for (size_t i = 0; i < sizeof(iv); ++i) iv[i] = static_cast<uint8_t>(GST_BUFFER_PTS(buffer) >> (i % 8 * 8)) ^ i;
  GstStructure* protection = gst_structure_new("application/x-cenc", "encrypted", G_TYPE_BOOLEAN, TRUE, "iv_size",
                                               G_TYPE_UINT, 16u, nullptr);
  if (scheme == Scheme::kCencSubsamples) {
    // The size test guards the unsigned subtraction. A slice buffer of 1000 bytes with `start` 0
    // gives 965 encrypted and 35 clear bytes, while a short slice or another unit gives 0 and
    // counts as wholly clear.
    uint32_t encrypted = slice && map.size > clear ? static_cast<uint32_t>(map.size - clear) : 0;
    uint32_t clear_bytes = static_cast<uint32_t>(map.size) - encrypted;
    if (encrypted > 0) spans.push_back({clear_bytes, encrypted});
    // A common encryption entry is big-endian, 16 bits of clear and then 32 bits of encrypted
    // length. 35 and 965 become 00 23 00 00 03 C5.
    const uint8_t entry[6] = {static_cast<uint8_t>(clear_bytes >> 8), static_cast<uint8_t>(clear_bytes),
                              static_cast<uint8_t>(encrypted >> 24), static_cast<uint8_t>(encrypted >> 16),
                              static_cast<uint8_t>(encrypted >> 8), static_cast<uint8_t>(encrypted)};
    Crypt(map.data, spans, iv, 1, 0, 0, true);
    GstBuffer* table = BufferOf(entry, sizeof(entry));
    gst_structure_set(protection, "cipher-mode", G_TYPE_STRING, "cenc", "crypt_byte_block", G_TYPE_UINT, 0u,
                      "skip_byte_block", G_TYPE_UINT, 0u, "subsample_count", G_TYPE_UINT, 1u, "subsamples",
                      GST_TYPE_BUFFER, table, nullptr);
    gst_buffer_unref(table);
  } else {
    size_t end = map.size;
    while (end > start + 3 && map.data[end - 1] == 0) --end;
    // The unit must be longer than 51 bytes counted from its start code. The second size test
    // keeps `end - clear` from wrapping when trailing zeros reach back into the clear part.
    if (slice && map.size - start > 51 && end > clear) {
      size_t span = end - clear;
      // The last block stays clear even when it is whole. A span of 100 bytes leaves 4 clear and
      // 96 in range, and a span of 96 leaves 16 clear and 80 in range. A span of 16 or less leaves
      // an empty range, which Crypt passes over.
      size_t tail = span % 16 == 0 ? 16 : span % 16;
      spans.push_back({clear, span - tail});
    }
    // Encryption uses 1:9 although the structure signals 3:9 with no subsamples. The handler
    // decrypts with the pattern it is given, so the pictures match only if the decoder passes on
    // 1:9 with its derived table.
    Crypt(map.data, spans, iv, 3, 1, 9, true);
    gst_structure_set(protection, "cipher-mode", G_TYPE_STRING, "cbcs", "crypt_byte_block", G_TYPE_UINT, 3u,
                      "skip_byte_block", G_TYPE_UINT, 9u, "subsample_count", G_TYPE_UINT, 0u, nullptr);
  }
  gst_buffer_unmap(buffer, &map);
  GstBuffer* kid = BufferOf(kKid, sizeof(kKid));
  GstBuffer* iv_buffer = BufferOf(iv, sizeof(iv));
  gst_structure_set(protection, "kid", GST_TYPE_BUFFER, kid, "iv", GST_TYPE_BUFFER, iv_buffer, nullptr);
  gst_buffer_unref(kid);
  gst_buffer_unref(iv_buffer);
  // The meta takes ownership of the structure, so it is not freed here.
  gst_buffer_add_protection_meta(buffer, protection);
  return GST_PAD_PROBE_OK;
}

struct ProtectedCase {
  const char* name;
  Scheme scheme;
};

class ProtectedInputTest : public ::testing::TestWithParam<ProtectedCase> {};

TEST_P(ProtectedInputTest, SecureModeDecodesWhatTheClearStreamGivesAndNonSecureAsksNothing) {
  LoadSoftPlugin();
  // Here, not on a streaming thread: OpenSSL's start-up keeps per-thread
  // state that a pool thread would leave behind.
  ASSERT_EQ(OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr), 1);
  const std::string source = "filesrc location=" + Fixture("small.mp4") + " ! qtdemux ! h264parse ! ";
  PipelineRun clear = RunPipeline(source + "omx_vna_video_decoder_avc_soft" + kToI420);
  ASSERT_FALSE(clear.error);
  ASSERT_FALSE(clear.pictures.empty());
  Scheme scheme = GetParam().scheme;
  // With 0 the decoder has to call the handler and give the clear pictures. With -1 it must not
  // call it at all, and the pictures must differ.
  for (int svp_mode : {0, -1}) {
    SCOPED_TRACE(svp_mode);
    // A fresh log for each mode, so calls counted in the first run can't satisfy or break the
    // checks of the second.
    DecryptLog log;
    auto setup = [&](GstElement* pipeline) {
      GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
      g_object_set(dec, "svp-mode", svp_mode, nullptr);
      g_signal_connect(dec, "media-decrypt", G_CALLBACK(DecryptWithOpenSsl), &log);
      GstPad* pad = gst_element_get_static_pad(dec, "sink");
      // The probe sits on the decoder's sink pad, behind h264parse, which has to read the slices
      // while they are still clear. The probe stays with the pad after the local reference is
      // dropped.
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, EncryptNal, &scheme, nullptr);
      gst_object_unref(pad);
      gst_object_unref(dec);
    };
    PipelineRun run = RunPipeline(source + "omx_vna_video_decoder_avc_soft name=dec" + kToI420, setup);
    if (svp_mode == 0) {
      EXPECT_FALSE(run.error);
      EXPECT_TRUE(run.eos);
      EXPECT_TRUE(run.pictures == clear.pictures) << run.pictures.size() << " vs " << clear.pictures.size();
      // Shows that the handler did take part. Equal pictures alone would also come from a stream
      // that had never been encrypted.
      EXPECT_GT(log.calls.load(), 0);
      EXPECT_EQ(log.wrong_kid.load(), 0);
    } else {
      // Neither `error` nor `eos` is checked in this mode, but RunPipeline records a failure for
      // an error message by itself. The ciphered slices may spoil the pictures but must not stop
      // the pipeline with an error.
      EXPECT_EQ(log.calls.load(), 0);
      EXPECT_FALSE(run.pictures == clear.pictures) << "the encrypted slices reached the codec as they were";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ProtectedInputTest,
                         ::testing::Values(ProtectedCase{"cenc_subsamples", Scheme::kCencSubsamples},
                                           ProtectedCase{"cbcs_derived_layout", Scheme::kCbcsDerived}),
                         [](const ::testing::TestParamInfo<ProtectedCase>& info) { return info.param.name; });

// Releasing and restoring the codec buffers while paused, then a flushing
// seek: playback goes on with the same pictures.
TEST(SoftDecoderTest, FreeRecoverAndSeekKeepPictures) {
  LoadSoftPlugin();
  std::string description = "filesrc location=" + Fixture("small.mp4") +
      " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc_soft name=dec" + kToI420;
  // The reference comes from the same decoder left undisturbed, so a difference can only come from
  // the release, the restore or the seek.
  PipelineRun reference = RunPipeline(description);
  ASSERT_FALSE(reference.pictures.empty());

  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  // Reaching PAUSED means the sink has its first picture, so the decoder is already working with
  // its buffers when they are released below.
  ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  g_object_set(dec, "free-codec-buffers", TRUE, nullptr);
  g_object_set(dec, "recover-codec-buffers", TRUE, nullptr);
  // The flush throws away the picture waiting in the sink and whatever was decoded before the
  // seek, so the list starts again at the first picture. ACCURATE asks for exactly time 0.
  ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME,
                                      static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<Picture> pictures;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo info = GST_MAP_INFO_INIT;
    ASSERT_TRUE(gst_buffer_map(buffer, &info, GST_MAP_READ));
    gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_MD5, info.data, info.size);
    pictures.push_back({GST_BUFFER_PTS(buffer), sum});
    g_free(sum);
    gst_buffer_unmap(buffer, &info);
    gst_sample_unref(sample);
  }
  EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink)));
  EXPECT_TRUE(pictures == reference.pictures) << pictures.size() << " vs " << reference.pictures.size();
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(dec);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
}

// ---- encoders ----

struct Coded {
  size_t frames = 0;
  std::vector<size_t> keys;  // 1-based frame numbers
  uint64_t bytes = 0;
  std::string caps;
};

// Reads back a file the encoder wrote through the muxer.
Coded ReadBack(const std::string& path) {
  Coded coded;

  std::string description = "filesrc location=" + path + " ! qtdemux ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    ++coded.frames;
    coded.bytes += gst_buffer_get_size(buffer);
    // A buffer without the DELTA_UNIT flag can be decoded on its own, which makes it a key frame.
    // The counter has already gone up, so the first frame is number 1.
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) coded.keys.push_back(coded.frames);
    if (coded.caps.empty()) {
      gchar* caps = gst_caps_to_string(gst_sample_get_caps(sample));
      coded.caps = caps;
      g_free(caps);
    }
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return coded;
}

// Returns false for a description that does not parse, for an error message and for a run longer
// than 120 seconds. Waiting for end of stream matters because mp4mux completes the file only then,
// and going to NULL closes it before the caller reads it back.
bool RunToEos(const std::string& description) {
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 120 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool eos = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return eos;
}

// ---- performance mode ----

// A producer surface over a real queue that counts what is requested,
// cancelled and flushed.
class CountingSurface : public MIVO::Surface {
 public:
  explicit CountingSurface(MIVO::sptr<MIVO::Surface> inner) : inner_(inner) {}
  MIVO::GSError RequestBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t& fence,
                              MIVO::BufferRequestConfig& config) override {
    MIVO::GSError ret = inner_->RequestBuffer(buffer, fence, config);
    // Only calls that succeed are counted, here and in the two methods below. Failed attempts
    // would otherwise upset the balance of requested against flushed plus cancelled that the test
    // checks.
    if (ret == MIVO::GSERROR_OK) ++requested;
    return ret;
  }
  MIVO::GSError CancelBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer) override {
    MIVO::GSError ret = inner_->CancelBuffer(buffer);
    if (ret == MIVO::GSERROR_OK) ++cancelled;
    return ret;
  }
  MIVO::GSError FlushBuffer(MIVO::sptr<MIVO::SurfaceBuffer>& buffer, int32_t fence,
                            MIVO::BufferFlushConfig& config) override {
    MIVO::GSError ret = inner_->FlushBuffer(buffer, fence, config);
    if (ret == MIVO::GSERROR_OK) ++flushed;
    return ret;
  }
  MIVO::GSError SetQueueSize(uint32_t size) override { return inner_->SetQueueSize(size); }
  uint32_t GetQueueSize() override { return inner_->GetQueueSize(); }
  MIVO::GSError CleanCache() override { return inner_->CleanCache(); }
  MIVO::GSError SetScalingMode(uint32_t sequence, MIVO::ScalingMode mode) override {
    return inner_->SetScalingMode(sequence, mode);
  }
  MIVO::GSError GetScalingMode(uint32_t sequence, MIVO::ScalingMode& mode) override {
    return inner_->GetScalingMode(sequence, mode);
  }
  MIVO::GSError RegisterReleaseListener(MIVO::OnReleaseFunc func) override {
    return inner_->RegisterReleaseListener(func);
  }
  MIVO::GSError UnRegisterReleaseListener() override { return inner_->UnRegisterReleaseListener(); }
  uint64_t GetUniqueId() const override { return inner_->GetUniqueId(); }
  const std::string& GetName() const override { return inner_->GetName(); }

  // Atomic, as the decoder may use the surface from its own threads while the test reads the
  // counts.
  std::atomic<int> requested{0};
  std::atomic<int> cancelled{0};
  std::atomic<int> flushed{0};

 private:
  MIVO::sptr<MIVO::Surface> inner_;
};

// The decoder given a producer-surface pool ("surface-pool", "sink-caps"
// NV12, "performance-mode") decodes into surface memory; a sink flushing
// what it gets hands the consumer every picture once, and stopping returns
// every buffer the pool requested, ten times over.
TEST(SoftDecoderTest, PerformanceModeDecodesIntoTheGivenSurfacePool) {
  LoadSoftPlugin();
  // No conversion to I420 here, because only the times of this run are used.
  PipelineRun reference = RunPipeline("filesrc location=" + Fixture("small.mp4") +
                                      " ! qtdemux ! h264parse ! avdec_h264 ! appsink name=sink");
  ASSERT_FALSE(reference.pictures.empty());
  std::vector<int64_t> reference_times;
  for (const Picture& picture : reference.pictures) reference_times.push_back(static_cast<int64_t>(picture.pts));

  MIVO::sptr<MIVO::IConsumerSurface> consumer = MIVO::IConsumerSurface::Create("performance");
  // The pool is given the wrapper rather than the real producer, so its requests, cancels and
  // flushes pass through the counters before reaching the queue.
  MIVO::sptr<CountingSurface> surface = new CountingSurface(consumer->GetProducer());
  GstProducerSurfacePool* pool = gst_producer_surface_pool_new();
  ASSERT_TRUE(gst_producer_surface_pool_set_surface(pool, surface));
  // This is a copy owned by the caller until gst_buffer_pool_set_config takes it over, so it is
  // not freed here.
  GstStructure* config = gst_buffer_pool_get_config(GST_BUFFER_POOL(pool));
  GstCaps* pool_caps = gst_caps_from_string("video/x-raw,format=NV12,width=320,height=240");
  gst_buffer_pool_config_set_params(config, pool_caps, 0, 0, 0);
  gst_caps_unref(pool_caps);
  // The pool takes over the allocator's reference.
  gst_buffer_pool_config_set_allocator(config, GST_ALLOCATOR(gst_surface_allocator_new()), nullptr);
  ASSERT_TRUE(gst_buffer_pool_set_config(GST_BUFFER_POOL(pool), config));
  GstCaps* sink_caps = gst_caps_from_string("video/x-raw,format=NV12");
  // One consumer serves all ten cycles and its list of times keeps growing, so each cycle notes
  // the length at its start and checks only what it adds.
  element_base_testing::DelayedConsumer taker(consumer, std::chrono::microseconds(0));

  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    size_t before = taker.Times().size();
    std::string description = "filesrc location=" + Fixture("small.mp4") +
        " ! qtdemux ! h264parse ! omx_vna_video_decoder_avc_soft name=dec ! appsink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    ASSERT_NE(pipeline, nullptr);
    GstElement* dec = gst_bin_get_by_name(GST_BIN(pipeline), "dec");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_object_set(dec, "performance-mode", TRUE, "surface-pool", pool, "sink-caps", sink_caps, nullptr);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    bool surface_memory = true;
    size_t pulled = 0;
    // The first cycle runs to the end; the others stop part way.
    size_t limit = cycle == 0 ? reference.pictures.size() : 3 + static_cast<size_t>(cycle);
    while (pulled < limit) {
      GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
      // A timeout or an early end leaves `pulled` below `limit`, which the check after the loop
      // reports.
      if (sample == nullptr) break;
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      GstMemory* memory = gst_buffer_peek_memory(buffer, 0);
      surface_memory = surface_memory && gst_is_surface_memory(memory);
      if (gst_is_surface_memory(memory)) {
        // What the rendering sink does.
        auto* surface_memory_of = reinterpret_cast<GstSurfaceMemory*>(memory);
        surface_memory_of->need_render = 1;
        MIVO::BufferFlushConfig flush;
        // The picture time travels with the flush, and the consumer's list of times is compared
        // with the reference times after the first cycle.
        flush.timestamp = static_cast<int64_t>(GST_BUFFER_PTS(buffer));
        EXPECT_TRUE(gst_producer_surface_pool_flush_buffer(GST_BUFFER_POOL(pool), surface_memory_of->buf, -1, flush));
      }
      gst_sample_unref(sample);
      ++pulled;
    }
    EXPECT_TRUE(surface_memory);
    EXPECT_EQ(pulled, limit);
    // The pictures flushed so far must have arrived before the pipeline stops. The same count is
    // checked again after the stop, to catch a picture that stopping would hand over a second
    // time.
    ASSERT_TRUE(taker.WaitFor(before + pulled));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(dec);
    gst_object_unref(pipeline);
    // Only the first cycle shows the whole clip, and only then does the list hold the pictures of
    // a single cycle.
    if (cycle == 0) EXPECT_EQ(taker.Times(), reference_times);
    EXPECT_EQ(taker.Times().size(), before + pulled) << "a picture reached the consumer twice";
    // Nothing left requested: each request was flushed or cancelled.
    EXPECT_EQ(surface->requested.load(), surface->flushed.load() + surface->cancelled.load());
  }
  gst_caps_unref(sink_caps);
  gst_buffer_pool_set_active(GST_BUFFER_POOL(pool), FALSE);
  gst_object_unref(pool);
}

struct EncodeCase {
  const char* name;
  const char* element;
  const char* parser;
  int width, height, frames;
};

class SoftEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

// Key frames exactly at 1, 30, 60, ... and the mean rate near the asked
// constant bit rate.
TEST_P(SoftEncodeTest, KeyFramesAndRate) {
  LoadSoftPlugin();
  const EncodeCase& c = GetParam();
  // The case name and the process id keep the two codecs and parallel test processes from writing
  // the same file.
  std::string path = std::string(g_get_tmp_dir()) + "/soft_enc_" + c.name + "_" + std::to_string(getpid()) + ".mp4";
  std::string description = "videotestsrc num-buffers=" + std::to_string(c.frames) +
      " ! video/x-raw,format=NV21,width=" + std::to_string(c.width) + ",height=" + std::to_string(c.height) +
      ",framerate=30/1 ! " + c.element +
      " i-frame-interval=30 i-frame-interval-new=100000 bitrate-mode=0 bitrate=2000000 ! " + c.parser +
      " ! mp4mux ! filesink location=" + path;
  // ReadBack does not check that its pipeline was built or ran well, so a failed encode must stop
  // the test here.
  ASSERT_TRUE(RunToEos(description));
  Coded coded = ReadBack(path);
  // Deleted before the checks, so the file goes even when they fail.
  std::remove(path.c_str());
  EXPECT_EQ(coded.frames, static_cast<size_t>(c.frames));
  std::vector<size_t> expected = {1};
  // 150 frames give 1, 30, 60, 90, 120 and 150. The first gap is 29 frames and the others are 30,
  // because the count includes frame 1.
  for (int n = 30; n <= c.frames; n += 30) expected.push_back(static_cast<size_t>(n));
  EXPECT_EQ(coded.keys, expected);
  double seconds = c.frames / 30.0;
  // 300 frames last 10 seconds, so the asked rate comes to 2,500,000 bytes. The tolerance of a
  // fifth accepts 2,000,000 to 3,000,000.
  double rate = static_cast<double>(coded.bytes) * 8.0 / seconds;
  EXPECT_NEAR(rate, 2000000.0, 400000.0) << coded.bytes << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Codecs, SoftEncodeTest,
                         ::testing::Values(EncodeCase{"avc", "omx_vna_video_encoder_avc_soft", "h264parse", 1280, 720, 300},
                                           EncodeCase{"hevc", "omx_vna_video_encoder_hevc_soft", "h265parse", 640, 360,
                                                      150}),
                         [](const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; });

// "req-i-frame" written before frame N reaches the encoder keys frame N.
TEST(SoftEncoderTest, RequestedKeyFrameKeysTheNextFrame) {
  LoadSoftPlugin();
  std::string description =
      "videotestsrc num-buffers=40 ! video/x-raw,format=NV21,width=320,height=240,framerate=30/1 ! "
      "omx_vna_video_encoder_avc_soft name=enc i-frame-interval-new=100000 ! h264parse ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  GstPad* pad = gst_element_get_static_pad(enc, "sink");
  // A callback with captures can't be passed to this C interface and its one data pointer already
  // carries the encoder, so the count is static. It is reset below because the test may be
  // repeated in one process.
  static int seen;
  seen = 0;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
                      // The probe runs before the encoder receives the buffer, so the property
                      // written on buffer 17 is there when that frame is encoded.
                      if (++seen == 17) g_object_set(G_OBJECT(data), "req-i-frame", 1u, nullptr);
                      return GST_PAD_PROBE_OK;
                    }, enc, nullptr);
  gst_object_unref(pad);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<size_t> keys;
  size_t frames = 0;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    ++frames;
    if (!GST_BUFFER_FLAG_IS_SET(gst_sample_get_buffer(sample), GST_BUFFER_FLAG_DELTA_UNIT)) keys.push_back(frames);
    gst_sample_unref(sample);
  }
  EXPECT_EQ(frames, 40u);
  // The very long key frame interval leaves just the opening key frame and the requested one.
  EXPECT_EQ(keys, (std::vector<size_t>{1, 17}));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
}

// ---- rate control ----

constexpr int kRateFps = 30;

// Coded bytes per input picture of `frames` moving 640x360 pictures through
// `encoder` (an encoder element with its properties). `before(enc, n)` runs
// on the streaming thread ahead of the n-th input (from 1).
struct RateRun {
  std::vector<uint64_t> bytes;  // by picture
  bool eos = false;

  // Mean bits per second over pictures [first, last).
  double Rate(int first, int last) const {
    uint64_t sum = 0;
    for (int i = first; i < last; ++i) sum += bytes[static_cast<size_t>(i)];
    return static_cast<double>(sum) * 8.0 * kRateFps / (last - first);
  }
  // The 64-bit start value sets the type of the sum; a plain 0 would add up in int.
  uint64_t Total() const { return std::accumulate(bytes.begin(), bytes.end(), uint64_t{0}); }
};

using BeforeInput = void (*)(GstElement* enc, int n);

RateRun EncodeRates(const std::string& encoder, int frames, BeforeInput before = nullptr) {
  RateRun run;
  // Sized ahead by picture, so one that produces no output shows as 0 and does not shift those
  // after it.
  run.bytes.assign(static_cast<size_t>(frames), 0);
  // The moving pattern makes each picture differ from the last, so the encoder has something to
  // spend its bits on after the key frame.
  std::string description = "videotestsrc num-buffers=" + std::to_string(frames) +
      " pattern=smpte horizontal-speed=4 ! video/x-raw,format=NV21,width=640,height=360,framerate=" +
      std::to_string(kRateFps) + "/1 ! " + encoder + " name=enc i-frame-interval-new=100000 ! appsink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) {
    ADD_FAILURE() << description;
    return run;
  }
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  g_object_set(sink, "sync", FALSE, nullptr);
  struct Probe {
    GstElement* enc;
    BeforeInput before;
    // Filled on the stack and used from the streaming thread, which is allowed because the
    // pipeline is in NULL before the function returns.
    int seen;
  } probe{enc, before, 0};
  GstPad* pad = gst_element_get_static_pad(enc, "sink");
  if (before != nullptr) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                      [](GstPad*, GstPadProbeInfo*, gpointer data) -> GstPadProbeReturn {
                        auto* p = static_cast<Probe*>(data);
                        // Counting up before the call makes n start at 1, and the callback
                        // finishes before the encoder gets the buffer.
                        p->before(p->enc, ++p->seen);
                        return GST_PAD_PROBE_OK;
                      }, &probe, nullptr);
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const GstClockTime frame = GST_SECOND / kRateFps;
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // Codec configuration comes ahead of the first picture, with its time.
    GstClockTime pts = GST_BUFFER_PTS(buffer);
    // Half a frame is added to round to the nearest picture, since 1/30 second is not a whole
    // number of nanoseconds. A time of 66,666,666 plus 16,666,666, divided by 33,333,333, gives 2.
    // A buffer without a time counts towards picture 0.
    size_t index = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<size_t>((pts + frame / 2) / frame) : 0;
    // Added up rather than assigned, as several buffers may share a picture's time.
    if (index < run.bytes.size()) run.bytes[index] += gst_buffer_get_size(buffer);
    gst_sample_unref(sample);
  }
  run.eos = gst_app_sink_is_eos(GST_APP_SINK(sink));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pad);
  gst_object_unref(sink);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
  return run;
}

// Variable bit rate (mode 1) keeps the mean near the asked rate, whatever
// the rate.
TEST(SoftEncoderRateTest, VariableBitRateMeetsTheAskedMean) {
  LoadSoftPlugin();
  for (double target : {500000.0, 1500000.0}) {
    SCOPED_TRACE(target);
    RateRun run = EncodeRates("omx_vna_video_encoder_avc_soft bitrate-mode=1 bitrate=" +
                                  std::to_string(static_cast<unsigned>(target)), 150);
    ASSERT_TRUE(run.eos);
    // Measured over all 150 pictures, five seconds, with the opening key frame included. For
    // 500,000 the accepted range is 425,000 to 575,000.
    EXPECT_NEAR(run.Rate(0, 150), target, target * 0.15);
  }
}

// Constant quality (mode 2) ignores the bit rate: the same stream at any
// rate; "codec-quality" is the quantiser, a coarser one gives less.
TEST(SoftEncoderRateTest, ConstantQualityFollowsTheQualityNotTheRate) {
  LoadSoftPlugin();
  const std::string cq = "omx_vna_video_encoder_avc_soft bitrate-mode=2 ";
  RateRun low = EncodeRates(cq + "bitrate=200000", 60);
  RateRun high = EncodeRates(cq + "bitrate=2000000", 60);
  RateRun coarse = EncodeRates(cq + "bitrate=2000000 codec-quality=35", 60);
  ASSERT_TRUE(low.eos && high.eos && coarse.eos);
  // Comparing size by size is stricter than comparing totals, where differences between pictures
  // could cancel out.
  EXPECT_EQ(low.bytes, high.bytes);
  EXPECT_GT(low.Rate(0, 60), 200000.0 * 4) << "well above the lower rate asked";
  // The quantiser of 35 must save more than a quarter of the bytes against the run that leaves
  // "codec-quality" unset.
  EXPECT_LT(coarse.Total(), high.Total() * 3 / 4);
}

// "bitrate" written while playing reaches the codec: the rate after the
// change follows the new value, in constant and in variable bit rate.
TEST(SoftEncoderRateTest, DynamicBitRateTakesEffectWhilePlaying) {
  LoadSoftPlugin();
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    RateRun run = EncodeRates("omx_vna_video_encoder_avc_soft bitrate=1500000 bitrate-mode=" + std::to_string(mode),
                              180, [](GstElement* enc, int n) {
                                // Input 91 is index 90 in `bytes`, the first picture outside the
                                // range measured at the old rate. The lambda captures nothing, so
                                // it converts to the plain function pointer that EncodeRates
                                // takes.
                                if (n == 91) g_object_set(enc, "bitrate", 300000u, nullptr);
                              });
    ASSERT_TRUE(run.eos);
    // Accepts 1,275,000 to 1,725,000. The pictures with index 90 to 119 belong to neither
    // measurement.
    EXPECT_NEAR(run.Rate(0, 90), 1500000.0, 1500000.0 * 0.15);
    // A second for the rate control to settle.
    EXPECT_NEAR(run.Rate(120, 180), 300000.0, 300000.0 * 0.25);
  }
}

// MPEG-4 output caps carry the picture size; after READY and PLAYING again
// the encoder still encodes every frame.
TEST(SoftEncoderTest, Mpeg4CapsAndRestart) {
  LoadSoftPlugin();
  std::string description =
      "videotestsrc num-buffers=20 ! video/x-raw,format=NV21,width=352,height=288,framerate=30/1 ! "
      "omx_vna_video_encoder_mpeg4_soft name=enc bitrate=500000 ! fakesink name=sink";
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  ASSERT_NE(pipeline, nullptr);
  GstElement* enc = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
  GstPad* src = gst_element_get_static_pad(enc, "src");
  // Static because the callback has no captures, and set to 0 at the start of each round so that
  // both rounds expect 20.
  static int frames;
  gst_pad_add_probe(src, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad*, GstPadProbeInfo*, gpointer) -> GstPadProbeReturn {
                      ++frames;
                      return GST_PAD_PROBE_OK;
                    }, nullptr, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  for (int round = 0; round < 2; ++round) {
    frames = 0;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The bus passes on end of stream only after the sink has received it, so the frame count is
    // final when it is read below.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS) << "round " << round;
    gst_message_unref(message);
    EXPECT_EQ(frames, 20) << "round " << round;
    // Read before the state change at the end of the round, because a pad loses its caps when it
    // is deactivated on the way to READY.
    GstCaps* caps = gst_pad_get_current_caps(src);
    ASSERT_NE(caps, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    int width = 0, height = 0;
    EXPECT_TRUE(gst_structure_has_name(s, "video/mpeg"));
    EXPECT_TRUE(gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height));
    EXPECT_EQ(width, 352);
    EXPECT_EQ(height, 288);
    gst_caps_unref(caps);
    // READY rather than NULL makes the second round reuse the same elements, and the source starts
    // its 20 buffers afresh. An encoder that kept its finished state would fall short of the count
    // in round 1.
    gst_element_set_state(pipeline, GST_STATE_READY);
  }
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(src);
  gst_object_unref(enc);
  gst_object_unref(pipeline);
}

}  // namespace

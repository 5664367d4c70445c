// The DRM-info list, base64 key lines, the 0xC0 descriptor and the CEI walk,
// through the narrow entries that the MPEG-TS and HLS demuxers call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gst_test_env.h"

#include "gstdrminfo.h"
#include "mpegtsdrm.h"

namespace MIVO {
namespace Media {
namespace {

using Bytes = std::vector<uint8_t>;

// A protection-system box of `size` bytes whose system id is `id` repeated.
Bytes Pssh(uint8_t id, size_t size = 32) {
  Bytes box(size, 0);
  box[0] = static_cast<uint8_t>(size >> 24);
  box[1] = static_cast<uint8_t>(size >> 16);
  box[2] = static_cast<uint8_t>(size >> 8);
  box[3] = static_cast<uint8_t>(size);
  std::memcpy(&box[4], "pssh", 4);
  for (size_t i = 12; i < 28 && i < size; ++i) box[i] = id;
  return box;
}

std::string Base64(const Bytes& data) {
  gchar* text = g_base64_encode(data.data(), data.size());
  std::string result(text);
  g_free(text);
  return result;
}

class DrmParsersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void SetUp() override {
    list_ = drm_info_list_new();
    cat_ = _gst_debug_category_new("drmtest", 0, "drm parser test");
  }
  void TearDown() override { drm_info_list_free(list_); }
  DrmInfoList* list_ = nullptr;
  GstDebugCategory* cat_ = nullptr;
};

TEST_F(DrmParsersTest, EntryLayoutAndListRules) {
  EXPECT_EQ(sizeof(DrmInfo), 2068u);
  EXPECT_EQ(offsetof(DrmInfo, pssh), 16u);
  EXPECT_EQ(offsetof(DrmInfo, pssh_len), 2064u);
  EXPECT_EQ(sizeof(list_->entries), 132352u);

  Bytes box = Pssh(0xAB, 40);
  ASSERT_EQ(drm_info_list_add_pssh(list_, box.data(), box.size()), DRM_INFO_ADDED);
  EXPECT_EQ(drm_info_list_add_pssh(list_, box.data(), box.size()), DRM_INFO_DUPLICATE);
  const DrmInfo& entry = list_->entries[0];
  EXPECT_EQ(Bytes(entry.uuid, entry.uuid + 16), Bytes(16, 0xAB));
  EXPECT_EQ(entry.pssh_len, 40u);
  EXPECT_EQ(Bytes(entry.pssh, entry.pssh + 40), box);
  EXPECT_EQ(entry.pssh[40], 0);  // the rest stays zero

  Bytes short_box = Pssh(0x01, 27);
  EXPECT_EQ(drm_info_list_add_pssh(list_, short_box.data(), short_box.size()), DRM_INFO_UUID_NOT_FOUND);

  EXPECT_EQ(drm_info_list_take_announcement(list_), 1u);
  EXPECT_EQ(drm_info_list_take_announcement(list_), 0u);  // nothing new

  for (int id = 1; id < 64; ++id) {
    Bytes other = Pssh(static_cast<uint8_t>(id));
    ASSERT_EQ(drm_info_list_add_pssh(list_, other.data(), other.size()), DRM_INFO_ADDED) << id;
  }
  Bytes sixty_fifth = Pssh(0xF0);
  EXPECT_EQ(drm_info_list_add_pssh(list_, sixty_fifth.data(), sixty_fifth.size()), DRM_INFO_FULL);
  EXPECT_EQ(drm_info_list_take_announcement(list_), 64u);

  drm_info_list_clear(list_);
  EXPECT_EQ(list_->count, 0u);
  EXPECT_EQ(list_->announced, 0u);
}

TEST_F(DrmParsersTest, Base64Decoding) {
  struct Case {
    std::string text;
    DrmBase64Result result;
    Bytes decoded;
  } cases[] = {
      {"TWFu", DRM_BASE64_OK, {'M', 'a', 'n'}},
      {"TWE=", DRM_BASE64_OK, {'M', 'a'}},
      {"TQ==", DRM_BASE64_OK, {'M'}},
      {"////", DRM_BASE64_OK, {0xFF, 0xFF, 0xFF}},
      {"T!E=", DRM_BASE64_OK, {0x4C, 0x01}},  // outside the alphabet: 0
      {"", DRM_BASE64_BAD_LENGTH, {}},
      {std::string(2052, 'A'), DRM_BASE64_BAD_LENGTH, {}},
      {"TWF", DRM_BASE64_BAD_SIZE, {}},
      {"TWFuT", DRM_BASE64_BAD_SIZE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    Bytes out(c.text.size() * 3 / 4 + 3, 0xEE);
    gsize out_len = 0;
    ASSERT_EQ(drm_base64_decode(c.text.data(), c.text.size(), out.data(), &out_len), c.result);
    if (c.result == DRM_BASE64_OK) {
      EXPECT_EQ(Bytes(out.begin(), out.begin() + out_len), c.decoded);
    }
  }
  // The longest accepted text.
  Bytes big(1536, 0x5A);
  std::string text = Base64(big);
  ASSERT_EQ(text.size(), 2048u);
  Bytes out(1536);
  gsize out_len = 0;
  EXPECT_EQ(drm_base64_decode(text.data(), text.size(), out.data(), &out_len), DRM_BASE64_OK);
  EXPECT_EQ(out, big);
}

TEST_F(DrmParsersTest, KeyLines) {
  const std::string prefix = "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"data:text/plain;base64,";
  std::string box = Base64(Pssh(0x42));
  struct Case {
    std::string line;
    DrmKeyLineResult result;
    const char* error;  // logged text, or nullptr
  } cases[] = {
      {prefix + box + "\",KEYFORMAT=\"x\"", DRM_KEY_LINE_ADDED, nullptr},
      {prefix + box + "\"", DRM_KEY_LINE_DUPLICATE, nullptr},
      {"#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\",IV=0x00000000000000000000000000000001",
       DRM_KEY_LINE_NO_DATA_URI, nullptr},
      {prefix, DRM_KEY_LINE_PSSH_NOT_FOUND, "base64 pssh not found"},
      {prefix + box, DRM_KEY_LINE_UNTERMINATED, nullptr},
      {prefix + "\"", DRM_KEY_LINE_BAD_LENGTH, "parameter is err"},
      {prefix + "QUJD\"", DRM_KEY_LINE_UUID_NOT_FOUND, "uuid not found"},
      {prefix + Base64(Pssh(0x43, 27)) + "\"", DRM_KEY_LINE_UUID_NOT_FOUND, "uuid not found"},
      {prefix + "QUJDR\"", DRM_KEY_LINE_BAD_SIZE, "src_size is err"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DrmKeyLineResult result = drm_info_parse_key_line(c.line.c_str(), list_);
    EXPECT_EQ(result, c.result);
    const gchar* error = drm_key_line_error_text(result);
    if (c.error == nullptr) {
      EXPECT_EQ(error, nullptr);
    } else {
      EXPECT_STREQ(error, c.error);
    }
  }
  ASSERT_EQ(list_->count, 1u);
  EXPECT_EQ(Bytes(list_->entries[0].uuid, list_->entries[0].uuid + 16), Bytes(16, 0x42));
  EXPECT_EQ(drm_info_parse_key_line((prefix + box + "\"").c_str(), nullptr), DRM_KEY_LINE_NO_LIST);
  EXPECT_STREQ(drm_key_line_error_text(DRM_KEY_LINE_NO_LIST), "drm_info is NULL");
}

TEST_F(DrmParsersTest, DescriptorPayloads) {
  Bytes box = Pssh(0x77);
  auto payload = [&](uint8_t algo, const Bytes& body) {
    Bytes p = {algo, 0x01};
    p.insert(p.end(), body.begin(), body.end());
    return p;
  };
  struct Case {
    const char* name;
    Bytes payload;
    bool flag;
    guint algo;
    guint count;
  } cases[] = {
      {"two bytes: ignored", {0x02, 0x01}, false, 0, 0},
      {"29 bytes: flag, no entry", payload(0x12, Bytes(box.begin(), box.begin() + 27)), true, 2, 0},
      {"30 bytes and more: entry", payload(0x25, box), true, 5, 1},
      {"same again: no entry", payload(0x25, box), true, 5, 1},
  };
  MpegTSDrmState state = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mpegts_drm_parse_descriptor_payload(c.payload.data(), c.payload.size(), &state, list_, cat_, nullptr);
    EXPECT_EQ(state.drm_flag, c.flag);
    EXPECT_EQ(state.video_algo, c.algo);
    EXPECT_EQ(list_->count, c.count);
  }
  EXPECT_EQ(Bytes(list_->entries[0].uuid, list_->entries[0].uuid + 16), Bytes(16, 0x77));
  EXPECT_EQ(Bytes(list_->entries[0].pssh, list_->entries[0].pssh + 32), box);
}

// H.264 PES payloads for the CEI walk.
struct Pes {
  Bytes data;
  Pes& StartCode() {
    data.insert(data.end(), {0, 0, 0, 1});
    return *this;
  }
  // SEI, user data unregistered, carrying a CEI body.
  Pes& Cei(uint8_t flags, uint8_t key, uint8_t iv_len, uint8_t iv) {
    StartCode();
    Bytes body(g_user_registered_uuid, g_user_registered_uuid + 16);
    body.push_back(flags);
    if (flags & 0x80) body.insert(body.end(), 16, key);
    if (flags & 0x40) body.insert(body.end(), 16, 0xCC);
    body.push_back(iv_len);
    body.insert(body.end(), iv_len, iv);
    data.insert(data.end(), {0x06, 0x05, static_cast<uint8_t>(body.size())});
    data.insert(data.end(), body.begin(), body.end());
    data.push_back(0x80);
    return *this;
  }
  Pes& Slice() {
    StartCode();
    data.insert(data.end(), {0x65, 0x88, 0x84, 0x21, 0xA0});
    return *this;
  }
  Pes& Raw(const Bytes& bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return *this;
  }
};

TEST_F(DrmParsersTest, CeiWalkTakesKeyIdAndIvBeforeThePicture) {
  MpegTSDrmState drm = {TRUE, 2};
  struct Step {
    const char* name;
    uint8_t stream_type;
    Bytes pes;
    bool encrypted;
    uint8_t key;  // expected key id byte
    guint iv_len;
    uint8_t iv;
  } steps[] = {
      {"SEI then slice", 0x1B, Pes().Cei(0x80, 0x11, 16, 0x21).Slice().data, true, 0x11, 16, 0x21},
      {"no CEI: kept", 0x1B, Pes().Slice().data, true, 0x11, 16, 0x21},
      {"next key id skipped", 0x1B, Pes().Cei(0xC0, 0x12, 8, 0x22).Slice().data, true, 0x12, 8, 0x22},
      {"clear unit: off, IV still read", 0x1B, Pes().Cei(0x00, 0, 16, 0x23).Slice().data, false, 0x12, 16, 0x23},
      {"re-armed by the algorithm", 0x1B, Pes().Slice().data, true, 0x12, 16, 0x23},
      {"slice first: CEI after it unused", 0x1B, Pes().Slice().Cei(0x80, 0x13, 16, 0x24).Slice().data, true, 0x12,
       16, 0x23},
      {"CEI not closed: unused", 0x1B, Pes().Cei(0x80, 0x14, 16, 0x25).data, true, 0x12, 16, 0x23},
      {"audio: off", 0x0F, Pes().Cei(0x80, 0x15, 16, 0x26).Slice().data, false, 0x12, 16, 0x23},
      {"IV longer than 16: kept", 0x1B, Pes().Cei(0x80, 0x16, 17, 0x27).Slice().data, true, 0x16, 16, 0x23},
      {"truncated key id: kept", 0x1B, Pes().StartCode().Raw({0x06, 0x05, 20}).Raw(Bytes(g_user_registered_uuid,
                                                                                        g_user_registered_uuid + 16))
                                        .Raw({0x80, 1, 2, 3}).Slice().data,
       true, 0x16, 16, 0x23},
      {"empty payload", 0x1B, Bytes(), true, 0x16, 16, 0x23},
  };
  MpegTSDrmKeyState key = {};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    mpegts_drm_process_pes(&key, &drm, s.stream_type, s.pes.data(), s.pes.size(), cat_, nullptr);
    EXPECT_EQ(key.encrypted, s.encrypted);
    ASSERT_EQ(key.key_id_len, 16u);
    EXPECT_EQ(Bytes(key.key_id, key.key_id + 16), Bytes(16, s.key));
    ASSERT_EQ(key.iv_len, s.iv_len);
    EXPECT_EQ(Bytes(key.iv, key.iv + key.iv_len), Bytes(s.iv_len, s.iv));
  }

  // Without the DRM flag nothing is touched.
  MpegTSDrmState clear = {FALSE, 2};
  key.encrypted = FALSE;
  Bytes pes = Pes().Cei(0x80, 0x31, 16, 0x32).Slice().data;
  mpegts_drm_process_pes(&key, &clear, 0x1B, pes.data(), pes.size(), cat_, nullptr);
  EXPECT_FALSE(key.encrypted);
  EXPECT_EQ(key.key_id[0], 0x16);
}

TEST_F(DrmParsersTest, CeiInHevcAndAvs) {
  MpegTSDrmState drm = {TRUE, 1};
  Bytes uuid(g_user_registered_uuid, g_user_registered_uuid + 16);
  Bytes body = {0x80};
  body.insert(body.end(), 16, 0x51);
  body.push_back(4);
  body.insert(body.end(), 4, 0x52);

  // HEVC: prefix SEI (type 39), payload type 5, then a slice (type 1).
  Pes hevc;
  hevc.StartCode().Raw({0x4E, 0x01, 0x05, static_cast<uint8_t>(16 + body.size())}).Raw(uuid).Raw(body);
  hevc.StartCode().Raw({0x02, 0x01, 0xD0, 0x00});
  MpegTSDrmKeyState key = {};
  mpegts_drm_process_pes(&key, &drm, 0x24, hevc.data.data(), hevc.data.size(), cat_, nullptr);
  EXPECT_TRUE(key.encrypted);
  EXPECT_EQ(key.key_id[0], 0x51);
  EXPECT_EQ(key.iv_len, 4u);

  // AVS: extension start 0xB5 with 0xD in the high nibble; the body starts
  // two bytes after the start code's header byte. Then a picture (0xB3).
  Pes avs;
  avs.StartCode().Raw({0xB5, 0xD0}).Raw({0x80});
  avs.data.insert(avs.data.end(), 16, 0x61);
  avs.Raw({2, 0x62, 0x62}).StartCode().Raw({0xB3, 0x00, 0x00});
  key = {};
  mpegts_drm_process_pes(&key, &drm, 0xD4, avs.data.data(), avs.data.size(), cat_, nullptr);
  EXPECT_TRUE(key.encrypted);
  EXPECT_EQ(key.key_id[0], 0x61);
  EXPECT_EQ(key.iv_len, 2u);
  EXPECT_EQ(key.iv[0], 0x62);
}

TEST_F(DrmParsersTest, ProtectionStructureByAlgorithm) {
  struct Case {
    guint algo;
    const char* cipher;  // nullptr: no cipher fields
    guint crypt;
    guint skip;
  } cases[] = {
      {1, "sm4s", 3, 9}, {2, "cbcs", 3, 9}, {3, "sm4c", 2, 0}, {4, nullptr, 0, 0}, {5, "cbc1", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algo);
    MpegTSDrmKeyState key = {};
    key.encrypted = TRUE;
    std::memset(key.key_id, 0x71, 16);
    key.key_id_len = 16;
    std::memset(key.iv, 0x72, 8);
    key.iv_len = 8;
    GstStructure* s = nullptr;
    mpegts_drm_update_protection(&key, c.algo, &s);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(gst_structure_has_name(s, "application/x-cenc"));
    gboolean encrypted = FALSE;
    guint iv_size = 0;
    guint constant = 0;
    guint subsamples = 7;
    EXPECT_TRUE(gst_structure_get_boolean(s, "encrypted", &encrypted) && encrypted);
    EXPECT_TRUE(gst_structure_get_uint(s, "iv_size", &iv_size));
    EXPECT_EQ(iv_size, 8u);
    EXPECT_TRUE(gst_structure_get_uint(s, "constant_iv_size", &constant));
    EXPECT_EQ(constant, 8u);
    EXPECT_TRUE(gst_structure_get_uint(s, "subsample_count", &subsamples));
    EXPECT_EQ(subsamples, 0u);
    const GValue* kid = gst_structure_get_value(s, "kid");
    const GValue* iv = gst_structure_get_value(s, "iv");
    ASSERT_TRUE(kid && iv);
    GstBuffer* iv_buffer = gst_value_get_buffer(iv);
    ASSERT_EQ(gst_buffer_get_size(iv_buffer), 16u);
    Bytes iv_bytes(16);
    gst_buffer_extract(iv_buffer, 0, iv_bytes.data(), 16);
    Bytes expected(16, 0);
    std::fill(expected.begin(), expected.begin() + 8, 0x72);
    EXPECT_EQ(iv_bytes, expected);
    EXPECT_EQ(gst_buffer_get_size(gst_value_get_buffer(kid)), 16u);
    if (c.cipher == nullptr) {
      EXPECT_FALSE(gst_structure_has_field(s, "cipher-mode"));
      EXPECT_FALSE(gst_structure_has_field(s, "crypt_byte_block"));
    } else {
      EXPECT_STREQ(gst_structure_get_string(s, "cipher-mode"), c.cipher);
      guint crypt = 0;
      guint skip = 0;
      EXPECT_TRUE(gst_structure_get_uint(s, "crypt_byte_block", &crypt));
      EXPECT_TRUE(gst_structure_get_uint(s, "skip_byte_block", &skip));
      EXPECT_EQ(crypt, c.crypt);
      EXPECT_EQ(skip, c.skip);
    }
    // Updated in place: iv_size keeps its first value.
    key.iv_len = 16;
    mpegts_drm_update_protection(&key, c.algo, &s);
    EXPECT_TRUE(gst_structure_get_uint(s, "iv_size", &iv_size));
    EXPECT_EQ(iv_size, 8u);
    EXPECT_TRUE(gst_structure_get_uint(s, "constant_iv_size", &constant));
    EXPECT_EQ(constant, 16u);
    gst_structure_free(s);
  }
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

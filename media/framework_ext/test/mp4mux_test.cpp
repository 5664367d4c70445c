// Orientation matrices and the location box of the MP4 muxer, read back
// from the files it writes in each of its modes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads four bytes, most significant first, so 00 01 00 00 gives 65536. There is no bounds check:
// the caller must know that at + 3 is inside the data.
uint32_t Be32(const Bytes& data, size_t at) {
  return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
}

// Offsets are absolute positions in the file, not relative to the parent, so body() and end() can
// be passed straight back to Children as the next range.
struct Box {
  size_t start = 0;   // offset of the size field
  size_t header = 8;  // size of the box header
  size_t size = 0;
  size_t body() const { return start + header; }
  size_t end() const { return start + size; }
};

// Children of [from, to) with the given type, in order.
std::vector<Box> Children(const Bytes& data, size_t from, size_t to, const char* type) {
  std::vector<Box> found;
  size_t at = from;
  // A header needs 8 bytes, 4 of size and 4 of type. Fewer bytes left at the end of the range are
  // ignored.
  while (at + 8 <= to) {
    Box box;
    box.start = at;
    box.size = Be32(data, at);
    // A size of 1 means that the real size is a 64-bit number after the type, which makes the
    // header 16 bytes long.
    if (box.size == 1 && at + 16 <= to) {
      box.header = 16;
      box.size = (size_t{Be32(data, at + 8)} << 32) | Be32(data, at + 12);
    } else if (box.size == 0) {
      // A size of 0 means that the box runs to the end of the range around it.
      box.size = to - at;
    }
    // A size smaller than the header could keep the loop from moving forward, and one past the
    // range would lead to reads outside the parent. The walk stops there and keeps the boxes found
    // so far.
    if (box.size < box.header || at + box.size > to) break;
    if (std::memcmp(&data[at + 4], type, 4) == 0) found.push_back(box);
    at += box.size;
  }
  return found;
}

// The one box at the end of a path of types, e.g. {"moov", "udta"}.
bool Find(const Bytes& data, std::initializer_list<const char*> path, Box* out) {
  // The search starts with the whole file and narrows to the body of each match, so every type in
  // the path is looked up only among the direct children of the one before.
  size_t from = 0;
  size_t to = data.size();
  for (const char* type : path) {
    std::vector<Box> boxes = Children(data, from, to, type);
    // Both a missing and a repeated box fail the search. In that case `out` may already hold an
    // ancestor from an earlier step, so use it only after true.
    if (boxes.size() != 1) return false;
    *out = boxes[0];
    from = out->body();
    to = out->end();
  }
  return true;
}

// Each test gets its own directory with one output file. Record overwrites that file on each call,
// while rotations_ keeps growing until a test clears it.
class Mp4MuxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/mivo-mp4mux-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    path_ = std::string(dir) + "/out.mp4";
  }
  void TearDown() override {
    // The file goes first because rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(path_.substr(0, path_.rfind('/')).c_str());
  }

  // Records 10 frames of H.264 through mp4mux with the given settings and
  // returns the file.
  Bytes Record(const std::string& settings) {
    // The settings land right after the element name, so they must be written as name=value pairs
    // separated by spaces. An empty string leaves the muxer at its defaults.
    std::string description =
        "videotestsrc num-buffers=10 ! video/x-raw,width=64,height=48 ! x264enc speed-preset=ultrafast ! "
        "mp4mux " +
        settings + " ! filesink location=" + path_;
    // This check does not stop the function: after a failed run the caller still gets whatever the
    // file holds, or no bytes if it can't be opened.
    EXPECT_TRUE(Run(description)) << description;
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Runs a pipeline to EOS; element messages named "video-rotation" are kept.
  bool Run(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (pipeline == nullptr) {
      ADD_FAILURE() << (error ? error->message : "no pipeline");
      g_clear_error(&error);
      return false;
    }
    // The parser can return a pipeline and still set an error for a problem it could recover from,
    // so the error is released on this path too.
    g_clear_error(&error);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    bool eos = false;
    for (;;) {
      // The 20 seconds apply to each wait, not to the whole run. A null message means the time ran
      // out, and Run then returns false.
      GstMessage* message = gst_bus_timed_pop_filtered(
          bus, 20 * GST_SECOND,
          static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
      if (message == nullptr) break;
      GstMessageType type = GST_MESSAGE_TYPE(message);
      if (type == GST_MESSAGE_ELEMENT) {
        const GstStructure* structure = gst_message_get_structure(message);
        if (gst_structure_has_name(structure, "video-rotation")) {
          rotations_.push_back(gst_structure_get_string(structure, "rotation"));
        }
        gst_message_unref(message);
        // Element messages don't end the run. Only EOS, an error or the time-out leaves the loop.
        continue;
      }
      if (type == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        ADD_FAILURE() << failure->message;
        g_clear_error(&failure);
      }
      eos = type == GST_MESSAGE_EOS;
      gst_message_unref(message);
      break;
    }
    gst_object_unref(bus);
    // A pipeline has to be in the NULL state before its last reference goes. This also stops
    // filesink and closes the file that Record reads next.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return eos;
  }

  std::string path_;
  std::vector<std::string> rotations_;
};

// Every non-fragmented mode: the first chunk offset must point at the first
// sample, whose length-prefixed NAL units fill exactly its size. A moov that
// grew after the offsets were computed shifts them and breaks this.
void ExpectChunkOffsetsHitSamples(const Bytes& data) {
  Box stco;
  Box stsz;
  ASSERT_TRUE(Find(data, {"moov", "trak", "mdia", "minf", "stbl", "stco"}, &stco));
  ASSERT_TRUE(Find(data, {"moov", "trak", "mdia", "minf", "stbl", "stsz"}, &stsz));
  // The body starts with 4 bytes of version and flags, then the entry count, then the offsets. At
  // least one entry must exist before the first is read.
  ASSERT_GE(Be32(data, stco.body() + 4), 1u);
  size_t offset = Be32(data, stco.body() + 8);
  uint32_t sample_size = Be32(data, stsz.body() + 4);
  // A common size of 0 means that sizes are listed one by one, with the first after the flags, the
  // common size and the count, 12 bytes in.
  if (sample_size == 0) sample_size = Be32(data, stsz.body() + 12);
  ASSERT_LE(offset + sample_size, data.size());
  size_t at = offset;
  while (at + 4 <= offset + sample_size) {
    uint32_t nal = Be32(data, at);
    ASSERT_GT(nal, 0u);
    // Each unit is a 4-byte length and its payload. Units of 20 and 30 bytes give 4 + 20 + 4 + 30
    // = 58, which must equal the sample size. A wrong offset reads other bytes as lengths and ends
    // elsewhere.
    at += 4 + nal;
  }
  EXPECT_EQ(at, offset + sample_size) << "chunk offset " << offset << " misses the first sample";
  // H.264 NAL header: forbidden bit clear.
  EXPECT_EQ(data[offset + 4] & 0x80, 0);
}

TEST_F(Mp4MuxTest, LocationBoxLeadsTheMovieUserDataInEveryMode) {
  // The muxer's times differ in unit: the reserved modes take nanoseconds, here 10 s and 0.1 s,
  // and fragment-duration takes milliseconds.
  const char* modes[] = {"", "faststart=true", "reserved-max-duration=10000000000 reserved-moov-update-period=100000000",
                         "fragment-duration=100"};
  for (const char* mode : modes) {
    SCOPED_TRACE(mode);
    Bytes data = Record(std::string(mode) + " set-latitude=123456 set-longitude=-1234567");
    Box udta;
    ASSERT_TRUE(Find(data, {"moov", "udta"}, &udta));
    // Checked first so that the 30 bytes compared below lie inside the box.
    ASSERT_GE(udta.size, udta.header + 30);
    static const uint8_t kBox[30] = {0,    0,   0,   30,  0xA9, 'x', 'y', 'z', 0,   18,  0x15, 0xC7, '+', '1', '2',
                                     '.',  '3', '4', '5', '6',  '-', '1', '2', '3', '.', '4',  '5',  '6', '7', '/'};
    // Comparing from the very start of the body also proves that the location is the first child:
    // 12 bytes followed by the 18 characters of the text.
    EXPECT_EQ(Bytes(data.begin() + udta.body(), data.begin() + udta.body() + 30), Bytes(kBox, kBox + 30));
    // A fragmented file describes its samples in the fragments, not in the tables under moov, so
    // there is no first offset to follow.
    if (std::strstr(mode, "fragment") == nullptr) ExpectChunkOffsetsHitSamples(data);
  }
}

// The inputs are degrees times 10000. The text has two whole digits for latitude and three for
// longitude: 1234567 is 123.4567 degrees and becomes +23.4567. The sign survives a whole part of
// zero, as -5 shows.
TEST_F(Mp4MuxTest, LocationTextKeepsSignAndDigitsModuloTen) {
  struct Case {
    int latitude;
    int longitude;
    const char* text;
  } cases[] = {
      {123456, -1234567, "+12.3456-123.4567/"},
      {-5, 0, "-00.0005+000.0000/"},
      {0, 5, "+00.0000+000.0005/"},
      {1000000, 10000000, "+00.0000+000.0000/"},  // 100 and 1000 degrees lose the high digit
      {1234567, -12345678, "+23.4567-234.5678/"},
      {INT_MIN, INT_MIN, "-48.3648-748.3648/"},  // |G_MININT| = 2147483648
      {INT_MAX, INT_MAX, "+48.3647+748.3647/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes data = Record("set-latitude=" + std::to_string(c.latitude) + " set-longitude=" + std::to_string(c.longitude));
    Box udta;
    ASSERT_TRUE(Find(data, {"moov", "udta"}, &udta));
    // The hex escape ends before the x, which is no hex digit, so the string is the four bytes of
    // the type.
    std::vector<Box> location = Children(data, udta.body(), udta.end(), "\xA9xyz");
    ASSERT_EQ(location.size(), 1u);
    EXPECT_EQ(location[0].start, udta.body());
    // The text begins after the 8-byte box header and 4 more bytes, and runs to the end of the box
    // without a terminator.
    EXPECT_EQ(std::string(data.begin() + location[0].start + 12, data.begin() + location[0].end()), c.text);
  }
}

// The user data box must still be there, so the empty result means that the location was left out
// and not that its parent was missing.
TEST_F(Mp4MuxTest, LongitudeAloneWritesNoLocation) {
  Bytes data = Record("set-longitude=-1234567");
  Box udta;
  ASSERT_TRUE(Find(data, {"moov", "udta"}, &udta));
  EXPECT_TRUE(Children(data, udta.body(), udta.end(), "\xA9xyz").empty());
}

TEST_F(Mp4MuxTest, OrientationSetsTheTrackMatrixThatQtdemuxReportsBack) {
  // Matrix entries are 16.16 fixed point: 65536 stands for 1, and its two's complement for -1.
  const uint32_t kOne = 0x00010000;
  const uint32_t kMinusOne = 0xFFFF0000;
  struct Case {
    unsigned orientation;
    uint32_t m0, m1, m3, m4;
    const char* rotation;  // nullptr: no message
  } cases[] = {
      {0, kOne, 0, 0, kOne, nullptr},
      {45, kOne, 0, 0, kOne, nullptr},
      {90, 0, kOne, kMinusOne, 0, "rotate-90"},
      {180, kMinusOne, 0, 0, kMinusOne, "rotate-180"},
      {270, 0, kMinusOne, kOne, 0, "rotate-270"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    Bytes data = Record("faststart=true orientation-hint=" + std::to_string(c.orientation));
    Box tkhd;
    ASSERT_TRUE(Find(data, {"moov", "trak", "tkhd"}, &tkhd));
    // Version 0 tkhd: the matrix starts 40 bytes into the body.
    size_t matrix = tkhd.body() + (data[tkhd.body()] == 1 ? 52 : 40);
    // Entries are 4 bytes each, three to a row, so m3 is at 3 * 4 = 12. The third column is not
    // checked.
    EXPECT_EQ(Be32(data, matrix + 0), c.m0);
    EXPECT_EQ(Be32(data, matrix + 4), c.m1);
    EXPECT_EQ(Be32(data, matrix + 12), c.m3);
    EXPECT_EQ(Be32(data, matrix + 16), c.m4);
    ExpectChunkOffsetsHitSamples(data);

    // Record also goes through Run, so anything collected while muxing is dropped here and only
    // the messages of the playback below count.
    rotations_.clear();
    ASSERT_TRUE(Run("filesrc location=" + path_ + " ! qtdemux ! fakesink"));
    if (c.rotation == nullptr) {
      EXPECT_TRUE(rotations_.empty());
    } else {
      ASSERT_EQ(rotations_.size(), 1u);
      EXPECT_EQ(rotations_[0], c.rotation);
    }
  }
}

TEST_F(Mp4MuxTest, AddedPropertiesAreWriteOnly) {
  GstElement* mux = gst_element_factory_make("mp4mux", nullptr);
  ASSERT_NE(mux, nullptr);
  struct Expect {
    const char* name;
    GType type;
    const char* nick;
    const char* blurb;
  } table[] = {
      {"set-latitude", G_TYPE_INT, "Set Latitude", "set the latitude in geolocation, here multiplying 10000"},
      {"set-longitude", G_TYPE_INT, "Set Longitude", "set the longitude in geolocation, here multiplying 10000"},
      {"orientation-hint", G_TYPE_UINT, "Orientation Hint", "set the rotation angle in mp4 file"},
  };
  for (const Expect& e : table) {
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(mux), e.name);
    ASSERT_NE(spec, nullptr) << e.name;
    EXPECT_EQ(spec->value_type, e.type);
    EXPECT_STREQ(g_param_spec_get_nick(spec), e.nick);
    EXPECT_STREQ(g_param_spec_get_blurb(spec), e.blurb);
    // Both access bits are masked out and compared as a whole, so a property that became readable
    // as well would fail.
    EXPECT_EQ(spec->flags & (G_PARAM_READABLE | G_PARAM_WRITABLE), G_PARAM_WRITABLE) << e.name;
  }
  GParamSpecUInt* orientation =
      G_PARAM_SPEC_UINT(g_object_class_find_property(G_OBJECT_GET_CLASS(mux), "orientation-hint"));
  EXPECT_EQ(orientation->maximum, 270u);
  gst_object_unref(mux);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

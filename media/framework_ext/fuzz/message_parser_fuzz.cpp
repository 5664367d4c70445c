// The platform's message parsers on structures built from the input: field
// names among the ones the parsers read (or others), values of any type,
// messages of element or other types.
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// The table lengths are repeated as % 5 and % 7 where an entry is drawn, so adding a name or field
// means raising that modulus too.
const char* const kNames[] = {"message-buffering-time", "message-mq-num-use-buffering", "resolution-changed",
                              "video-rotation", "other"};
const char* const kFields[] = {"buffering-time", "mq-num-id", "mq_num_use_buffering", "width", "height",
                               "rotation", "x"};

// Hands out the input front to back. Once it runs out, Byte keeps giving 0, so input of any length
// still builds a complete message.
struct Reader {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (size == 0) return 0;
    size--;
    return *data++;
  }
  // Most significant byte first, zero-filled at the end: with only 01 02 left the result is
  // 0x0102000000000000.
  int64_t Int64() {
    int64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | Byte();
    return value;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    gst_init(nullptr, nullptr);
    // The parsers warn on wrong types; keep the output quiet.
    g_log_set_handler("Gstreamer", G_LOG_LEVEL_CRITICAL, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                      nullptr);
    return true;
  }();
  (void)initialised;
  Reader in{data, size};
  GstStructure* structure = gst_structure_new_empty(kNames[in.Byte() % 5]);
  for (int fields = in.Byte() % 6; fields > 0; --fields) {
    // A field drawn twice replaces its earlier value, so the structure may end up with fewer
    // fields than were counted.
    const char* field = kFields[in.Byte() % 7];
    switch (in.Byte() % 6) {
      case 0: gst_structure_set(structure, field, G_TYPE_INT64, in.Int64(), nullptr); break;
      // Eight bytes are consumed although only the low 32 bits are kept; the G_TYPE_INT case does
      // the same.
      case 1: gst_structure_set(structure, field, G_TYPE_UINT, static_cast<guint>(in.Int64()), nullptr); break;
      case 2: gst_structure_set(structure, field, G_TYPE_INT, static_cast<gint>(in.Int64()), nullptr); break;
      case 3: {
        std::string text;
        // Setting the low bit rules out a zero byte, so c_str() covers the whole text: 0x00
        // becomes 0x01, 0x42 becomes 0x43.
        for (int n = in.Byte() % 16; n > 0; --n) text.push_back(static_cast<char>(in.Byte() | 1));
        gst_structure_set(structure, field, G_TYPE_STRING, text.c_str(), nullptr);
        break;
      }
      case 4: gst_structure_set(structure, field, G_TYPE_DOUBLE, static_cast<double>(in.Int64()), nullptr); break;
      default: gst_structure_set(structure, field, G_TYPE_BOOLEAN, in.Byte() & 1, nullptr); break;
    }
  }
  // Three of the four low-bit patterns give an element message; 0, which exhausted input also
  // yields, gives an application message.
  GstMessageType type = (in.Byte() & 3) != 0 ? GST_MESSAGE_ELEMENT : GST_MESSAGE_APPLICATION;
  // The message takes over the structure, so the single unref at the end releases both.
  GstMessage* message = gst_message_new_custom(type, nullptr, structure);
  gint64 time = 0;
  guint id = 0;
  guint count = 0;
  gint width = 0;
  gint height = 0;
  const gchar* rotation = nullptr;
  gst_message_parse_buffering_time(message, &time, &id);
  gst_message_parse_buffering_time(message, nullptr, nullptr);
  gst_message_parse_mq_num_use_buffering(message, &count);
  gst_message_parse_resulution_changed(message, &width, &height);
  gst_message_parse_resulution_changed(message, &width, nullptr);
  gst_message_parse_video_rotation(message, &rotation);
  gst_message_parse_video_rotation(message, nullptr);
  // Still null unless the parser stored a string. The text is walked before the unref, in case it
  // points into the message, and volatile keeps the read from being optimised away.
  if (rotation != nullptr) {
    volatile size_t length = std::char_traits<char>::length(rotation);
    (void)length;
  }
  gst_message_unref(message);
  return 0;
}

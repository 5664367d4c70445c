// The converter on messages built from the input: every message type it
// converts, error domains and codes, debug texts absent or empty, element
// structures with fields of other types, rotation texts.
#include <gst/gst.h>

#include "fuzz_input.h"
#include "gst_msg_converter.h"

namespace {

// Makes one bus message from the input and runs the default converter on it, with the bin, a child
// element or nothing as its source. The bytes choose the source first, then the message kind, then
// that kind's contents. Whatever result the converter returns is accepted.
const char* const kStructures[] = {"resolution-changed", "message-buffering-time", "message-mq-num-use-buffering",
                                   "video-rotation", "other"};
const char* const kFields[] = {"width", "height", "buffering-time", "mq-num-id", "mq_num_use_buffering", "rotation"};
const char* const kNames[] = {"queue2-0", "multiqueue0", "avdec_aac0", "h264dec", "x", ""};
// The GStreamer domains are macros that call functions for their quarks, so the table is filled on
// the first call, which comes after the set-up.
const GQuark* Domains() {
  static const GQuark domains[] = {GST_STREAM_ERROR, GST_RESOURCE_ERROR, GST_CORE_ERROR, GST_LIBRARY_ERROR,
                                   g_quark_from_static_string("other-domain")};
  return domains;
}

// Pairs up to three field names with types drawn independently, so a width may be a string; a name
// drawn twice keeps the last value. The caller owns the result until a message takes it over.
GstStructure* ElementStructure(FuzzInput& in) {
  GstStructure* structure = gst_structure_new_empty(kStructures[in.Byte() % 5]);
  for (int fields = in.Byte() % 4; fields > 0; --fields) {
    const char* field = kFields[in.Byte() % 6];
    switch (in.Byte() % 5) {
      case 0:
        // The variadic call reads each argument by the GType before it, so the cast must give
        // exactly that width.
        gst_structure_set(structure, field, G_TYPE_INT, static_cast<gint>(in.Int64()), nullptr);
        break;
      case 1:
        gst_structure_set(structure, field, G_TYPE_UINT, static_cast<guint>(in.Int64()), nullptr);
        break;
      case 2:
        gst_structure_set(structure, field, G_TYPE_INT64, in.Int64(), nullptr);
        break;
      case 3:
        gst_structure_set(structure, field, G_TYPE_STRING, in.Text(24).c_str(), nullptr);
        break;
      default:
        gst_structure_set(structure, field, G_TYPE_DOUBLE, static_cast<double>(in.Int64()), nullptr);
        break;
    }
  }
  return structure;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  // A new bin has a floating reference; sinking it makes this function the owner until the unref
  // at the end.
  GstElement* bin = GST_ELEMENT(gst_object_ref_sink(gst_bin_new("playbin0")));
  GstElement* element = gst_element_factory_make("identity", kNames[in.Byte() % 6]);
  GstObject* source = nullptr;
  switch (in.Byte() % 3) {
    case 0:
      source = GST_OBJECT(bin);
      break;
    case 1:
      // Adding hands the element to the bin. If it could not be made or added, the source stays
      // null.
      if (element != nullptr && gst_bin_add(GST_BIN(bin), element)) {
        source = GST_OBJECT(element);
      }
      break;
    default:
      break;
  }
  GstMessage* msg = nullptr;
  uint8_t kind = in.Byte() % 10;
  if (kind <= 2) {
    // Codes run from -8 to 247, so negative ones occur too.
    GError* error = g_error_new_literal(Domains()[in.Byte() % 5], static_cast<gint>(in.Byte()) - 8,
                                        in.Text(32).c_str());
    uint8_t debugKind = in.Byte() % 3;
    std::string debug = debugKind == 1 ? std::string() : in.Text(32);
    // Kind 0 passes no debug text, 1 an empty one and 2 up to 32 characters. The message copies
    // error and text, so both may go afterwards.
    const gchar* debugText = debugKind == 0 ? nullptr : debug.c_str();
    msg = kind == 0   ? gst_message_new_error(source, error, debugText)
          : kind == 1 ? gst_message_new_warning(source, error, debugText)
                      : gst_message_new_info(source, error, debugText);
    g_error_free(error);
  } else if (kind == 3) {
    // States run from 0 to 5, one beyond GST_STATE_PLAYING.
    msg = gst_message_new_state_changed(source, static_cast<GstState>(in.Byte() % 6),
                                        static_cast<GstState>(in.Byte() % 6), static_cast<GstState>(in.Byte() % 6));
  } else if (kind == 4) {
    // Stays within 0 to 100, the range the constructor accepts.
    msg = gst_message_new_buffering(source, in.Byte() % 101);
  } else if (kind == 5) {
    msg = gst_message_new_async_done(source, GST_CLOCK_TIME_NONE);
  } else if (kind == 6) {
    msg = gst_message_new_eos(source);
  } else if (kind == 7) {
    // Custom messages of the converted types with structures of any shape.
    static const GstMessageType types[] = {GST_MESSAGE_ERROR, GST_MESSAGE_WARNING, GST_MESSAGE_BUFFERING,
                                           GST_MESSAGE_STATE_CHANGED};
    msg = gst_message_new_custom(types[in.Byte() % 4], source, in.Byte() & 1 ? ElementStructure(in) : nullptr);
  } else {
    // Reached by kinds 8 and 9, so element messages come up twice as often as any other single
    // kind.
    msg = gst_message_new_element(source, ElementStructure(in));
  }
  // An element the bin did not adopt still has its floating reference; sinking and then dropping
  // it frees the element.
  if (element != nullptr && source != GST_OBJECT(element) && GST_OBJECT_PARENT(element) == nullptr) {
    gst_object_unref(gst_object_ref_sink(element));
  }
  if (msg != nullptr) {
    MIVO::Media::GstMsgConverterDefault converter;
    MIVO::Media::InnerMessage inner;
    converter.ConvertToInnerMsg(*msg, inner);
    gst_message_unref(msg);
  }
  gst_object_unref(bin);
  return 0;
}

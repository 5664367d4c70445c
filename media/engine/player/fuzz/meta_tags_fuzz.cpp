// ParseTagList on tag lists built from the input: known tags with values of
// the wrong type, partial date-times, image samples with random caps and
// bytes, fractions with a denominator of 0 in the caps path.
#include <gst/gst.h>

#include "fuzz_input.h"
#include "gst_meta_parser.h"

namespace {

// Builds a structure of up to seven tags from the input, makes a tag list of it by way of text and
// parses that, then parses H.264 caps with a framerate from the same input. Reads share one
// cursor, so the bytes one tag uses decide where the next tag and the framerate begin.
const char* const kTags[] = {"album", "album-artist", "artist", "composer", "datetime", "genre", "title",
                             "author", "duration", "bitrate", "image", "language-code", "image-orientation",
                             "bandwidth", "encoder"};

// The first byte picks the value's type whatever the tag is, so a duration may arrive as a string.
// The structure stores a copy, which is why the local value is unset at the end; a tag drawn twice
// keeps its last value.
void SetValue(FuzzInput& in, GstStructure* structure, const char* tag) {
  GValue value = G_VALUE_INIT;
  switch (in.Byte() % 8) {
    case 0:
      g_value_init(&value, G_TYPE_STRING);
      g_value_set_string(&value, in.Text(24).c_str());
      break;
    case 1:
      g_value_init(&value, G_TYPE_UINT);
      g_value_set_uint(&value, static_cast<guint>(in.Int64()));
      break;
    case 2:
      g_value_init(&value, G_TYPE_UINT64);
      g_value_set_uint64(&value, static_cast<guint64>(in.Int64()));
      break;
    case 3:
      g_value_init(&value, G_TYPE_INT64);
      g_value_set_int64(&value, in.Int64());
      break;
    case 4: {
      // Year only, year-month, year-month-day, with time, with seconds.
      gint parts = in.Byte() % 5;
      // Multiplication binds first, so years run from 1 to 2491 in steps of ten: a byte of 202
      // gives 2021.
      gint year = 1 + in.Byte() % 250 * 10;
      // A field of -1 counts as absent, and a finer field is set only when the coarser ones are:
      // parts of 2 gives year, month and day. Days stop at 28 so that they exist in every month.
      gint month = parts >= 1 ? 1 + in.Byte() % 12 : -1;
      gint day = parts >= 2 ? 1 + in.Byte() % 28 : -1;
      gint hour = parts >= 3 ? in.Byte() % 24 : -1;
      gint minute = parts >= 3 ? in.Byte() % 60 : -1;
      gdouble seconds = parts >= 4 ? in.Byte() % 60 : -1;
      GstDateTime* dateTime = gst_date_time_new(0.0f, year, month, day, hour, minute, seconds);
      g_value_init(&value, GST_TYPE_DATE_TIME);
      // The value takes over the date-time, so the final unset frees it.
      g_value_take_boxed(&value, dateTime);
      break;
    }
    case 5: {
      std::string capsText = in.Text(32);
      GstCaps* caps = gst_caps_from_string(capsText.c_str());
      size_t bytes = in.Byte();
      GstBuffer* buffer = in.Byte() & 1 ? gst_buffer_new_allocate(nullptr, bytes, nullptr) : nullptr;
      if (buffer != nullptr) {
        // Newly allocated buffer memory is uninitialised, so one input byte is spread over all of
        // it.
        gst_buffer_memset(buffer, 0, in.Byte(), bytes);
      }
      GstStructure* info = nullptr;
      if (in.Byte() & 1) {
        info = gst_structure_new("GstTagImageInfo", "image-type", G_TYPE_INT, static_cast<gint>(in.Byte()) - 1,
                                 nullptr);
      }
      // The sample takes its own references to buffer and caps but takes over info, so only the
      // first two are released here.
      GstSample* sample = gst_sample_new(buffer, caps, nullptr, info);
      if (buffer != nullptr) {
        gst_buffer_unref(buffer);
      }
      if (caps != nullptr) {
        gst_caps_unref(caps);
      }
      g_value_init(&value, GST_TYPE_SAMPLE);
      g_value_take_boxed(&value, sample);
      break;
    }
    case 6:
      g_value_init(&value, GST_TYPE_FRACTION);
      // The denominator lies between 1 and 256, as gst_value_set_fraction refuses 0.
      gst_value_set_fraction(&value, static_cast<gint>(in.Int64()), 1 + in.Byte());
      break;
    default:
      g_value_init(&value, G_TYPE_DOUBLE);
      g_value_set_double(&value, static_cast<double>(in.Int64()));
      break;
  }
  gst_structure_set_value(structure, tag, &value);
  g_value_unset(&value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  GstStructure* structure = gst_structure_new_empty("taglist");
  for (int tags = in.Byte() % 8; tags > 0; --tags) {
    SetValue(in, structure, kTags[in.Byte() % 15]);
  }
  // Through text, as the tag API would convert each value to the tag's
  // registered type.
  gchar* text = gst_structure_to_string(structure);
  gst_structure_free(structure);
  GstTagList* list = gst_tag_list_new_from_string(text);
  g_free(text);
  // Text that does not parse gives no list, and ParseTagList needs one to refer to.
  if (list == nullptr) {
    list = gst_tag_list_new_empty();
  }
  MIVO::Media::Format out;
  MIVO::Media::GstMetaParser::ParseTagList(*list, out);
  gst_tag_list_unref(list);

  // A framerate of 0 in the denominator cannot be parsed from text; set it.
  GstCaps* caps = gst_caps_new_empty_simple("video/x-h264");
  GValue rate = G_VALUE_INIT;
  g_value_init(&rate, GST_TYPE_FRACTION);
  // Written straight into the value's numerator and denominator slots, past the setter's check. An
  // odd byte makes the denominator 0.
  rate.data[0].v_int = static_cast<gint>(in.Int64());
  rate.data[1].v_int = in.Byte() & 1 ? 0 : 1 + in.Byte();
  gst_structure_set_value(gst_caps_get_structure(caps, 0), "framerate", &rate);
  g_value_unset(&rate);
  MIVO::Media::Format stream;
  MIVO::Media::GstMetaParser::ParseStreamCaps(*caps, stream);
  gst_caps_unref(caps);
  return 0;
}

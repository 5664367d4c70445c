// Fuzzer-built bus messages through the recorder's message processor: any
// type, domain and code, debug texts absent or empty, sources that are the
// pipeline, an element with a handler, or a foreign object. What reaches the
// owner carries only the recorder's codes.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fuzz_input.h"
#include "media_errors.h"
#include "recorder_element.h"
#include "recorder_message_processor.h"

namespace {
using namespace MIVO::Media;

// Each input posts up to 16 messages to the bus of one fixture that is shared by every input, and
// the processor hands its reports to CheckResult, which aborts on an unexpected one. An error must
// carry code 2 and one of five details, a feature a code within the feature range, and the source
// id must be -1 or the encoder's 0x200. Reports can arrive on another thread after the posting
// call has returned, so the callback relies on nothing from the input.
void CheckResult(const RecorderMessage& msg)
{
  bool ok = false;
  switch (msg.type) {
    case REC_MSG_ERROR:
      ok = msg.code == 2 && (msg.detail == MSERR_RESOURCE_NOT_FOUND || msg.detail == MSERR_RESOURCE_READ_FAILED ||
                             msg.detail == MSERR_RESOURCE_SETTINGS_ERROR || msg.detail == MSERR_UNKNOWN ||
                             msg.detail == MSERR_AUDIO_ENCODE_FAILED);
      break;
    case REC_MSG_FEATURE:
      ok = msg.code >= REC_MSG_FEATURE_ASYNC_DONE && msg.code <= REC_MSG_FEATURE_STATE_CHANGE_DONE;
      break;
    default:
      break;
  }
  ok = ok && (msg.sourceId == -1 || msg.sourceId == 0x200);
  if (!ok) {
    fprintf(stderr, "recorder_msg_fuzz: unexpected (%d, %d, 0x%X, %d)\n", msg.type, msg.code,
            static_cast<unsigned>(msg.detail), msg.sourceId);
    abort();
  }
}

struct Fixture {
  Fixture()
  {
    pipeline = gst_pipeline_new("recorder-pipeline");
    encoder = RecorderElementFactory::GetInstance().CreateElement("AudioEncoder", {{0x200, 1}, "AudioEncoder"});
    if (encoder == nullptr) {
      abort();
    }
    gst_bin_add(GST_BIN(pipeline), GST_ELEMENT(gst_object_ref(encoder->GetGstElement())));
    // Kept out of the pipeline and given no handler. Sinking the floating reference makes the
    // fixture its owner.
    foreign = gst_element_factory_make("fakesink", "foreign");
    gst_object_ref_sink(foreign);
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    processor = std::make_unique<RecorderMsgProcessor>(*bus, CheckResult);
    gst_object_unref(bus);
    processor->AddMsgHandler(encoder);
    if (processor->Init() != MSERR_OK) {
      abort();
    }
  }
  GstElement* pipeline = nullptr;
  GstElement* foreign = nullptr;
  std::shared_ptr<RecorderElement> encoder;
  std::unique_ptr<RecorderMsgProcessor> processor;
};

// Four GStreamer domains and one that GStreamer does not define.
GQuark PickDomain(FuzzInput& in)
{
  const GQuark domains[] = {GST_CORE_ERROR, GST_LIBRARY_ERROR, GST_RESOURCE_ERROR, GST_STREAM_ERROR,
                            g_quark_from_static_string("recorder-fuzz-domain")};
  return domains[in.Byte() % 5];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  // Lives for the process: the processor's threads outlive each input.
  static Fixture* fixture = new Fixture();
  FuzzInput in{data, size};
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(fixture->pipeline));
  for (int n = 0; n < 16 && in.size > 0; n++) {
    // A message may have no source, hence the null entry.
    GstObject* sources[] = {GST_OBJECT(fixture->pipeline), GST_OBJECT(fixture->encoder->GetGstElement()),
                            GST_OBJECT(fixture->foreign), nullptr};
    GstObject* source = sources[in.Byte() % 4];
    // The remainder runs from -31 to 31, so negative codes and codes a domain does not define both
    // occur.
    GError* err = g_error_new_literal(PickDomain(in), static_cast<gint>(in.Int64() % 32), "fuzz");
    // Read before the choice below, so the text uses up input even when no debug string is passed.
    std::string text = in.Text(16);
    const char* debug = in.Byte() % 3 == 0 ? nullptr : text.c_str();
    GstMessage* msg = nullptr;
    switch (in.Byte() % 8) {
      case 0: msg = gst_message_new_error(source, err, debug); break;
      case 1: msg = gst_message_new_warning(source, err, debug); break;
      case 2: msg = gst_message_new_info(source, err, debug); break;
      case 3: msg = gst_message_new_eos(source); break;
      case 4: msg = gst_message_new_async_done(source, GST_CLOCK_TIME_NONE); break;
      case 5:
        // GstState ends at 4 (PLAYING), so 5 is a state outside the enumeration.
        msg = gst_message_new_state_changed(source, static_cast<GstState>(in.Byte() % 6),
                                            static_cast<GstState>(in.Byte() % 6), GST_STATE_VOID_PENDING);
        break;
      case 6: msg = gst_message_new_element(source, gst_structure_new_empty("recorder-fuzz")); break;
      default: msg = gst_message_new_application(source, nullptr); break;
    }
    // The message constructors copy the error, so it is freed here for every kind, including those
    // that did not use it. The message itself is not freed, as gst_bus_post takes it over.
    g_error_free(err);
    (void)gst_bus_post(bus, msg);
  }
  gst_object_unref(bus);
  return 0;
}

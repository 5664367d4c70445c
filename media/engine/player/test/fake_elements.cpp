#include "fake_elements.h"

#include <mutex>

namespace MIVO {
namespace Media {
namespace testing {
namespace {

void ClassInit(gpointer klass, gpointer data) {
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Fake", static_cast<const char*>(data),
                                        "Fake element for the track parser tests", "Mivo");
}

GType RegisterType(const char* name, const char* klass) {
  GTypeInfo info = {};
  info.class_size = sizeof(GstElementClass);
  info.class_init = ClassInit;
  info.class_data = klass;
  info.instance_size = sizeof(GstElement);
  return g_type_register_static(GST_TYPE_ELEMENT, name, &info, static_cast<GTypeFlags>(0));
}

GType TypeOf(FakeKind kind) {
  static GType types[4];
  static std::once_flag once;
  std::call_once(once, [] {
    types[0] = RegisterType("MivoFakeDemuxer", "Codec/Demuxer");
    types[1] = RegisterType("MivoFakeParser", "Codec/Parser/Video");
    types[2] = RegisterType("MivoFakeSubtitleParser", "Codec/Parser/Subtitle");
    types[3] = RegisterType("MivoFakeSelector", "Generic");
  });
  return types[static_cast<int>(kind)];
}

gboolean AcceptEvent(GstPad*, GstObject*, GstEvent* event) {
  gst_event_unref(event);
  return TRUE;
}

}  // namespace

GstElement* MakeFakeElement(FakeKind kind, const std::string& name) {
  GstElement* element = GST_ELEMENT(g_object_new(TypeOf(kind), "name", name.c_str(), nullptr));
  return GST_ELEMENT(gst_object_ref_sink(element));
}

GstPad* AddSourcePad(GstElement* element, const std::string& name) {
  GstPad* pad = gst_pad_new(name.c_str(), GST_PAD_SRC);
  gst_pad_set_active(pad, TRUE);
  gst_element_add_pad(element, pad);
  return pad;
}

GstPad* AddSinkPad(GstElement* element, const std::string& name) {
  GstPad* pad = gst_pad_new(name.c_str(), GST_PAD_SINK);
  gst_pad_set_event_function(pad, AcceptEvent);
  gst_pad_set_active(pad, TRUE);
  gst_element_add_pad(element, pad);
  return pad;
}

void PushStreamStart(GstPad* pad, const std::string& streamId) {
  gst_pad_push_event(pad, gst_event_new_stream_start(streamId.c_str()));
}

void PushCaps(GstPad* pad, const std::string& caps) {
  GstCaps* parsed = gst_caps_from_string(caps.c_str());
  gst_pad_push_event(pad, gst_event_new_caps(parsed));
  gst_caps_unref(parsed);
}

void PushTags(GstPad* pad, GstTagList* tags) { gst_pad_push_event(pad, gst_event_new_tag(tags)); }

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

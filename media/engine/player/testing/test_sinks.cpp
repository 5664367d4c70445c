/*
 * Derives two GObject types from GstFakeSink at run time and adds properties and signals to them.
 * The values behind the properties sit in a state struct attached to each element as qdata,
 * guarded by the element's object lock and freed with the element. Buffers arrive through the
 * "handoff" signal, which serves to report the first one, and downstream events through a pad
 * probe, which turns tags and segments into signals. The lock is dropped before anything is
 * emitted or reported. The two factory functions attach the state first and then the callbacks
 * that use it.
 */
#include "test_sinks.h"

#include <mutex>

namespace MIVO {
namespace Media {
namespace testing {
namespace {

enum VideoProp : guint { VIDEO_PROP_ROTATION = 1 };
enum AudioProp : guint {
  AUDIO_PROP_VOLUME = 1,
  AUDIO_PROP_RENDERER_DESC,
  AUDIO_PROP_RENDERER_FLAG,
  AUDIO_PROP_INTERRUPT_MODE,
  AUDIO_PROP_EFFECT_MODE,
};

// State of one video sink. `bandwidth` is the last value seen in a tag, kept to tell a change from
// a repeat, and `report` is borrowed, not owned.
struct VideoState {
  guint rotation = 0;
  guint bandwidth = 0;
  bool firstFrame = true;
  const SinkReport* report = nullptr;
};

// The defaults repeat those given to the param specs in AudioClassInit, so an untouched element
// reads back what its properties announce; change both together.
struct AudioState {
  gdouble volume = 1.0;
  guint rendererDesc = 0;
  gint rendererFlag = 0;
  gint interruptMode = 0;
  gint effectMode = 0;
  bool firstFrame = true;
};

GQuark StateQuark() {
  static GQuark quark = g_quark_from_static_string("mivo-test-sink-state");
  return quark;
}

// The cast is unchecked, so T must be the struct that the sink's factory function attached. Gives
// null while nothing is attached yet, which holds during g_object_new in NewSink.
template <typename T>
T* StateOf(gpointer object) {
  return static_cast<T*>(g_object_get_qdata(G_OBJECT(object), StateQuark()));
}

// Gives 0 when fakesink cannot be made; Derive, NewSink and the factory functions pass that on,
// ending in a null sink.
GType FakeSinkType() {
  GType type = g_type_from_name("GstFakeSink");
  if (type == 0) {
    // The plug-in registers the type when it is first loaded.
    GstElement* probe = gst_element_factory_make("fakesink", nullptr);
    if (probe != nullptr) {
      gst_object_unref(probe);
    }
    type = g_type_from_name("GstFakeSink");
  }
  return type;
}

// The sizes are taken from the parent as they are, so the new type has no room for fields of its
// own; this is why the state lives in qdata. The type system keeps the name for the life of the
// process, hence one call per name.
GType Derive(const char* name, GClassInitFunc classInit) {
  GType parent = FakeSinkType();
  if (parent == 0) {
    return 0;
  }
  GTypeQuery query;
  g_type_query(parent, &query);
  GTypeInfo info = {};
  info.class_size = static_cast<guint16>(query.class_size);
  info.class_init = classInit;
  info.instance_size = static_cast<guint16>(query.instance_size);
  return g_type_register_static(parent, name, &info, static_cast<GTypeFlags>(0));
}

void VideoSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* state = StateOf<VideoState>(object);
  if (id == VIDEO_PROP_ROTATION && state != nullptr) {
    GST_OBJECT_LOCK(object);
    state->rotation = g_value_get_uint(value);
    GST_OBJECT_UNLOCK(object);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void VideoGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* state = StateOf<VideoState>(object);
  if (id == VIDEO_PROP_ROTATION && state != nullptr) {
    GST_OBJECT_LOCK(object);
    g_value_set_uint(value, state->rotation);
    GST_OBJECT_UNLOCK(object);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void VideoClassInit(gpointer klass, gpointer) {
  auto* objectClass = G_OBJECT_CLASS(klass);
  objectClass->set_property = VideoSetProperty;
  objectClass->get_property = VideoGetProperty;
  g_object_class_install_property(objectClass, VIDEO_PROP_ROTATION,
                                  g_param_spec_uint("video-rotation", "video-rotation", "rotation in degrees", 0, 360,
                                                    0, static_cast<GParamFlags>(G_PARAM_READWRITE)));
  g_signal_new("bandwidth-change", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr,
               G_TYPE_NONE, 1, G_TYPE_UINT);
}

void AudioSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  auto* state = StateOf<AudioState>(object);
  if (state == nullptr) {
    return;
  }
  GST_OBJECT_LOCK(object);
  switch (id) {
    case AUDIO_PROP_VOLUME: state->volume = g_value_get_double(value); break;
    case AUDIO_PROP_RENDERER_DESC: state->rendererDesc = g_value_get_uint(value); break;
    case AUDIO_PROP_RENDERER_FLAG: state->rendererFlag = g_value_get_int(value); break;
    case AUDIO_PROP_INTERRUPT_MODE: state->interruptMode = g_value_get_int(value); break;
    case AUDIO_PROP_EFFECT_MODE: {
      // The audio service knows two effect modes: none (0) and default (1).
      gint mode = g_value_get_int(value);
      // Another mode is dropped without a warning: after 1, setting 7 leaves the property reading
      // 1.
      if (mode == 0 || mode == 1) {
        state->effectMode = mode;
      }
      break;
    }
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(object);
}

void AudioGetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  auto* state = StateOf<AudioState>(object);
  if (state == nullptr) {
    return;
  }
  GST_OBJECT_LOCK(object);
  switch (id) {
    case AUDIO_PROP_VOLUME: g_value_set_double(value, state->volume); break;
    case AUDIO_PROP_RENDERER_DESC: g_value_set_uint(value, state->rendererDesc); break;
    case AUDIO_PROP_RENDERER_FLAG: g_value_set_int(value, state->rendererFlag); break;
    case AUDIO_PROP_INTERRUPT_MODE: g_value_set_int(value, state->interruptMode); break;
    case AUDIO_PROP_EFFECT_MODE: g_value_set_int(value, state->effectMode); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec); break;
  }
  GST_OBJECT_UNLOCK(object);
}

void AudioClassInit(gpointer klass, gpointer) {
  auto* objectClass = G_OBJECT_CLASS(klass);
  objectClass->set_property = AudioSetProperty;
  objectClass->get_property = AudioGetProperty;
  auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE);
  g_object_class_install_property(objectClass, AUDIO_PROP_VOLUME,
                                  g_param_spec_double("volume", "volume", "volume", 0.0, 1.0, 1.0, rw));
  g_object_class_install_property(
      objectClass, AUDIO_PROP_RENDERER_DESC,
      g_param_spec_uint("audio-renderer-desc", "audio-renderer-desc", "renderer info", 0, G_MAXUINT, 0, rw));
  g_object_class_install_property(
      objectClass, AUDIO_PROP_RENDERER_FLAG,
      g_param_spec_int("audio-renderer-flag", "audio-renderer-flag", "renderer flag", G_MININT, G_MAXINT, 0, rw));
  g_object_class_install_property(
      objectClass, AUDIO_PROP_INTERRUPT_MODE,
      g_param_spec_int("audio-interrupt-mode", "audio-interrupt-mode", "interrupt mode", G_MININT, G_MAXINT, 0, rw));
  g_object_class_install_property(
      objectClass, AUDIO_PROP_EFFECT_MODE,
      g_param_spec_int("audio-effect-mode", "audio-effect-mode", "effect mode", G_MININT, G_MAXINT, 0, rw));
  GType type = G_TYPE_FROM_CLASS(klass);
  g_signal_new("interrupt-event", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 3, G_TYPE_UINT,
               G_TYPE_UINT, G_TYPE_UINT);
  g_signal_new("audio-first-frame-event", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 1,
               G_TYPE_UINT64);
  g_signal_new("device-change-event", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 2,
               G_TYPE_POINTER, G_TYPE_INT);
  g_signal_new("segment-updated", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
  g_signal_new("audio-service-died", type, G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

// Registering one name twice fails, so call_once guards it also when sinks are made from several
// threads at once. A result of 0 is kept too: later calls do not try again.
GType VideoSinkType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] { type = Derive("MivoTestVideoSink", VideoClassInit); });
  return type;
}

GType AudioSinkType() {
  static GType type = 0;
  static std::once_flag once;
  std::call_once(once, [] { type = Derive("MivoTestAudioSink", AudioClassInit); });
  return type;
}

// The new element has a floating reference, which the bin that takes it sinks. fakesink emits
// "handoff" only while "signal-handoffs" is TRUE; without it the first frame would go unnoticed.
GstElement* NewSink(GType type, const char* name, bool sync) {
  if (type == 0) {
    return nullptr;
  }
  auto* sink = GST_ELEMENT(g_object_new(type, "name", name, "sync", sync ? TRUE : FALSE, "signal-handoffs", TRUE,
                                        nullptr));
  return sink;
}

// Runs on the streaming thread for each rendered buffer. The flag is read and cleared in one
// locked step and never set again, so a sink reports once in its life, also after a seek.
void VideoHandoff(GstElement* sink, GstBuffer*, GstPad*, gpointer) {
  auto* state = StateOf<VideoState>(sink);
  bool first = false;
  GST_OBJECT_LOCK(sink);
  first = state->firstFrame;
  state->firstFrame = false;
  GST_OBJECT_UNLOCK(sink);
  if (first && state->report != nullptr && *state->report) {
    PlayBinMessage msg;
    msg.type = PlayBinMsgType::SubType;
    msg.subType = PlayBinMsgSubType::VideoRenderingStart;
    (*state->report)(msg);
  }
}

// Looks at events on their way into the sink and lets them all pass. gst_tag_exists is asked first
// because the tag is not registered here.
GstPadProbeReturn VideoEvents(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* sink = static_cast<GstElement*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_TAG || !gst_tag_exists("bandwidth")) {
    return GST_PAD_PROBE_OK;
  }
  GstTagList* tags = nullptr;
  gst_event_parse_tag(event, &tags);
  guint bandwidth = 0;
  if (tags != nullptr && gst_tag_list_get_uint(tags, "bandwidth", &bandwidth)) {
    auto* state = StateOf<VideoState>(sink);
    bool changed = false;
    GST_OBJECT_LOCK(sink);
    // Compared and stored under one lock. Starting from 0, tags of 500000, 500000 and 800000 emit
    // twice, and a first tag of 0 emits nothing.
    changed = bandwidth != state->bandwidth;
    state->bandwidth = bandwidth;
    GST_OBJECT_UNLOCK(sink);
    if (changed) {
      // Emitted without the lock: the object lock is not recursive, so a handler reading
      // "video-rotation" would otherwise hang in VideoGetProperty.
      g_signal_emit_by_name(sink, "bandwidth-change", bandwidth);
    }
  }
  return GST_PAD_PROBE_OK;
}

void AudioHandoff(GstElement* sink, GstBuffer* buffer, GstPad*, gpointer) {
  auto* state = StateOf<AudioState>(sink);
  bool first = false;
  GST_OBJECT_LOCK(sink);
  first = state->firstFrame;
  state->firstFrame = false;
  GST_OBJECT_UNLOCK(sink);
  if (first) {
    // A buffer without a timestamp is reported as 0, the same as one that starts at 0; the unit is
    // nanoseconds.
    guint64 pts = GST_BUFFER_PTS_IS_VALID(buffer) ? GST_BUFFER_PTS(buffer) : 0;
    g_signal_emit_by_name(sink, "audio-first-frame-event", pts);
  }
}

GstPadProbeReturn AudioEvents(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
    g_signal_emit_by_name(static_cast<GstElement*>(data), "segment-updated");
  }
  return GST_PAD_PROBE_OK;
}

// The probe gets the sink without a reference: the pad belongs to the sink, and a reference would
// keep the sink alive through its own pad.
void AddEventProbe(GstElement* sink, GstPadProbeCallback callback) {
  GstPad* pad = gst_element_get_static_pad(sink, "sink");
  if (pad != nullptr) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, callback, sink, nullptr);
    gst_object_unref(pad);
  }
}

}  // namespace

GstElement* MakeTestVideoSink(const char* name, bool sync, const SinkReport* report) {
  GstElement* sink = NewSink(VideoSinkType(), name, sync);
  if (sink == nullptr) {
    return nullptr;
  }
  auto* state = new VideoState();
  state->report = report;
  // VideoHandoff and VideoEvents use the state without a null test, so it must be in place before
  // they are connected. The destroy function frees it with the element.
  g_object_set_qdata_full(G_OBJECT(sink), StateQuark(), state, [](gpointer p) { delete static_cast<VideoState*>(p); });
  g_signal_connect(sink, "handoff", G_CALLBACK(VideoHandoff), nullptr);
  AddEventProbe(sink, VideoEvents);
  return sink;
}

GstElement* MakeTestAudioSink(const char* name, bool sync) {
  GstElement* sink = NewSink(AudioSinkType(), name, sync);
  if (sink == nullptr) {
    return nullptr;
  }
  g_object_set_qdata_full(G_OBJECT(sink), StateQuark(), new AudioState(),
                          [](gpointer p) { delete static_cast<AudioState*>(p); });
  g_signal_connect(sink, "handoff", G_CALLBACK(AudioHandoff), nullptr);
  AddEventProbe(sink, AudioEvents);
  return sink;
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

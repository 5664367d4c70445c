/*
 * Registers two GStreamer element types at run time whose property setter writes down what it is
 * given instead of acting on it. Both types share the setter and getter and differ in their
 * property list, class string and signal. Each element carries its record as object data, so the
 * setter and the query functions reach the same one. A property set on an element thus lands in
 * the record's names and values, which tests then read or clear under its lock.
 */
#include "recording_elements.h"

#include <map>
#include <mutex>

namespace MIVO {
namespace Media {
namespace testing {
namespace {

// `names` keeps repeats while `values` keeps the last: setting "seeking" to TRUE, then FALSE,
// leaves two names and the one value "FALSE".
struct Record {
  std::mutex lock;
  std::vector<std::string> names;
  std::map<std::string, std::string> values;
};

const GQuark& RecordQuark()
{
  static const GQuark quark = g_quark_from_static_string("mivo-test-record");
  return quark;
}

// Creates the record on first use, so asking an element nothing was set on finds an empty one.
// GObject runs the destroy function when the element is finalized.
Record* RecordOf(GObject* object)
{
  auto* record = static_cast<Record*>(g_object_get_qdata(object, RecordQuark()));
  if (record == nullptr) {
    record = new Record;
    g_object_set_qdata_full(object, RecordQuark(), record, [](gpointer data) { delete static_cast<Record*>(data); });
  }
  return record;
}

// Only its address matters, as a recognizable pool pointer.
int kPoolDummy = 0;

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
  (void)id;
  Record* record = RecordOf(object);
  gchar* text = g_strdup_value_contents(value);
  std::lock_guard<std::mutex> lock(record->lock);
  // The spec holds the canonical name, so a set of "player_mode" is recorded as "player-mode".
  record->names.push_back(spec->name);
  record->values[spec->name] = text;
  g_free(text);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
  (void)object;
  (void)id;
  // Other properties keep the zero value GLib initialized: "seeking" reads FALSE even after TRUE
  // was set, so use Recorded for them.
  if (std::string(spec->name) == "surface-pool") {
    g_value_set_pointer(value, RecordingSinkPool());
  }
}

using Installer = void (*)(GObjectClass*);

GType RegisterType(const char* name, const char* klass, Installer install, bool withSignal)
{
  GTypeInfo info = {};
  info.class_size = sizeof(GstElementClass);
  info.instance_size = sizeof(GstElement);
  struct ClassData {
    const char* klass;
    Installer install;
    bool withSignal;
  };
  // On the heap because class_init runs only when the first element is made, long after this
  // function returned.
  info.class_data = new ClassData{klass, install, withSignal};
  info.class_init = [](gpointer gclass, gpointer data) {
    auto* classData = static_cast<ClassData*>(data);
    auto* objectClass = G_OBJECT_CLASS(gclass);
    // Both accessors must be in place before install runs: GLib refuses a writable property on a
    // class without a setter, and a readable one without a getter.
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    classData->install(objectClass);
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(gclass), "recording", classData->klass, "records",
                                          "mivo");
    if (classData->withSignal) {
      (void)g_signal_new("caps-fix-error", G_TYPE_FROM_CLASS(gclass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                         nullptr, G_TYPE_NONE, 0);
    }
  };
  return g_type_register_static(GST_TYPE_ELEMENT, name, &info, static_cast<GTypeFlags>(0));
}

void InstallBoolean(GObjectClass* objectClass, guint id, const char* name)
{
  g_object_class_install_property(objectClass, id, g_param_spec_boolean(name, name, name, FALSE, G_PARAM_READWRITE));
}

void InstallDecoderProperties(GObjectClass* objectClass)
{
  // GObject reserves id 0. The seven booleans take 1 to 7, "sink-caps" 8 and "surface-pool" 9.
  guint id = 1;
  for (const char* name : {"player-mode", "player-scene", "performance-mode", "seeking", "stop-format-change",
                           "free-codec-buffers", "recover-codec-buffers"}) {
    InstallBoolean(objectClass, id++, name);
  }
  g_object_class_install_property(objectClass, id++,
                                  g_param_spec_boxed("sink-caps", "", "", GST_TYPE_CAPS, G_PARAM_READWRITE));
  g_object_class_install_property(objectClass, id++, g_param_spec_pointer("surface-pool", "", "", G_PARAM_READWRITE));
}

void InstallSinkProperties(GObjectClass* objectClass)
{
  guint id = 1;
  for (const char* name : {"performance-mode", "is-hardware-decoder", "enable-kpi-avsync-log"}) {
    InstallBoolean(objectClass, id++, name);
  }
  for (const char* name : {"max-pool-capacity", "cache-buffers-num", "video-scale-type"}) {
    g_object_class_install_property(objectClass, id++,
                                    g_param_spec_uint(name, name, name, 0, G_MAXUINT, 0, G_PARAM_READWRITE));
  }
  g_object_class_install_property(objectClass, id++, g_param_spec_boxed("caps", "", "", GST_TYPE_CAPS, G_PARAM_READWRITE));
  // Read-only, unlike the decoder's: GLib rejects a set before SetProperty, so it is not recorded.
  g_object_class_install_property(objectClass, id++, g_param_spec_pointer("surface-pool", "", "", G_PARAM_READABLE));
}

GType DecoderType()
{
  // The static makes registration happen once; GLib refuses a second type of the same name.
  static const GType type = RegisterType("MivoRecordingDecoder", "Codec/Decoder/Video/Hardware",
                                         InstallDecoderProperties, true);
  return type;
}

GType SinkType()
{
  static const GType type = RegisterType("MivoRecordingVideoSink", "Sink/Video", InstallSinkProperties, false);
  return type;
}

GstElement* Make(GType type)
{
  // g_object_new returns a floating reference here, which ref_sink turns into an ordinary one.
  auto* element = GST_ELEMENT(g_object_new(type, nullptr));
  (void)gst_object_ref_sink(element);
  return element;
}
}  // namespace

gpointer RecordingSinkPool() { return &kPoolDummy; }

GstElement* MakeRecordingDecoder() { return Make(DecoderType()); }

GstElement* MakeRecordingVideoSink() { return Make(SinkType()); }

std::string Recorded(GstElement* element, const std::string& property)
{
  Record* record = RecordOf(G_OBJECT(element));
  std::lock_guard<std::mutex> lock(record->lock);
  auto found = record->values.find(property);
  return found == record->values.end() ? std::string() : found->second;
}

std::vector<std::string> RecordedNames(GstElement* element)
{
  Record* record = RecordOf(G_OBJECT(element));
  std::lock_guard<std::mutex> lock(record->lock);
  return record->names;
}

// Both containers are emptied under one lock, so names and values stay in step.
void ClearRecorded(GstElement* element)
{
  Record* record = RecordOf(G_OBJECT(element));
  std::lock_guard<std::mutex> lock(record->lock);
  record->names.clear();
  record->values.clear();
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

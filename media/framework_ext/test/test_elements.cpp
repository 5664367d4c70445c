/*
 * Supplies fake GStreamer elements that write down the network settings they are given, and the
 * functions tests use to wait for and read those notes. Each new element adds a record to one
 * shared list and keeps its index, through which its property setters and streaming code later
 * update that record. A single mutex guards the list, and changes wake any waiting test. The
 * source can also stall or report a reconnection time-out, depending on its URI. The types must be
 * registered before use, and the list reset between tests.
 */
#include "test_elements.h"

#include <gst/base/gstbasesrc.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace MIVO {
namespace Media {
namespace testing {
namespace {

// Guards g_records and g_generation. It isn't recursive, so code running under it must not call
// the functions here that lock it again.
std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<NetworkRecord> g_records;
unsigned g_generation = 0;  // bumped by Reset, so old instances stop recording

// GObject property ids must be above zero, so the first value is only a placeholder.
enum { PROP_0, PROP_STATE_CHANGE, PROP_EXIT_BLOCK, PROP_RECONNECTION_TIMEOUT };

void InstallNetworkProperties(GObjectClass* klass) {
  // Static strings tell GObject not to copy the names, which is fine for literals.
  auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(klass, PROP_STATE_CHANGE,
                                  g_param_spec_int("state-change", "", "", 0, G_MAXINT, 0, flags));
  g_object_class_install_property(klass, PROP_EXIT_BLOCK, g_param_spec_int("exit-block", "", "", 0, G_MAXINT, 0, flags));
  g_object_class_install_property(klass, PROP_RECONNECTION_TIMEOUT,
                                  g_param_spec_uint("reconnection-timeout", "", "", 0, G_MAXUINT, 0, flags));
}

// Common part of every test instance.
struct Slot {
  // A position and not a pointer, because the vector may move its records when it grows.
  size_t index = 0;
  unsigned generation = 0;
};

Slot NewSlot(const char* element) {
  std::lock_guard<std::mutex> lock(g_mutex);
  NetworkRecord record;
  record.element = element;
  g_records.push_back(record);
  // Taken under the same lock as the push, so it is the index of this element's own record: the
  // third element gets 2.
  Slot slot{g_records.size() - 1, g_generation};
  g_changed.notify_all();
  return slot;
}

// Applies a change to the element's record under the lock, then wakes the waiting tests. The
// callback must be short and must not call Update or NewSlot.
template <typename F>
void Update(const Slot& slot, F change) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // After a reset, index 0 may belong to a new element. The generation tells them apart, and the
    // late change is dropped.
    if (slot.generation != g_generation || slot.index >= g_records.size()) return;
    change(g_records[slot.index]);
  }
  g_changed.notify_all();
}

// Builds the text that tests compare, such as state-change=3, and frees the string that GLib
// allocated.
std::string Describe(const GValue* value, GParamSpec* spec) {
  gchar* text = g_strdup_value_contents(value);
  std::string line = std::string(spec->name) + "=" + text;
  g_free(text);
  return line;
}

// ---- mivotestdemux / mivotestfilter

struct TestElement {
  // The parent must be the first member, since GObject and this code cast between the two types.
  GstElement parent;
  Slot slot;
};
struct TestElementClass {
  GstElementClass parent_class;
};

void TestElementSet(GObject* object, guint, const GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<TestElement*>(object);
  std::string line = Describe(value, spec);
  Update(self->slot, [&](NetworkRecord& r) { r.settings.push_back(line); });
}

void TestElementGet(GObject*, guint, GValue*, GParamSpec*) {}

// `data` is the class string given at registration, the only thing that separates the demuxer from
// the filter.
void TestElementClassInit(gpointer klass, gpointer data) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = TestElementSet;
  object_class->get_property = TestElementGet;
  InstallNetworkProperties(object_class);
  gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "test element", static_cast<const char*>(data),
                                        "records network settings", "mivo");
}

void TestElementInit(GTypeInstance* instance, gpointer klass) {
  auto* self = reinterpret_cast<TestElement*>(instance);
  // GObject allocates plain memory and runs no constructors, so the slot is built in place. The
  // class name, such as MivoTestDemux, becomes the record's element name.
  new (&self->slot) Slot(NewSlot(G_OBJECT_CLASS_NAME(klass)));
}

GType RegisterTestElementType(const char* type_name, const char* klass) {
  GTypeInfo info = {};
  info.class_size = sizeof(TestElementClass);
  info.class_init = TestElementClassInit;
  // Only the pointer is stored until the class is set up, so the string must live on; the callers
  // pass literals.
  info.class_data = klass;
  info.instance_size = sizeof(TestElement);
  info.instance_init = TestElementInit;
  return g_type_register_static(GST_TYPE_ELEMENT, type_name, &info, GTypeFlags(0));
}

// ---- mivotestsrc

struct TestSrc {
  GstBaseSrc parent;
  Slot slot;
  gchar* uri;
  // Held by pointer because GObject runs neither constructors nor destructors for the instance:
  // made in TestSrcInit, deleted in TestSrcFinalize.
  std::mutex* mutex;
  std::condition_variable* wake;
  bool unlocking;
  // Guarded by *mutex, like unlocking. It is never cleared, so a source once released doesn't
  // stall again.
  bool exit_block;
};
struct TestSrcClass {
  GstBaseSrcClass parent_class;
};

GstBaseSrcClass* g_src_parent = nullptr;

void TestSrcSet(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  auto* self = reinterpret_cast<TestSrc*>(object);
  std::string line = Describe(value, spec);
  Update(self->slot, [&](NetworkRecord& r) { r.settings.push_back(line); });
  // Only 1 releases a stalled read; other values are just recorded. The record is written first,
  // so a test that sees the release also finds the setting.
  if (id == PROP_EXIT_BLOCK && g_value_get_int(value) == 1) {
    std::lock_guard<std::mutex> lock(*self->mutex);
    self->exit_block = true;
    self->wake->notify_all();
  }
}

void TestSrcGet(GObject*, guint, GValue*, GParamSpec*) {}

void TestSrcFinalize(GObject* object) {
  auto* self = reinterpret_cast<TestSrc*>(object);
  g_free(self->uri);
  delete self->mutex;
  delete self->wake;
  // Comes last, because the parent's finalize ends the life of the instance.
  G_OBJECT_CLASS(g_src_parent)->finalize(object);
}

GstFlowReturn TestSrcCreate(GstBaseSrc* base, guint64, guint, GstBuffer**) {
  auto* self = reinterpret_cast<TestSrc*>(base);
  std::string uri = self->uri ? self->uri : "";
  if (uri.rfind("mivotest://timeout", 0) == 0) {
    Update(self->slot, [](NetworkRecord& r) { r.returned_timeout = true; });
    return GST_BASE_SRC_FLOW_RECONNECTION_TIMEOUT;
  }
  if (uri.rfind("mivotest://stall", 0) == 0) {
    // Recorded before the wait. A release that arrives in between isn't lost, because the wait
    // checks both flags before it sleeps.
    Update(self->slot, [](NetworkRecord& r) { r.blocked = true; });
    bool released;
    {
      std::unique_lock<std::mutex> lock(*self->mutex);
      self->wake->wait(lock, [self] { return self->exit_block || self->unlocking; });
      // Copied while locked, it tells a release by exit-block from a plain shutdown. The record is
      // updated after this lock is gone, so the two mutexes are never held together.
      released = self->exit_block;
    }
    Update(self->slot, [released](NetworkRecord& r) {
      r.blocked = false;
      r.exit_block_released = released;
    });
    // The base source stops on this result without posting an error.
    return GST_FLOW_FLUSHING;
  }
  return GST_FLOW_EOS;
}

// The base class calls this from another thread to end a blocked read, for example on shutdown.
gboolean TestSrcUnlock(GstBaseSrc* base) {
  auto* self = reinterpret_cast<TestSrc*>(base);
  std::lock_guard<std::mutex> lock(*self->mutex);
  self->unlocking = true;
  self->wake->notify_all();
  return TRUE;
}

gboolean TestSrcUnlockStop(GstBaseSrc* base) {
  auto* self = reinterpret_cast<TestSrc*>(base);
  std::lock_guard<std::mutex> lock(*self->mutex);
  // Without this, reads after an unlock would return at once instead of stalling.
  self->unlocking = false;
  return TRUE;
}

void TestSrcClassInit(gpointer klass, gpointer) {
  g_src_parent = static_cast<GstBaseSrcClass*>(g_type_class_peek_parent(klass));
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = TestSrcSet;
  object_class->get_property = TestSrcGet;
  object_class->finalize = TestSrcFinalize;
  InstallNetworkProperties(object_class);
  auto* element_class = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate src = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element_class, &src);
  gst_element_class_set_static_metadata(element_class, "test network source", "Source/Network",
                                        "stalls or times out on request", "mivo");
  auto* base_class = GST_BASE_SRC_CLASS(klass);
  base_class->create = TestSrcCreate;
  base_class->unlock = TestSrcUnlock;
  base_class->unlock_stop = TestSrcUnlockStop;
}

void TestSrcInit(GTypeInstance* instance, gpointer) {
  auto* self = reinterpret_cast<TestSrc*>(instance);
  new (&self->slot) Slot(NewSlot("mivotestsrc"));
  self->uri = nullptr;
  self->mutex = new std::mutex;
  self->wake = new std::condition_variable;
  self->unlocking = false;
  self->exit_block = false;
}

GstURIType UriType(GType) { return GST_URI_SRC; }
const gchar* const* UriProtocols(GType) {
  static const gchar* protocols[] = {"mivotest", nullptr};
  return protocols;
}
gchar* UriGet(GstURIHandler* handler) { return g_strdup(reinterpret_cast<TestSrc*>(handler)->uri); }
gboolean UriSet(GstURIHandler* handler, const gchar* uri, GError**) {
  auto* self = reinterpret_cast<TestSrc*>(handler);
  g_free(self->uri);
  self->uri = g_strdup(uri);
  std::string text = uri ? uri : "";
  // The URI becomes known only after the record was made, so it is filled in here. A null URI is
  // recorded as empty text.
  Update(self->slot, [&](NetworkRecord& r) { r.uri = text; });
  return TRUE;
}
void UriInit(gpointer iface, gpointer) {
  auto* uri = static_cast<GstURIHandlerInterface*>(iface);
  uri->get_type = UriType;
  uri->get_protocols = UriProtocols;
  uri->get_uri = UriGet;
  uri->set_uri = UriSet;
}

}  // namespace

void RegisterTestElements() {
  static std::once_flag once;
  std::call_once(once, [] {
    GTypeInfo info = {};
    info.class_size = sizeof(TestSrcClass);
    info.class_init = TestSrcClassInit;
    info.instance_size = sizeof(TestSrc);
    info.instance_init = TestSrcInit;
    GType src = g_type_register_static(GST_TYPE_BASE_SRC, "MivoTestSrc", &info, GTypeFlags(0));
    GInterfaceInfo uri = {UriInit, nullptr, nullptr};
    // Has to come before the element is registered, because registration asks the type for its URI
    // schemes.
    g_type_add_interface_static(src, GST_TYPE_URI_HANDLER, &uri);
    // The high rank favours this source for its scheme. The other two have no rank, so automatic
    // plugging leaves them alone.
    gst_element_register(nullptr, "mivotestsrc", GST_RANK_PRIMARY + 10, src);
    gst_element_register(nullptr, "mivotestdemux", GST_RANK_NONE,
                         RegisterTestElementType("MivoTestDemux", "Codec/Demuxer"));
    gst_element_register(nullptr, "mivotestfilter", GST_RANK_NONE,
                         RegisterTestElementType("MivoTestFilter", "Filter/Effect"));
  });
}

// Returns a copy, so a test can look through it without the lock while elements go on recording.
std::vector<NetworkRecord> NetworkRecords() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_records;
}

void ResetNetworkRecords() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_records.clear();
  // Raised under the same lock as the clearing, so no old element can write between the two.
  ++g_generation;
}

bool WaitForRecords(const std::function<bool(const std::vector<NetworkRecord>&)>& predicate, int timeout_ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  // The predicate runs with g_mutex held, first at once and then after each change, so it must use
  // its argument and not call NetworkRecords, which would lock again. After a time-out the result
  // is its last answer.
  return g_changed.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return predicate(g_records); });
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

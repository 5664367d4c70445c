/*
 * Makes GObject subclasses of a given decoder or encoder class whose create_codec hook calls one
 * process-wide factory. A test sets the factory and registers an element type, and the element
 * gets its codec from the factory set at the time the hook runs, not at registration. The factory
 * is shared by all types made here and guarded by a mutex.
 */
#include "codec_test_elements.h"

#include <mutex>
#include <string>

#include "gst_vdec_base.h"
#include "gst_venc_base.h"

namespace MIVO {
namespace Media {
namespace testing {

namespace {
std::mutex g_factory_mutex;
CodecFactory g_factory;

std::shared_ptr<IGstCodec> CreateCodec(GstElementClass* kclass) {
  (void)kclass;
  // The factory runs with the lock held, so it must not call SetCodecFactory itself: the mutex is
  // not recursive.
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  return g_factory ? g_factory() : nullptr;
}

gboolean InputNeedCopy() { return TRUE; }
gboolean SwapYes(GstElementClass* kclass) { (void)kclass; return TRUE; }
gboolean SwapNo(GstElementClass* kclass) { (void)kclass; return FALSE; }

void DecoderClassInit(gpointer klass, gpointer data) {
  auto* base = static_cast<GstVdecBaseClass*>(klass);
  base->create_codec = CreateCodec;
  base->input_need_copy = InputNeedCopy;
  base->support_swap_width_height = data != nullptr ? SwapYes : SwapNo;
}

void EncoderClassInit(gpointer klass, gpointer data) {
  (void)data;
  static_cast<GstVencBaseClass*>(klass)->create_codec = CreateCodec;
}

// A repeated name returns the first type unchanged, whatever parent or data comes with the second
// call. For example, `dec` becomes type Test_dec but element factory `dec`.
GType Register(const char* name, GType parent, GClassInitFunc class_init, gpointer data) {
  std::string type_name = std::string("Test_") + name;
  GType type = g_type_from_name(type_name.c_str());
  if (type != 0) return type;
  GTypeQuery query;
  g_type_query(parent, &query);
  GTypeInfo info = {};
  info.class_size = static_cast<guint16>(query.class_size);
  info.class_init = class_init;
  info.class_data = data;
  info.instance_size = static_cast<guint16>(query.instance_size);
  type = g_type_register_static(parent, type_name.c_str(), &info, static_cast<GTypeFlags>(0));
  gst_element_register(nullptr, name, GST_RANK_NONE, type);
  return type;
}
}  // namespace

void SetCodecFactory(CodecFactory factory) {
  std::lock_guard<std::mutex> lock(g_factory_mutex);
  g_factory = std::move(factory);
}

GType RegisterDecoderElement(const char* name, GType parent, bool swap) {
  return Register(name, parent, DecoderClassInit, swap ? GINT_TO_POINTER(1) : nullptr);
}

GType RegisterEncoderElement(const char* name, GType parent) {
  return Register(name, parent, EncoderClassInit, nullptr);
}

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

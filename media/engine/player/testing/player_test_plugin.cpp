// Test plug-in "playerenginetest" (test plug-in directory only):
// - "testhwh264dec": a bin around avdec_h264 that plays a hardware H.264
//   decoder: klass "Codec/Decoder/Video/Hardware", ranked above every other
//   H.264 decoder, the decoder base's player properties (stored, readable),
//   output converted to its "sink-caps", and "caps-fix-error". With
//   "fail-caps" (or MIVO_TEST_HWDEC_FAIL=1 at construction) it emits the
//   signal at its first output caps and then holds its output, without an
//   error.
#include <gst/gst.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>


// GST_PLUGIN_DEFINE at the end of the file uses PACKAGE, so this has to stay defined ahead of it.
#define PACKAGE "mivo"

namespace {

// GObject allocates this as zeroed memory and runs no C++ constructor, so a member that needs one
// must be built by hand in test_hw_dec_init. The property fields are guarded by the object lock.
// The filter and the source pad belong to the bin once added; sinkCaps is a reference held here,
// while surfacePool is only stored and handed back.
struct TestHwDec {
  // Must stay the first member, as GObject treats a pointer to the instance as a pointer to its
  // parent.
  GstBin parent;
  GstElement* capsfilter;
  GstPad* srcPad;
  gboolean playerMode;
  gboolean playerScene;
  gboolean performanceMode;
  gboolean seeking;
  gboolean stopFormatChange;
  gboolean freeCodecBuffers;
  gboolean recoverCodecBuffers;
  gint svpMode;
  gpointer surfacePool;
  GstCaps* sinkCaps;
  gboolean failCaps;
  std::atomic<bool> failed;
};

struct TestHwDecClass {
  GstBinClass parent_class;
};

// GObject reserves property id 0, so the real ids start at 1.
enum {
  PROP_0,
  PROP_PLAYER_MODE,
  PROP_PLAYER_SCENE,
  PROP_PERFORMANCE_MODE,
  PROP_SEEKING,
  PROP_STOP_FORMAT_CHANGE,
  PROP_FREE_CODEC_BUFFERS,
  PROP_RECOVER_CODEC_BUFFERS,
  PROP_SVP_MODE,
  PROP_SURFACE_POOL,
  PROP_SINK_CAPS,
  PROP_FAIL_CAPS,
};

guint g_capsFixErrorSignal = 0;
GType test_hw_dec_get_type();
#define TEST_HW_DEC(obj) (reinterpret_cast<TestHwDec*>(obj))

// Generates test_hw_dec_get_type and test_hw_dec_parent_class and expects test_hw_dec_init and
// test_hw_dec_class_init under exactly these names.
G_DEFINE_TYPE(TestHwDec, test_hw_dec, GST_TYPE_BIN)

gboolean* BooleanField(TestHwDec* dec, guint id)
{
  // Lets setter and getter share one mapping; null tells them the property is not a boolean. A new
  // boolean property needs a case here as well as a row in the table in test_hw_dec_class_init.
  // Callers hold the object lock while they use the pointer.
  switch (id) {
    case PROP_PLAYER_MODE:
      return &dec->playerMode;
    case PROP_PLAYER_SCENE:
      return &dec->playerScene;
    case PROP_PERFORMANCE_MODE:
      return &dec->performanceMode;
    case PROP_SEEKING:
      return &dec->seeking;
    case PROP_STOP_FORMAT_CHANGE:
      return &dec->stopFormatChange;
    case PROP_FREE_CODEC_BUFFERS:
      return &dec->freeCodecBuffers;
    case PROP_RECOVER_CODEC_BUFFERS:
      return &dec->recoverCodecBuffers;
    case PROP_FAIL_CAPS:
      return &dec->failCaps;
    default:
      return nullptr;
  }
}

void test_hw_dec_set_property(GObject* object, guint id, const GValue* value, GParamSpec* spec)
{
  TestHwDec* dec = TEST_HW_DEC(object);
  GST_OBJECT_LOCK(dec);
  // Setting recover-codec-buffers to FALSE stores TRUE as well, so reading it back tells whether
  // the request was ever made.
  if (gboolean* field = BooleanField(dec, id)) {
    // The buffer requests act on being set, whatever the value.
    *field = (id == PROP_RECOVER_CODEC_BUFFERS) ? TRUE : g_value_get_boolean(value);
  } else if (id == PROP_SVP_MODE) {
    dec->svpMode = g_value_get_int(value);
  } else if (id == PROP_SURFACE_POOL) {
    dec->surfacePool = g_value_get_pointer(value);
  } else if (id == PROP_SINK_CAPS) {
    gst_caps_replace(&dec->sinkCaps, const_cast<GstCaps*>(gst_value_get_caps(value)));
    // A reference of its own keeps the caps alive after the unlock, when another thread may
    // replace sinkCaps and drop the last one.
    GstCaps* caps = dec->sinkCaps != nullptr ? gst_caps_ref(dec->sinkCaps) : nullptr;
    // Released before the child is touched: property notifications travel from a child up through
    // its bin, and the object lock is not recursive.
    GST_OBJECT_UNLOCK(dec);
    g_object_set(dec->capsfilter, "caps", caps, nullptr);
    if (caps != nullptr) {
      gst_caps_unref(caps);
    }
    // Returns here because the lock is already released; the shared unlock below would release it
    // a second time.
    return;
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
  GST_OBJECT_UNLOCK(dec);
}

void test_hw_dec_get_property(GObject* object, guint id, GValue* value, GParamSpec* spec)
{
  TestHwDec* dec = TEST_HW_DEC(object);
  GST_OBJECT_LOCK(dec);
  if (gboolean* field = BooleanField(dec, id)) {
    g_value_set_boolean(value, *field);
  } else if (id == PROP_SVP_MODE) {
    g_value_set_int(value, dec->svpMode);
  } else if (id == PROP_SURFACE_POOL) {
    g_value_set_pointer(value, dec->surfacePool);
  } else if (id == PROP_SINK_CAPS) {
    gst_value_set_caps(value, dec->sinkCaps);
  } else {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
  GST_OBJECT_UNLOCK(dec);
}

// Only the caps reference is dropped here. The parent's finalize comes last because it ends in the
// instance being freed.
void test_hw_dec_finalize(GObject* object)
{
  TestHwDec* dec = TEST_HW_DEC(object);
  gst_caps_replace(&dec->sinkCaps, nullptr);
  G_OBJECT_CLASS(test_hw_dec_parent_class)->finalize(object);
}

GstStaticPadTemplate g_sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-h264, stream-format=(string){ avc, byte-stream }, alignment=(string)au"));
GstStaticPadTemplate g_srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-raw"));

void test_hw_dec_class_init(TestHwDecClass* klass)
{
  GObjectClass* gobject_class = G_OBJECT_CLASS(klass);
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gobject_class->set_property = test_hw_dec_set_property;
  gobject_class->get_property = test_hw_dec_get_property;
  gobject_class->finalize = test_hw_dec_finalize;
  const GParamFlags rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  // Each row becomes a readable and writable property that defaults to FALSE. The names are
  // literals, which G_PARAM_STATIC_STRINGS requires since GObject then keeps the pointers.
  const struct {
    guint id;
    const char* name;
  } booleans[] = {{PROP_PLAYER_MODE, "player-mode"},
                  {PROP_PLAYER_SCENE, "player-scene"},
                  {PROP_PERFORMANCE_MODE, "performance-mode"},
                  {PROP_SEEKING, "seeking"},
                  {PROP_STOP_FORMAT_CHANGE, "stop-format-change"},
                  {PROP_FREE_CODEC_BUFFERS, "free-codec-buffers"},
                  {PROP_RECOVER_CODEC_BUFFERS, "recover-codec-buffers"},
                  {PROP_FAIL_CAPS, "fail-caps"}};
  for (const auto& entry : booleans) {
    g_object_class_install_property(gobject_class, entry.id,
                                    g_param_spec_boolean(entry.name, entry.name, entry.name, FALSE, rw));
  }
  // The default of -1 has to match the value stored in test_hw_dec_init, as GObject does not apply
  // it to the field by itself.
  g_object_class_install_property(gobject_class, PROP_SVP_MODE,
                                  g_param_spec_int("svp-mode", "svp-mode", "svp-mode", -1, 2, -1, rw));
  g_object_class_install_property(gobject_class, PROP_SURFACE_POOL,
                                  g_param_spec_pointer("surface-pool", "Surface pool", "Surface pool", rw));
  g_object_class_install_property(gobject_class, PROP_SINK_CAPS,
                                  g_param_spec_boxed("sink-caps", "Sink caps", "Output caps", GST_TYPE_CAPS, rw));
  g_capsFixErrorSignal = g_signal_new("caps-fix-error", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                      nullptr, nullptr, G_TYPE_NONE, 0);
  gst_element_class_add_static_pad_template(element_class, &g_sinkTemplate);
  gst_element_class_add_static_pad_template(element_class, &g_srcTemplate);
  gst_element_class_set_static_metadata(element_class, "Test hardware H.264 decoder",
                                        "Codec/Decoder/Video/Hardware", "avdec_h264 playing a hardware decoder",
                                        "mivo");
}

// After the failure buffers vanish here, and a dropped buffer counts as delivered for the decoder
// upstream, so no flow error arises. Events still pass.
GstPadProbeReturn HoldOutput(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)pad;
  TestHwDec* dec = TEST_HW_DEC(userData);
  if (!dec->failed.load()) {
    return GST_PAD_PROBE_OK;
  }
  if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
    return GST_PAD_PROBE_DROP;
  }
  return GST_PAD_PROBE_OK;
}

// Runs on the thread that pushes the output. fail-caps is read anew at each caps event, so it
// takes effect at the next one after it is set.
GstPadProbeReturn WatchCaps(GstPad* pad, GstPadProbeInfo* info, gpointer userData)
{
  (void)pad;
  TestHwDec* dec = TEST_HW_DEC(userData);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_CAPS) {
    return GST_PAD_PROBE_OK;
  }
  // Only the flag is copied under the lock. A handler of the signal may set properties on this
  // element, and the setter takes the same lock.
  GST_OBJECT_LOCK(dec);
  gboolean fail = dec->failCaps;
  GST_OBJECT_UNLOCK(dec);
  bool expected = false;
  // The exchange succeeds once, so later caps, such as after a change of size, do not emit again.
  // The flag is set before the signal goes out, so output is already held while handlers run.
  if (fail && dec->failed.compare_exchange_strong(expected, true)) {
    g_signal_emit(dec, g_capsFixErrorSignal, 0);
  }
  return GST_PAD_PROBE_OK;
}

void test_hw_dec_init(TestHwDec* dec)
{
  dec->sinkCaps = nullptr;
  dec->surfacePool = nullptr;
  dec->svpMode = -1;
  // The variable reaches decoders that the player creates itself, where a test cannot set the
  // property in time. Only the exact value "1" counts, and g_strcmp0 accepts the null of an unset
  // variable.
  dec->failCaps = g_strcmp0(std::getenv("MIVO_TEST_HWDEC_FAIL"), "1") == 0;
  // Built in place, as the instance memory comes from GObject and not from new.
  new (&dec->failed) std::atomic<bool>(false);
  GstElement* decoder = gst_element_factory_make("avdec_h264", "inner_decoder");
  GstElement* convert = gst_element_factory_make("videoconvert", "inner_convert");
  dec->capsfilter = gst_element_factory_make("capsfilter", "inner_caps");
  // An instance init cannot report failure, so the bin is left without pads and cannot be linked.
  if (decoder == nullptr || convert == nullptr || dec->capsfilter == nullptr) {
    g_warning("testhwh264dec: avdec_h264, videoconvert or capsfilter missing");
    return;
  }
  // The bin takes ownership of the three. The converter sits between decoder and filter so that
  // decoded frames can be brought to whatever raw format sink-caps asks for.
  gst_bin_add_many(GST_BIN(dec), decoder, convert, dec->capsfilter, nullptr);
  (void)gst_element_link_many(decoder, convert, dec->capsfilter, nullptr);
  GstPad* inner = gst_element_get_static_pad(decoder, "sink");
  GstPad* sink = gst_ghost_pad_new_from_template("sink", inner, gst_static_pad_template_get(&g_sinkTemplate));
  // The ghost pad holds its target itself, so the reference from gst_element_get_static_pad is
  // given back. The source side below does the same.
  gst_object_unref(inner);
  gst_element_add_pad(GST_ELEMENT(dec), sink);
  inner = gst_element_get_static_pad(dec->capsfilter, "src");
  dec->srcPad = gst_ghost_pad_new_from_template("src", inner, gst_static_pad_template_get(&g_srcTemplate));
  gst_object_unref(inner);
  // The caps it fails to fix are its output caps, known after the first
  // decoded frame.
  (void)gst_pad_add_probe(dec->srcPad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, WatchCaps, dec, nullptr);
  (void)gst_pad_add_probe(dec->srcPad, GST_PAD_PROBE_TYPE_BUFFER, HoldOutput, dec, nullptr);
  // Added only after both probes are in place, so the first caps event cannot slip past WatchCaps.
  gst_element_add_pad(GST_ELEMENT(dec), dec->srcPad);
}

// Automatic selection tries higher ranks first. GST_RANK_PRIMARY is 256, so this registers at 356.
gboolean plugin_init(GstPlugin* plugin)
{
  return gst_element_register(plugin, "testhwh264dec", GST_RANK_PRIMARY + 100, test_hw_dec_get_type());
}

}  // namespace

// Stands outside the unnamed namespace because the loader has to find the symbols it defines. They
// are built from playerenginetest, which is therefore a bare word and not a string.
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, playerenginetest, "Player engine test elements", plugin_init,
                  "1.0", "LGPL", "mivo", "mivo")

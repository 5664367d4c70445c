// Candidate arrays through the autoplug-sort hook, in both policies:
// factories of hardware and software klasses mixed with values of other
// types. Null or an array the caller owns, never a crash.
#include "fuzz_input.h"
#include "player_engine_gst_impl.h"

namespace MIVO {
namespace Media {
class PlayerEngineTestPeer {
 public:
  // Sets the flag directly, so the sort hook can be run under the software policy without a source
  // or pipeline.
  static void SoftwareOnly(PlayerEngineGstImpl& engine) { engine.useSoftDec_.store(true); }
};
}  // namespace Media
}  // namespace MIVO

namespace {
using namespace MIVO::Media;

// GLib copies the type name but keeps only the pointer to klass until class_init reads it, so name
// may be a temporary while klass must outlive the call, as the string literals in Factories() do.
GType RegisterKlass(const char* name, const char* klass)
{
  GTypeInfo info = {};
  info.class_size = sizeof(GstElementClass);
  info.instance_size = sizeof(GstElement);
  info.class_data = klass;
  info.class_init = [](gpointer gclass, gpointer data) {
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(gclass), "fuzz", static_cast<const char*>(data), "fuzz",
                                          "mivo");
  };
  return g_type_register_static(GST_TYPE_ELEMENT, name, &info, static_cast<GTypeFlags>(0));
}

// Built once per process, because a GType name can be registered only once. The references from
// the lookup are never dropped, so the pointers stay valid across inputs.
std::vector<GstElementFactory*>& Factories()
{
  static std::vector<GstElementFactory*> factories = [] {
    std::vector<GstElementFactory*> out;
    const struct {
      const char* name;
      const char* klass;
    } kinds[] = {{"fuzzhwdec", "Codec/Decoder/Video/Hardware"},
                 {"fuzzswdec", "Codec/Decoder/Video"},
                 {"fuzzadec", "Codec/Decoder/Audio"},
                 {"fuzzhwaudio", "Codec/Decoder/Audio/Hardware"}};
    for (const auto& kind : kinds) {
      std::string typeName = std::string("MivoFuzz") + kind.name;
      (void)gst_element_register(nullptr, kind.name, GST_RANK_NONE, RegisterKlass(typeName.c_str(), kind.klass));
      out.push_back(gst_element_factory_find(kind.name));
    }
    return out;
  }();
  return factories;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  PlayerEngineGstImpl engine;
  // The policy is chosen once per input: an even first byte selects software only, and every array
  // that follows goes to the same engine.
  if (in.Byte() % 2 == 0) {
    PlayerEngineTestPeer::SoftwareOnly(engine);
  }
  while (in.size > 0) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GValueArray* candidates = g_value_array_new(0);
    // Zero to eight values; a byte of 9 gives an empty array.
    for (int n = in.Byte() % 9; n > 0; n--) {
      GValue value = G_VALUE_INIT;
      switch (in.Byte() % 4) {
        case 0:
          g_value_init(&value, G_TYPE_INT);
          g_value_set_int(&value, in.Byte());
          break;
        case 1:
          g_value_init(&value, G_TYPE_STRING);
          g_value_set_string(&value, in.Text(8).c_str());
          break;
        case 2:
          // Its type is right but its pointer is null.
          g_value_init(&value, G_TYPE_OBJECT);  // an empty object value
          break;
        default:
          g_value_init(&value, G_TYPE_OBJECT);
          g_value_set_object(&value, Factories()[in.Byte() % Factories().size()]);
          break;
      }
      // The array stores its own copy, so the local value must still be unset to release its
      // string or object reference.
      g_value_array_append(candidates, &value);
      g_value_unset(&value);
    }
    // Both arrays are freed below, so a result that is the candidates array itself would be freed
    // twice.
    GValueArray* result = engine.OnNotifyAutoPlugSort(*candidates);
    if (result != nullptr) {
      g_value_array_free(result);
    }
    g_value_array_free(candidates);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  return 0;
}

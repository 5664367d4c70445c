// MatchElementByMeta on arbitrary metadata values and expected words,
// checked against the plain rule: every expected word is one of the
// "/"-separated, blank-trimmed words of the value.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dumper.h"
#include "fuzz_input.h"

namespace {
GstElement* MetaElement() {
  static GstElement* element = [] {
    GTypeInfo info = {};
    info.class_size = sizeof(GstElementClass);
    info.instance_size = sizeof(GstElement);
    GType type = g_type_register_static(GST_TYPE_ELEMENT, "MivoMetaFuzzElement", &info, static_cast<GTypeFlags>(0));
    GstElement* made = GST_ELEMENT(g_object_new(type, nullptr));
    gst_object_ref_sink(made);
    return made;
  }();
  return element;
}

// The base library's blank trim: a text of two or more blanks is kept as it
// is; only a single blank trims to nothing.
std::string Trim(const std::string& text) {
  if (text == " ") {
    return {};
  }
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    return text;
  }
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::set<std::string> Words(const std::string& value) {
  std::set<std::string> words;
  const std::string text = Trim(value);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string word = Trim(text.substr(start, end - start));
    if (!word.empty()) {
      words.insert(word);
    }
    start = end + 1;
  }
  return words;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSetUpOnce();
  FuzzInput input{data, size};
  const bool present = (input.Byte() & 1) != 0;
  std::string value = input.Text(200);
  std::vector<std::string> expected;
  for (size_t n = input.Byte() % 6; n > 0; --n) {
    expected.push_back(input.Text(20));
  }
  // GStreamer keeps no metadata text that is not UTF-8 (the old value stays).
  if (!g_utf8_validate(value.c_str(), -1, nullptr)) {
    return 0;
  }
  GstElement* element = MetaElement();
  GstElementClass* klass = GST_ELEMENT_GET_CLASS(element);
  const char* key = present ? "mivo-fuzz-present" : "mivo-fuzz-absent";
  if (present) {
    gst_element_class_add_metadata(klass, key, value.c_str());
  }
  std::vector<std::string_view> views(expected.begin(), expected.end());
  bool matched = MIVO::Media::MatchElementByMeta(*element, key, views);

  bool model = present;
  if (present) {
    auto words = Words(value);
    for (const auto& word : expected) {
      model = model && words.count(word) != 0;
    }
  }
  if (matched != model) {
    abort();
  }
  return 0;
}

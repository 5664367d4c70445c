// strtok_s and wcstok_s against a plain split of the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bounds_checked.h"

namespace {

// Provides the expected tokens for Check, which runs a tokenizer over a writable copy of the text
// and compares the two lists. Runs of delimiters yield no empty tokens, so ",a,,b" split on ","
// gives "a" and "b". The fuzz entry applies this to the byte and then the wide function.
template <typename CharT>
std::vector<std::basic_string<CharT>> Split(const std::basic_string<CharT>& text,
                                            const std::basic_string<CharT>& delims) {
  std::vector<std::basic_string<CharT>> out;
  std::basic_string<CharT> cur;
  for (CharT c : text) {
    if (delims.find(c) != std::basic_string<CharT>::npos) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

template <typename CharT, typename Tok>
void Check(const std::basic_string<CharT>& text, const std::basic_string<CharT>& delims, Tok tok) {
  std::vector<CharT> buf(text.begin(), text.end());
  buf.push_back(0);
  CharT* ctx = nullptr;
  std::vector<std::basic_string<CharT>> got;
  // The text is passed only once; later calls pass null and resume from ctx.
  for (CharT* t = tok(buf.data(), delims.c_str(), &ctx); t != nullptr; t = tok(nullptr, delims.c_str(), &ctx)) {
    // Checked before the token is read as a string.
    if (t < buf.data() || t >= buf.data() + buf.size()) std::abort();
    got.emplace_back(t);
  }
  if (got != Split(text, delims)) std::abort();
  if (tok(nullptr, delims.c_str(), &ctx) != nullptr) std::abort();  // stays finished
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) {
    return 0;
  }
  size_t ndelims = data[0] % 8;
  ++data;
  --size;
  if (ndelims > size) ndelims = size;
  std::string delims;
  for (size_t k = 0; k < ndelims; ++k) {
    // A zero byte would end the delimiter string early for the tokenizer but not for Split, so it
    // is dropped.
    if (data[k] != 0) delims += static_cast<char>(data[k]);
  }
  std::string text;
  for (size_t k = ndelims; k < size && data[k] != 0; ++k) text += static_cast<char>(data[k]);
  Check<char>(text, delims, strtok_s);
  // Text and delimiters are widened the same way, so equal bytes stay equal.
  std::wstring wtext(text.begin(), text.end());
  std::wstring wdelims(delims.begin(), delims.end());
  Check<wchar_t>(wtext, wdelims, wcstok_s);
  return 0;
}

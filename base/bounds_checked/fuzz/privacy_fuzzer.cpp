// The privacy formatter on arbitrary format bytes, with destination size,
// count and privacy switch taken from the input.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bounds_checked_privacy.h"
#include "printf_args.h"

namespace {

// Collects the fixed argument slots into the va_list that vsnprintfp_s takes. The fuzz entry reads
// four header bytes, lets SplitInput and Plan build slots matching the format, and then checks the
// result.
int Format(char* dest, size_t destMax, size_t count, int priv, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsnprintfp_s(dest, destMax, count, priv, format, ap);
  va_end(ap);
  return ret;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > 512) {
    return 0;
  }
  size_t destMax = 1 + data[0];
  // 0xFF stands for the largest size_t, which makes the count limit in the check below always
  // hold; other bytes give 0 to 254.
  size_t count = data[1] == 0xFF ? static_cast<size_t>(-1) : data[1];
  int priv = data[2] & 1;
  printf_fuzz::Input input = printf_fuzz::SplitInput(data + 4, size - 4, data[3] % 32);
  std::vector<char>& format = input.format;
  printf_fuzz::Slots slots{};
  // Passing true makes Plan step over {public} and {private} marks.
  if (!printf_fuzz::Plan(format.data(), true, &input.values, &slots)) {
    return 0;
  }
  std::vector<char> dest(destMax);
  int ret = Format(dest.data(), destMax, count, priv, format.data(), MIVO_FUZZ_SLOTS(slots));
  bool terminated = std::memchr(dest.data(), '\0', destMax) != nullptr;
  // A length must leave room for its terminator: with destMax 10, at most 9.
  bool ok = terminated && (ret == -1 || (ret >= 0 && static_cast<size_t>(ret) < destMax &&
                                         static_cast<size_t>(ret) <= count && dest[ret] == '\0'));
  if (!ok) {
    std::abort();
  }
  return 0;
}

// Byte and wide output engines on arbitrary format bytes. The first byte
// picks the engine and the destination size; the destination is exactly
// that large, so any write past it is caught.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bounds_checked.h"
#include "printf_args.h"

namespace {

int Narrow(char* dest, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = SecVsnprintfImpl(dest, count, format, ap);
  va_end(ap);
  return ret;
}

int Wide(wchar_t* dest, size_t count, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = SecVswprintfImpl(dest, count, format, ap);
  va_end(ap);
  return ret;
}

template <typename CharT>
void CheckResult(int ret, const CharT* dest, size_t count) {
  bool ok = (ret >= 0 && static_cast<size_t>(ret) < count && dest[ret] == 0) ||
            (ret == -1 && dest[0] == 0) || (ret == -2 && dest[count - 1] == 0);
  if (!ok) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 512) {
    return 0;
  }
  bool wide = (data[0] & 0x80) != 0;
  size_t count = 1 + (data[0] & 0x7F) * 3;
  printf_fuzz::Input input = printf_fuzz::SplitInput(data + 2, size - 2, data[1] % 32);
  std::vector<char>& format = input.format;
  printf_fuzz::Slots slots{};
  if (!wide) {
    if (!printf_fuzz::Plan(format.data(), false, &input.values, &slots)) {
      return 0;
    }
    std::vector<char> dest(count);
    CheckResult(Narrow(dest.data(), count, format.data(), MIVO_FUZZ_SLOTS(slots)), dest.data(), count);
    // The public forms agree with the engine on what fits.
    std::vector<char> roomy(count);
    int viaPublic = sprintf_s(roomy.data(), count, format.data(), MIVO_FUZZ_SLOTS(slots));
    if (viaPublic < -1 || (viaPublic >= 0 && std::strlen(roomy.data()) > static_cast<size_t>(viaPublic))) {
      std::abort();
    }
    return 0;
  }
  std::vector<wchar_t> wformat(format.begin(), format.end());
  for (wchar_t& c : wformat) {
    c = static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  if (!printf_fuzz::Plan(wformat.data(), false, &input.values, &slots)) {
    return 0;
  }
  std::vector<wchar_t> dest(count);
  CheckResult(Wide(dest.data(), count, wformat.data(), MIVO_FUZZ_SLOTS(slots)), dest.data(), count);
  return 0;
}

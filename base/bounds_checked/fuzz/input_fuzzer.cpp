// Input engines on arbitrary input x format. The harness walks the format
// with its own reading of the conversion grammar and gives every assigned
// conversion its own heap destination of exactly the size it announces,
// so a write past any of them is caught.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bounds_checked.h"

namespace {

// Turns one fuzz input into scanf-style text, a format and a list of destination sizes, then runs
// sscanf_s or swscanf_s on them. MakePlan must run first: it fills a Plan with the pointers and
// sizes the format will consume, and the Plan owns those buffers until the call has returned. The
// same 24 slots are passed whatever the format needs, so a format needing more is skipped.
constexpr int kSlots = 24;

#define MIVO_INPUT_SLOTS(v)                                                                        \
  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], \
      v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23]

struct Plan {
  uint64_t slots[kSlots] = {};
  int used = 0;
  int conversions = 0;
  std::vector<std::unique_ptr<unsigned char[]>> buffers;

  bool Add(uint64_t v) {
    if (used == kSlots) return false;
    slots[used++] = v;
    return true;
  }
  // The address stays valid when the vector grows, since only the owning pointers move, not the
  // arrays.
  uint64_t Buffer(size_t bytes) {
    buffers.emplace_back(new unsigned char[bytes]);
    return reinterpret_cast<uintptr_t>(buffers.back().get());
  }
};

// Returns false when the format needs more slots than there are.
template <typename CharT>
bool MakePlan(const CharT* f, bool wideEngine, const uint8_t* sizes, size_t nsizes, Plan* plan) {
  size_t sizeAt = 0;
  while (*f != 0) {
    if (*f != '%') {
      ++f;
      continue;
    }
    ++f;
    bool suppress = false;
    int wideTarget = 0;
    bool widthGiven = false;
    long width = 0;
    bool iConv = false;
    for (;;) {
      auto c = static_cast<uint32_t>(*f);
      if (c > 0xFF) break;
      if (c >= '0' && c <= '9') {
        // Tested before the next digit is added, so width stays at or below 21474836 * 10 + 9 =
        // 214748369 and cannot overflow a 32-bit long.
        if (width > 21474836) return true;  // format error: nothing more is read
        width = width * 10 + static_cast<long>(c - '0');
        widthGiven = true;
      } else if (c == '*') {
        suppress = true;
      } else if (c == 'h') {
        wideTarget = -1;
      } else if (c == 'l') {
        if (f[1] == 'l') {
          ++f;
        } else {
          wideTarget = 1;
        }
      } else if (c == 'w') {
        wideTarget = 1;
      } else if (c == 'I') {
        if ((f[1] == '6' && f[2] == '4') || (f[1] == '3' && f[2] == '2')) {
          f += 2;
        } else if (!(f[1] == 'd' || f[1] == 'i' || f[1] == 'o' || f[1] == 'x' || f[1] == 'X')) {
          iConv = true;
          break;
        }
      } else if (!(c == 'F' || c == 'N' || c == 'L' || c == 'j' || c == 'q' || c == 't' || c == 'z')) {
        break;
      }
      ++f;
    }
    if ((widthGiven && width == 0) || *f == 0) {
      return true;
    }
    auto conv = static_cast<uint32_t>(*f++);
    if (iConv) conv = 'i';
    // Has to precede the lowercasing below, which erases the difference between C and c. An
    // explicit h (-1) still wins.
    if ((conv == 'C' || conv == 'S') && wideTarget == 0) wideTarget = 1;
    if (conv >= 'A' && conv <= 'Z') conv += 'a' - 'A';
    if (conv == '{') return true;
    if (conv == '[') {
      const CharT* q = f;
      // A ] directly after [ or [^ belongs to the set, so "%[^]a]" ends at the second ].
      if (*q == '^') ++q;
      if (*q == ']') ++q;
      while (*q != 0 && *q != ']') ++q;
      f = *q == ']' ? q + 1 : q;
    }
    bool text = conv == 'c' || conv == 's' || conv == '[';
    bool number = conv == 'd' || conv == 'i' || conv == 'o' || conv == 'u' || conv == 'x' || conv == 'p' ||
                  conv == 'e' || conv == 'f' || conv == 'g' || conv == 'n';
    // A suppressed conversion stores nothing, so it takes no slot and is not counted.
    if (suppress || !(text || number)) {
      continue;
    }
    ++plan->conversions;
    if (number) {
      if (!plan->Add(plan->Buffer(8))) return false;
      continue;
    }
    // Plain %s is wide in the wide engine unless h is given, and narrow in the byte engine unless
    // l, w or a capital asks for wide.
    bool wide = wideEngine ? wideTarget >= 0 : wideTarget > 0;
    // Sizes run from 0 to 16 elements: a byte of 22 gives 22 % 17 = 5. Once the size bytes run
    // out, 4 is used. Size 0 is still announced as 0, though one element is allocated.
    uint32_t n = sizeAt < nsizes ? sizes[sizeAt++] % 17 : 4;
    size_t bytes = (n == 0 ? 1 : n) * (wide ? sizeof(wchar_t) : 1);
    if (!plan->Add(plan->Buffer(bytes)) || !plan->Add(n)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1024) {
    return 0;
  }
  bool wide = (data[0] & 1) != 0;
  // The high four bits give 0 to 15 size bytes; 0x31 means the wide engine with three of them.
  size_t nsizes = data[0] >> 4;
  data += 1;
  size -= 1;
  if (nsizes > size) nsizes = size;
  const uint8_t* sizes = data;
  data += nsizes;
  size -= nsizes;
  // input NUL format
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  size_t inputLen = split != nullptr ? static_cast<size_t>(split - data) : size;
  std::vector<char> input(data, data + inputLen);
  input.push_back('\0');
  std::vector<char> format;
  // Without a NUL in the data everything is input text and the format stays empty.
  if (split != nullptr) format.assign(split + 1, data + size);
  format.push_back('\0');

  Plan plan;
  int ret;
  if (!wide) {
    if (!MakePlan(format.data(), false, sizes, nsizes, &plan)) return 0;
    ret = sscanf_s(input.data(), format.data(), MIVO_INPUT_SLOTS(plan.slots));
  } else {
    std::vector<wchar_t> winput(input.begin(), input.end());
    std::vector<wchar_t> wformat;
    for (char c : format) wformat.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    if (!MakePlan(wformat.data(), true, sizes, nsizes, &plan)) return 0;
    ret = swscanf_s(winput.data(), wformat.data(), MIVO_INPUT_SLOTS(plan.slots));
  }
  // Conversions were counted as an upper limit: matching may stop early, but can never assign more
  // fields than were planned.
  if (ret < -1 || ret > plan.conversions) {
    std::abort();
  }
  return 0;
}

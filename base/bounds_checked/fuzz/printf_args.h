// Shared by the output fuzzers: types the arguments a format needs by
// walking the conversion grammar on its own, then calls a formatter with
// matching argument slots. Integer-class values (ints, pointers, strings)
// travel in 64-bit slots and doubles in floating-point slots, so one call
// site serves any mix of conversions.
#ifndef MIVO_BOUNDS_CHECKED_FUZZ_PRINTF_ARGS_H
#define MIVO_BOUNDS_CHECKED_FUZZ_PRINTF_ARGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace printf_fuzz {

constexpr int kIntSlots = 16;
constexpr int kFloatSlots = 8;

// Valid as a byte string ("a") and as a wide string (L"ab").
inline const wchar_t* DualString() {
  static const wchar_t kDual[4] = {L'a', L'b', 0, 0};
  return kDual;
}

struct Slots {
  uint64_t i[kIntSlots];
  double d[kFloatSlots];
  int ni = 0;
  int nd = 0;
};

// Reads small values out of the fuzz input for '*' and numbers.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Next() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The rest of a fuzz input after its header bytes: up to argBytes bytes of
// values, then the format, terminated.
struct Input {
  Bytes values;
  std::vector<char> format;
};

inline Input SplitInput(const uint8_t* data, size_t size, size_t argBytes) {
  if (argBytes > size) {
    argBytes = size;
  }
  Input input{Bytes(data, argBytes), std::vector<char>(data + argBytes, data + size)};
  input.format.push_back('\0');
  return input;
}

enum Cls { kOrd, kPct, kDot, kStar, kZero, kDigit, kFlag, kSize, kType };
enum St { N, P, F, W, D, R, S, T, X };

inline int ClassOf(uint32_t c) {
  if (c > 0x7E) return kOrd;
  if (c == '%') return kPct;
  if (c == '.') return kDot;
  if (c == '*') return kStar;
  if (c == '0') return kZero;
  if (c >= '1' && c <= '9') return kDigit;
  if (c && std::strchr(" #+-", static_cast<int>(c))) return kFlag;
  if (c && std::strchr("ILNZhjlqtwz", static_cast<int>(c))) return kSize;
  if (c && std::strchr("CEFGSXcdefgiopsux", static_cast<int>(c))) return kType;
  return kOrd;
}

inline St Next(int cls, St st) {
  static const St kRows[9][8] = {
      {N, X, X, X, X, X, X, N}, {P, N, X, X, X, X, X, P}, {N, D, D, D, X, X, X, N},
      {N, W, W, X, R, X, X, N}, {N, F, F, W, R, R, X, N}, {N, W, W, W, R, R, X, N},
      {N, F, F, F, X, X, X, N}, {N, S, S, S, S, S, S, N}, {N, T, T, T, T, T, T, N},
  };
  return kRows[cls][st];
}

// Fills slots for format (elements of CharT). Returns false when it cannot
// type the format (long double, too many arguments, huge float fields).
template <typename CharT>
bool Plan(const CharT* f, bool privacy, Bytes* bytes, Slots* slots) {
  St st = N;
  bool longDouble = false;
  long number = 0;  // digits of the current width or precision
  long biggest = 0;
  auto pushInt = [&](uint64_t v) {
    if (slots->ni == kIntSlots) return false;
    slots->i[slots->ni++] = v;
    return true;
  };
  while (*f != 0) {
    uint32_t c = static_cast<uint32_t>(*f++);
    St prev = st;
    st = Next(ClassOf(c), st);
    if (st == X) return true;  // the formatter stops here as well
    if (st == P) {
      longDouble = false;
      biggest = 0;
      number = 0;
      if (privacy && *f == '{') {
        auto starts = [f](const char* word) {
          for (size_t k = 0; word[k] != '\0'; ++k) {
            if (f[k] != static_cast<CharT>(word[k])) return false;
          }
          return true;
        };
        bool pub = starts("{public}");
        bool pri = !pub && starts("{private}");
        if (pub) {
          f += 8;
        } else if (pri) {
          f += 9;
        } else {
          return true;
        }
      }
    } else if (st == W || st == R) {
      if (c == '*') {
        auto v = static_cast<int8_t>(bytes->Next());
        if (!pushInt(static_cast<uint64_t>(static_cast<int64_t>(v)))) return false;
      } else {
        if (prev != st) number = 0;
        number = number * 10 + static_cast<long>(c - '0');
        if (number > 100000) number = 100000;
        if (number > biggest) biggest = number;
      }
    } else if (st == S) {
      if (c == 'L' || c == 'q') longDouble = true;
      if ((c == 'h' && *f == 'h') || (c == 'l' && *f == 'l')) {
        ++f;
      } else if (c == 'I') {
        if ((f[0] == '6' && f[1] == '4') || (f[0] == '3' && f[1] == '2')) {
          f += 2;
        } else if (!(f[0] && std::strchr("diouxX", static_cast<int>(f[0])))) {
          st = N;  // not a modifier: plain text from here
        }
      }
    } else if (st == T) {
      if (std::strchr("eEfFgG", static_cast<int>(c))) {
        if (longDouble || biggest > 4096 || slots->nd == kFloatSlots) return false;
        uint8_t b = bytes->Next();
        slots->d[slots->nd++] = (b & 1) ? static_cast<double>(static_cast<int8_t>(b)) * 1e37 : b / 7.0;
      } else if (c == 's' || c == 'S') {
        if (!pushInt(reinterpret_cast<uintptr_t>(DualString()))) return false;
      } else {
        uint64_t v = 0;
        for (int k = 0; k < 8; ++k) v = (v << 8) | bytes->Next();
        if (c == 'c' || c == 'C') v &= 0x7F;
        if (!pushInt(v)) return false;
      }
    }
  }
  return true;
}

}  // namespace printf_fuzz

#define MIVO_FUZZ_SLOTS(s)                                                                           \
  s.i[0], s.i[1], s.i[2], s.i[3], s.i[4], s.i[5], s.i[6], s.i[7], s.i[8], s.i[9], s.i[10], s.i[11], \
      s.i[12], s.i[13], s.i[14], s.i[15], s.d[0], s.d[1], s.d[2], s.d[3], s.d[4], s.d[5], s.d[6],   \
      s.d[7]

#endif  // MIVO_BOUNDS_CHECKED_FUZZ_PRINTF_ARGS_H

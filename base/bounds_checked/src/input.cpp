// Formatted input: one engine for byte and wide characters over a memory
// string, standard input or a block-buffered file whose position is put
// back to just after the consumed characters when the call ends.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <type_traits>

#include "bounds_checked.h"

namespace {

constexpr int64_t kEof = -1;
constexpr size_t kBlock = 1024;
constexpr int kWidthDigitLimit = 21474836;
constexpr size_t kFloatInner = 350;
constexpr size_t kFloatGrowLimit = 214748360;

// Character source over the caller's stream record.
template <typename CharT>
class Source {
 public:
  explicit Source(SecFileStream* s) : s_(s) {}

  int64_t Get() {
    int64_t ch = Fetch();
    lastWasEof_ = ch == kEof;
    if (ch != kEof) {
      ++consumed_;
    }
    return ch;
  }

  void Unget(int64_t ch) {
    if (ch == kEof) {
      return;
    }
    --consumed_;
    lastWasEof_ = false;
    if (s_->flag & SECUREC_MEM_STR_FLAG) {
      s_->cur -= sizeof(CharT);
      ++s_->count;
    } else if (s_->flag & SECUREC_FILE_STREAM_FLAG) {
      s_->cur -= UnitSize();
      s_->count += UnitSize();
      s_->fileRealRead -= UnitSize();
    } else if (sizeof(CharT) == 1) {
      std::ungetc(static_cast<int>(ch), s_->pf);
    } else {
      std::ungetwc(static_cast<wint_t>(ch), s_->pf);
    }
  }

  bool LastWasEof() const { return lastWasEof_; }
  int Consumed() const { return consumed_; }

  // Puts a block-buffered file back to just after the consumed input.
  void Finish() {
    if ((s_->flag & SECUREC_FILE_STREAM_FLAG) == 0) {
      return;
    }
    if (s_->base != nullptr) {
      bool drained = s_->count == 0 && std::feof(s_->pf);
      if (!drained && s_->oriFilePos >= 0) {
        if (std::fseek(s_->pf, s_->oriFilePos, SEEK_SET) != 0 ||
            std::fseek(s_->pf, static_cast<long>(s_->fileRealRead), SEEK_CUR) != 0) {
          s_->oriFilePos = -1;
        }
      }
      std::free(s_->base);
      s_->base = nullptr;
    }
  }

 private:
  static constexpr size_t UnitSize() { return sizeof(CharT) == 1 ? 1 : 4; }

  int64_t Fetch() {
    if (s_->flag & SECUREC_MEM_STR_FLAG) {
      if (s_->count == 0) {
        return kEof;
      }
      --s_->count;
      CharT c;
      std::memcpy(&c, s_->cur, sizeof c);
      s_->cur += sizeof(CharT);
      return Unsigned(c);
    }
    if (s_->flag & SECUREC_FILE_STREAM_FLAG) {
      return FetchFile();
    }
    if (sizeof(CharT) == 1) {
      int c = std::fgetc(s_->pf);
      return c == EOF ? kEof : c;
    }
    wint_t c = std::fgetwc(s_->pf);
    return c == WEOF ? kEof : static_cast<int64_t>(static_cast<uint32_t>(c));
  }

  static int64_t Unsigned(char c) { return static_cast<unsigned char>(c); }
  static int64_t Unsigned(wchar_t c) { return static_cast<uint32_t>(c); }

  bool Refill() {
    if (s_->base == nullptr) {
      if ((s_->flag & SECUREC_LOAD_FILE_TO_MEM_FLAG) != 0) {
        return false;  // the buffer could not be had earlier
      }
      s_->oriFilePos = std::ftell(s_->pf);
      if (s_->oriFilePos < 0) {
        // No position to restore: read the file as a plain stream.
        s_->flag = SECUREC_PIPE_STREAM_FLAG;
        return false;
      }
      s_->base = static_cast<char*>(std::malloc(kBlock + (sizeof(CharT) == 1 ? 4 : 6)));
      s_->flag |= SECUREC_LOAD_FILE_TO_MEM_FLAG;
      if (s_->base == nullptr) {
        return false;
      }
      s_->cur = s_->base;
      s_->count = 0;
      s_->fileRealRead = 0;
      if (s_->oriFilePos == 0) {
        size_t markLen = sizeof(CharT) == 1 ? 3 : 2;
        size_t n = std::fread(s_->base, 1, markLen, s_->pf);
        const unsigned char* b = reinterpret_cast<unsigned char*>(s_->base);
        bool mark = n == markLen && (sizeof(CharT) == 1 ? (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
                                                         : ((b[0] == 0xFF && b[1] == 0xFE) ||
                                                            (b[0] == 0xFE && b[1] == 0xFF)));
        if (mark) {
          s_->fileRealRead = markLen;
        } else {
          s_->count = n;
        }
      }
    }
    // Keep a partial wide character at the front for the next block.
    size_t keep = s_->count;
    if (keep > 0 && s_->cur != s_->base) {
      std::memmove(s_->base, s_->cur, keep);
    }
    s_->cur = s_->base;
    if (keep >= UnitSize()) {
      return true;
    }
    if (std::feof(s_->pf)) {
      return false;
    }
    size_t n = std::fread(s_->base + keep, 1, kBlock, s_->pf);
    s_->count = keep + n;
    return s_->count >= UnitSize();
  }

  int64_t FetchFile() {
    if (s_->count < UnitSize() && !Refill()) {
      if (s_->flag == SECUREC_PIPE_STREAM_FLAG) {
        return Fetch();
      }
      return kEof;
    }
    int64_t ch;
    if (sizeof(CharT) == 1) {
      ch = static_cast<unsigned char>(*s_->cur);
    } else {
      uint32_t w;
      std::memcpy(&w, s_->cur, 4);
      ch = w;
    }
    s_->cur += UnitSize();
    s_->count -= UnitSize();
    s_->fileRealRead += UnitSize();
    return ch;
  }

  SecFileStream* s_;
  bool lastWasEof_ = false;
  int consumed_ = 0;
};

inline bool IsByteSpace(int64_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

template <typename CharT>
bool IsSpace(int64_t c) {
  if (c == kEof) {
    return false;
  }
  if (sizeof(CharT) == 1) {
    return IsByteSpace(c);
  }
  return std::iswspace(static_cast<wint_t>(c)) != 0;
}

int DigitValue(int64_t c, int radix) {
  if (c < 0 || c > 0xFF) {
    return -1;
  }
  int v;
  if (c >= '0' && c <= '9') {
    v = static_cast<int>(c - '0');
  } else if (c >= 'a' && c <= 'f') {
    v = static_cast<int>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'F') {
    v = static_cast<int>(c - 'A' + 10);
  } else {
    return -1;
  }
  return v < radix ? v : -1;
}

// Bit table of a %[ set: 256 bits for bytes, 65,536 for wide characters.
class CharSet {
 public:
  void Reset(unsigned char* bits, size_t bytes) {
    bits_ = bits;
    bytes_ = bytes;
    std::memset(bits_, 0, bytes_);
  }
  void Add(uint32_t c) {
    c &= static_cast<uint32_t>(bytes_ * 8 - 1);
    bits_[c >> 3] |= static_cast<unsigned char>(1U << (c & 7));
  }
  bool Has(int64_t c) const {
    if (c < 0 || static_cast<uint64_t>(c) >= bytes_ * 8) {
      return false;
    }
    return (bits_[c >> 3] >> (c & 7)) & 1;
  }

 private:
  unsigned char* bits_ = nullptr;
  size_t bytes_ = 0;
};

// Stores a converted integer at the target width (rules of the storage table).
void StoreInteger(void* dest, int numberWidth, bool is64, bool isSigned, bool negative, bool overflow,
                  uint64_t m) {
  constexpr uint64_t kHalf = 1ULL << 63;
  uint64_t v;
  int bits;
  if (is64 || numberWidth >= 2) {
    bits = 64;
    if (isSigned) {
      if (negative) {
        v = (overflow || m > kHalf) ? kHalf : 0 - m;
      } else {
        v = (overflow || m >= kHalf) ? kHalf - 1 : m;
      }
    } else {
      v = overflow ? ~0ULL : (negative ? 0 - m : m);
    }
  } else if (numberWidth == 1) {
    bits = 32;
    if (isSigned) {
      if (negative) {
        v = (overflow || m > kHalf) ? 0 : 0 - m;
      } else {
        v = (overflow || m >= kHalf) ? ~0ULL : m;
      }
    } else if (negative) {
      v = (overflow || m > (1ULL << 32)) ? ~0ULL : 0 - m;
    } else {
      v = overflow ? ~0ULL : m;
    }
  } else {
    bits = numberWidth == 0 ? 16 : 8;
    if (isSigned) {
      if (negative) {
        v = overflow ? 0 : (m > kHalf ? kHalf : 0 - m);
      } else {
        v = overflow ? ~0ULL : (m >= kHalf ? kHalf - 1 : m);
      }
    } else {
      v = overflow ? ~0ULL : (negative ? 0 - m : m);
    }
  }
  switch (bits) {
    case 64: {
      uint64_t x = v;
      std::memcpy(dest, &x, 8);
      break;
    }
    case 32: {
      auto x = static_cast<uint32_t>(v);
      std::memcpy(dest, &x, 4);
      break;
    }
    case 16: {
      auto x = static_cast<uint16_t>(v);
      std::memcpy(dest, &x, 2);
      break;
    }
    default: {
      auto x = static_cast<uint8_t>(v);
      std::memcpy(dest, &x, 1);
      break;
    }
  }
}

void StoreCount(void* dest, int numberWidth, bool is64, int count) {
  StoreInteger(dest, numberWidth, is64, true, false, false, static_cast<uint64_t>(count));
}

// Growable text of one floating-point field.
template <typename CharT>
class FloatText {
 public:
  FloatText() = default;
  FloatText(const FloatText&) = delete;
  FloatText& operator=(const FloatText&) = delete;
  ~FloatText() {
    if (used_) {
      memset_s(inner_, sizeof inner_, 0, sizeof inner_);
    }
    if (heap_ != nullptr) {
      memset_s(heap_, cap_ * sizeof(CharT), 0, cap_ * sizeof(CharT));
      std::free(heap_);
    }
  }
  void Clear() {
    used_ = true;
    len_ = 0;
    data()[0] = 0;
  }
  bool Push(CharT c) {
    if (len_ + 1 >= cap_) {
      if (2 * cap_ >= kFloatGrowLimit) {
        return false;
      }
      size_t cap = 2 * cap_ + 1;
      auto* grown = static_cast<CharT*>(std::malloc(cap * sizeof(CharT)));
      if (grown == nullptr) {
        return false;
      }
      std::memcpy(grown, data(), len_ * sizeof(CharT));
      if (heap_ != nullptr) {
        memset_s(heap_, cap_ * sizeof(CharT), 0, cap_ * sizeof(CharT));
        std::free(heap_);
      }
      heap_ = grown;
      cap_ = cap;
    }
    data()[len_++] = c;
    data()[len_] = 0;
    return true;
  }
  const CharT* data() const { return heap_ != nullptr ? heap_ : inner_; }
  CharT* data() { return heap_ != nullptr ? heap_ : inner_; }
  size_t size() const { return len_; }

 private:
  CharT inner_[kFloatInner];  // only touched once a float field starts
  bool used_ = false;
  CharT* heap_ = nullptr;
  size_t cap_ = kFloatInner;
  size_t len_ = 0;
};

// Parses the collected text as a double; false when no number was there.
bool ParseFloat(const FloatText<char>& text, double* out) {
  char* end = nullptr;
  *out = std::strtod(text.data(), &end);
  return end != text.data();
}

bool ParseFloat(const FloatText<wchar_t>& text, double* out) {
  size_t bytes = text.size() * 4 + 4;
  char* narrow = static_cast<char*>(std::malloc(bytes));
  if (narrow == nullptr) {
    return false;
  }
  const wchar_t* from = text.data();
  std::mbstate_t state{};
  size_t n = std::wcsrtombs(narrow, &from, bytes, &state);
  bool ok = false;
  if (n != static_cast<size_t>(-1)) {
    char* end = nullptr;
    *out = std::strtod(narrow, &end);
    ok = end != narrow;
  }
  std::free(narrow);
  return ok;
}

enum class Stop { kNone, kEnd, kError };

template <typename CharT>
int InputEngine(SecFileStream* stream, const CharT* format, va_list argList) {
  va_list ap;
  va_copy(ap, argList);
  Source<CharT> in(stream);
  int assigned = 0;
  bool matched = false;
  Stop stop = Stop::kNone;
  unsigned char byteSet[32];
  unsigned char* wideSet = nullptr;
  FloatText<CharT> floatText;

  while (*format != 0 && stop == Stop::kNone) {
    int64_t fc = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format));
    if (IsSpace<CharT>(fc)) {
      while (IsSpace<CharT>(static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format)))) {
        ++format;
      }
      int64_t ch;
      do {
        ch = in.Get();
      } while (IsSpace<CharT>(ch));
      in.Unget(ch);
      continue;
    }
    if (fc != '%') {
      int64_t ch = in.Get();
      if (ch != fc) {
        in.Unget(ch);
        stop = Stop::kEnd;
        break;
      }
      matched = true;
      ++format;
      continue;
    }
    ++format;

    // Flags, width and size modifiers.
    bool suppress = false;
    bool widthGiven = false;
    int width = 0;
    int numberWidth = 1;
    bool is64 = false;
    int wideTarget = 0;
    int64_t conv = 0;
    bool iAsConversion = false;
    bool decoding = true;
    while (decoding) {
      int64_t c = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format));
      if (c > 0xFF) {
        break;
      }
      if (c >= '0' && c <= '9') {
        if (width > kWidthDigitLimit) {
          stop = Stop::kError;
          break;
        }
        width = width * 10 + static_cast<int>(c - '0');
        widthGiven = true;
        ++format;
        continue;
      }
      switch (c) {
        case '*':
          suppress = true;
          break;
        case 'F':
        case 'N':
          break;
        case 'h':
          --numberWidth;
          wideTarget = -1;
          break;
        case 'l':
          if (format[1] == 'l') {
            ++format;
            numberWidth = 3;
          } else {
            numberWidth = 2;
            wideTarget = 1;
          }
          break;
        case 'L':
        case 'j':
        case 'q':
        case 't':
        case 'z':
          numberWidth = 3;
          break;
        case 'w':
          wideTarget = 1;
          break;
        case 'I':
          is64 = true;
          if (format[1] == '6' && format[2] == '4') {
            format += 2;
          } else if (format[1] == '3' && format[2] == '2') {
            is64 = false;
            format += 2;
          } else if (format[1] != 'd' && format[1] != 'i' && format[1] != 'o' && format[1] != 'x' &&
                     format[1] != 'X') {
            // 'I' ends the flags and reads as %i; what follows is format text.
            iAsConversion = true;
            decoding = false;
            continue;
          }
          break;
        default:
          decoding = false;
          continue;
      }
      ++format;
    }
    if (stop != Stop::kNone) {
      break;
    }
    if (widthGiven && width == 0) {
      stop = Stop::kEnd;
      break;
    }
    if (*format == 0) {
      stop = Stop::kEnd;  // the format ended inside a conversion
      break;
    }
    conv = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format++));
    if (iAsConversion) {
      conv = 'i';
    }
    if (conv == 'C' || conv == 'S') {
      if (wideTarget == 0) {
        wideTarget = 1;
      }
    }
    if (conv >= 'A' && conv <= 'Z') {
      conv += 'a' - 'A';
    }
    if (conv == '{') {
      stop = Stop::kEnd;
      break;
    }
    if (!widthGiven) {
      width = -1;  // unlimited
    }
    auto widthLeft = [&width]() { return width != 0; };
    auto useWidth = [&width]() {
      if (width > 0) {
        --width;
      }
    };

    bool isNumber = conv == 'd' || conv == 'i' || conv == 'o' || conv == 'u' || conv == 'x' || conv == 'p';
    bool isFloat = conv == 'e' || conv == 'f' || conv == 'g';
    bool isText = conv == 'c' || conv == 's' || conv == '[';
    if (conv == 'n') {
      if (!suppress) {
        void* dest = va_arg(ap, void*);
        if (dest == nullptr) {
          stop = Stop::kError;
          break;
        }
        StoreCount(dest, numberWidth, is64, in.Consumed());
      }
      continue;
    }

    int64_t ch;
    if (conv == 'c' || conv == '[') {
      ch = in.Get();
      if (ch == kEof) {
        stop = Stop::kEnd;
        break;
      }
    } else {
      do {
        ch = in.Get();
      } while (IsSpace<CharT>(ch));
      if (ch == kEof) {
        stop = Stop::kEnd;
        break;
      }
    }

    if (isNumber) {
      bool negative = false;
      if (ch == '+' || ch == '-') {
        negative = ch == '-';
        useWidth();
        if (!widthLeft()) {
          stop = Stop::kEnd;
          break;
        }
        ch = in.Get();
      }
      int radix = conv == 'o' ? 8 : (conv == 'x' || conv == 'p') ? 16 : 10;
      bool digits = false;
      uint64_t value = 0;
      bool overflow = false;
      if ((conv == 'i' || conv == 'x') && ch == '0') {
        useWidth();
        digits = true;  // the '0' is a digit unless a prefix follows
        int64_t next = widthLeft() ? in.Get() : kEof;
        if (next == 'x' || next == 'X') {
          radix = 16;
          useWidth();
          ch = widthLeft() ? in.Get() : kEof;
          digits = false;
          if (DigitValue(ch, 16) < 0) {
            // "0x" without a hexadecimal digit reads as 0.
            digits = true;
          }
        } else {
          if (conv == 'i') {
            radix = 8;
          }
          ch = next;
        }
      }
      while (widthLeft()) {
        int d = DigitValue(ch, radix);
        if (d < 0) {
          break;
        }
        if (radix == 10) {
          if (value > 0x1999999999999999ULL || (value == 0x1999999999999999ULL && d > 5)) {
            overflow = true;
          }
          value = value * 10 + static_cast<uint64_t>(d);
        } else if (radix == 16) {
          if (value > 0x0FFFFFFFFFFFFFFFULL) {
            overflow = true;
          }
          value = value * 16 + static_cast<uint64_t>(d);
        } else {
          if (value > 0x1FFFFFFFFFFFFFFFULL) {
            overflow = true;
          }
          value = value * 8 + static_cast<uint64_t>(d);
        }
        digits = true;
        useWidth();
        ch = widthLeft() ? in.Get() : kEof;
      }
      in.Unget(ch);
      if (!digits) {
        stop = Stop::kEnd;
        break;
      }
      if (!suppress) {
        void* dest = va_arg(ap, void*);
        if (dest == nullptr) {
          stop = Stop::kError;
          break;
        }
        bool isSigned = conv == 'd' || conv == 'i';
        StoreInteger(dest, numberWidth, is64 || conv == 'p', isSigned, negative, overflow, value);
        ++assigned;
      }
      continue;
    }

    if (isFloat) {
      floatText.Clear();
      bool digits = false;
      bool ok = true;
      auto take = [&](int64_t c) {
        ok = ok && floatText.Push(static_cast<CharT>(c));
        useWidth();
        return widthLeft() ? in.Get() : kEof;
      };
      if (ch == '+' || ch == '-') {
        if (ch == '-') {
          ok = floatText.Push(static_cast<CharT>('-'));
        }
        useWidth();
        ch = widthLeft() ? in.Get() : kEof;
      }
      while (widthLeft() && DigitValue(ch, 10) >= 0) {
        digits = true;
        ch = take(ch);
      }
      if (widthLeft() && ch == '.') {
        ch = take(ch);
        while (widthLeft() && DigitValue(ch, 10) >= 0) {
          digits = true;
          ch = take(ch);
        }
      }
      if (digits && widthLeft() && (ch == 'e' || ch == 'E')) {
        ch = take(ch);
        if (widthLeft() && (ch == '+' || ch == '-')) {
          ch = take(ch);
        }
        while (widthLeft() && DigitValue(ch, 10) >= 0) {
          ch = take(ch);
        }
      }
      in.Unget(ch);
      double value = 0;
      if (!ok || !ParseFloat(floatText, &value)) {
        stop = Stop::kEnd;
        break;
      }
      if (!suppress) {
        void* dest = va_arg(ap, void*);
        if (dest == nullptr) {
          stop = Stop::kError;
          break;
        }
        if (numberWidth >= 2) {
          std::memcpy(dest, &value, sizeof value);
        } else {
          auto f = static_cast<float>(value);
          std::memcpy(dest, &f, sizeof f);
        }
        ++assigned;
      }
      continue;
    }

    if (!isText) {
      // Any other conversion character must match the input.
      auto want = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(format[-1]));
      if (ch != want) {
        in.Unget(ch);
        stop = Stop::kError;
        break;
      }
      matched = true;
      continue;
    }

    // %c, %s and %[.
    bool wide = sizeof(CharT) == 1 ? wideTarget > 0 : wideTarget >= 0;
    char* narrowDest = nullptr;
    wchar_t* wideDest = nullptr;
    size_t room = 0;
    if (!suppress) {
      void* dest = va_arg(ap, void*);
      unsigned int size = va_arg(ap, unsigned int);
      if (dest == nullptr) {
        in.Unget(ch);
        stop = Stop::kError;
        break;
      }
      if (size == 0 || size >= (wide ? 0x20000000U : 0x80000000U)) {
        in.Unget(ch);
        stop = Stop::kEnd;
        break;
      }
      room = conv == 'c' ? size : size - 1;
      if (wide) {
        wideDest = static_cast<wchar_t*>(dest);
      } else {
        narrowDest = static_cast<char*>(dest);
      }
    }
    char* narrowStart = narrowDest;
    wchar_t* wideStart = wideDest;
    auto clearDest = [&]() {
      if (narrowStart != nullptr) {
        narrowStart[0] = '\0';
      } else if (wideStart != nullptr) {
        wideStart[0] = L'\0';
      }
    };

    CharSet set;
    bool negate = false;
    if (conv == '[') {
      if (sizeof(CharT) == 1) {
        set.Reset(byteSet, sizeof byteSet);
      } else {
        if (wideSet == nullptr) {
          wideSet = static_cast<unsigned char*>(std::malloc(8192));
          if (wideSet == nullptr) {
            in.Unget(ch);
            stop = Stop::kEnd;
            break;
          }
        }
        set.Reset(wideSet, 8192);
      }
      if (*format == '^') {
        negate = true;
        ++format;
      }
      int64_t prev = -1;
      if (*format == ']') {
        set.Add(']');
        prev = ']';
        ++format;
      }
      bool closed = false;
      while (*format != 0) {
        auto c = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format++));
        if (c == ']') {
          closed = true;
          break;
        }
        if (c == '-' && prev >= 0 && *format != ']' && *format != 0) {
          auto hi = static_cast<int64_t>(static_cast<std::make_unsigned_t<CharT>>(*format++));
          if (hi >= prev) {
            for (int64_t v = prev; v <= hi && v - prev <= 0xFFFF; ++v) {
              set.Add(static_cast<uint32_t>(v));
            }
          } else {
            set.Add('-');
            set.Add(static_cast<uint32_t>(hi));
          }
          prev = -1;
          continue;
        }
        set.Add(static_cast<uint32_t>(c));
        prev = c;
      }
      if (!closed) {
        clearDest();
        in.Unget(ch);
        stop = Stop::kEnd;
        break;
      }
    }
    auto belongs = [&](int64_t c) {
      if (c == kEof) {
        return false;
      }
      if (conv == 'c') {
        return true;
      }
      if (conv == 's') {
        return !IsByteSpace(c);
      }
      if (sizeof(CharT) != 1 && c > 0xFFFF) {
        return false;
      }
      return set.Has(c) != negate;
    };
    if (conv == 'c' && !widthGiven) {
      width = 1;
    }
    bool readAny = false;
    bool tooSmall = false;
    while (widthLeft() && belongs(ch)) {
      if (!suppress) {
        if (sizeof(CharT) == 1 && wide) {
          // Assemble one multibyte character from the input.
          char mb[MB_LEN_MAX];
          size_t n = 0;
          std::mbstate_t state{};
          wchar_t wc = L'?';
          mb[n++] = static_cast<char>(ch);
          size_t curMax = MB_CUR_MAX;
          for (;;) {
            std::mbstate_t probe = state;
            size_t r = std::mbrtowc(&wc, mb, n, &probe);
            if (r == static_cast<size_t>(-2) && n < curMax && n < sizeof mb) {
              int64_t more = in.Get();
              if (more == kEof) {
                wc = L'?';
                break;
              }
              mb[n++] = static_cast<char>(more);
              continue;
            }
            if (r == static_cast<size_t>(-1) || r == static_cast<size_t>(-2)) {
              wc = L'?';
            }
            break;
          }
          if (room == 0) {
            tooSmall = true;
            break;
          }
          *wideDest++ = wc;
          --room;
        } else if (sizeof(CharT) != 1 && !wide) {
          char mb[MB_LEN_MAX];
          std::mbstate_t state{};
          size_t n = std::wcrtomb(mb, static_cast<wchar_t>(ch), &state);
          if (n != static_cast<size_t>(-1)) {
            if (n > room) {
              tooSmall = true;
              break;
            }
            std::memcpy(narrowDest, mb, n);
            narrowDest += n;
            room -= n;
          }
        } else {
          if (room == 0) {
            tooSmall = true;
            break;
          }
          if (wide) {
            *wideDest++ = static_cast<wchar_t>(ch);
          } else {
            *narrowDest++ = static_cast<char>(ch);
          }
          --room;
        }
      }
      readAny = true;
      useWidth();
      ch = widthLeft() ? in.Get() : kEof;
    }
    if (tooSmall) {
      in.Unget(ch);
      clearDest();
      stop = Stop::kEnd;
      break;
    }
    in.Unget(ch);
    if (!readAny) {
      stop = Stop::kEnd;
      break;
    }
    if (!suppress) {
      if (conv != 'c') {
        if (wide) {
          *wideDest = L'\0';
        } else {
          *narrowDest = '\0';
        }
      }
      ++assigned;
    }
  }
  va_end(ap);
  std::free(wideSet);
  in.Finish();
  if (in.LastWasEof()) {
    return (assigned == 0 && !matched) ? -1 : assigned;
  }
  if (stop == Stop::kError) {
    return -2;
  }
  return assigned;
}

// Finds the first conversion of a format and clears its destination when
// it is a %c, %s or %[ that the empty (or, for %s, over-long) input can
// never fill.
template <typename CharT>
void ClearFirstDest(bool emptyInput, const CharT* format, va_list argList) {
  const CharT* p = format;
  while (*p != 0) {
    if (*p == '%' && p[1] == '%') {
      p += 2;
      continue;
    }
    if (*p == '%') {
      break;
    }
    ++p;
  }
  if (*p == 0) {
    return;
  }
  ++p;
  bool suppress = false;
  int wideTarget = 0;
  for (;; ++p) {
    CharT c = *p;
    if ((c >= '0' && c <= '9') || c == 'F' || c == 'N' || c == 'L' || c == 'j' || c == 'q' || c == 't' ||
        c == 'z' || c == 'I') {
      continue;
    }
    if (c == '*') {
      suppress = true;
    } else if (c == 'h') {
      wideTarget = -1;
    } else if (c == 'l') {
      if (p[1] == 'l') {
        ++p;
      } else {
        wideTarget = 1;
      }
    } else if (c == 'w') {
      wideTarget = 1;
    } else {
      break;
    }
  }
  CharT conv = *p;
  bool isString = conv == 's' || conv == 'S';
  bool isText = isString || conv == 'c' || conv == 'C';
  if (conv == '[') {
    const CharT* q = p + 1;
    if (*q == '^') ++q;
    if (*q == ']') ++q;
    while (*q != 0 && *q != ']') ++q;
    isText = *q == ']';
  }
  if (!isText || suppress || !(emptyInput || isString)) {
    return;
  }
  if ((conv == 'C' || conv == 'S') && wideTarget == 0) {
    wideTarget = 1;
  }
  bool wide = sizeof(CharT) == 1 ? wideTarget > 0 : wideTarget >= 0;
  va_list ap;
  va_copy(ap, argList);
  void* dest = va_arg(ap, void*);
  unsigned int size = va_arg(ap, unsigned int);
  va_end(ap);
  if (dest == nullptr || size == 0) {
    return;
  }
  if (wide) {
    *static_cast<wchar_t*>(dest) = L'\0';
  } else {
    *static_cast<char*>(dest) = '\0';
  }
}

}  // namespace

extern "C" {

int SecInputS(SecFileStream* stream, const char* cFormat, va_list argList) {
  return InputEngine<char>(stream, cFormat, argList);
}

int SecInputSW(SecFileStream* stream, const wchar_t* cFormat, va_list argList) {
  return InputEngine<wchar_t>(stream, cFormat, argList);
}

void SecClearDestBuf(const char* buffer, const char* format, va_list argList) {
  if (buffer == nullptr || format == nullptr) {
    return;
  }
  ClearFirstDest(buffer[0] == '\0', format, argList);
}

void SecClearDestBufW(const wchar_t* buffer, const wchar_t* format, va_list argList) {
  if (buffer == nullptr || format == nullptr) {
    return;
  }
  ClearFirstDest(buffer[0] == L'\0', format, argList);
}

}  // extern "C"

namespace {

inline size_t Len(const char* s, size_t bound) { return strnlen(s, bound); }
inline size_t Len(const wchar_t* s, size_t bound) { return wcsnlen(s, bound); }

inline void ClearDestBuf(const char* buffer, const char* format, va_list argList) {
  SecClearDestBuf(buffer, format, argList);
}
inline void ClearDestBuf(const wchar_t* buffer, const wchar_t* format, va_list argList) {
  SecClearDestBufW(buffer, format, argList);
}

// Runs the engine; every failure of a public form is -1.
template <typename CharT>
int Scan(SecFileStream* stream, const CharT* format, va_list argList) {
  int ret = InputEngine<CharT>(stream, format, argList);
  return ret < 0 ? -1 : ret;
}

// vsscanf_s and vswscanf_s: the buffer must hold 1 .. maxLen characters.
template <typename CharT>
int ScanString(const CharT* buffer, const CharT* format, va_list argList, size_t maxLen) {
  if (buffer == nullptr || format == nullptr) {
    return -1;
  }
  size_t len = Len(buffer, maxLen + 1);
  if (len == 0 || len > maxLen) {
    ClearDestBuf(buffer, format, argList);
    return -1;
  }
  SecFileStream stream{};
  stream.flag = SECUREC_MEM_STR_FLAG;
  stream.cur = const_cast<char*>(reinterpret_cast<const char*>(buffer));
  stream.count = len;
  stream.oriFilePos = -1;
  return Scan(&stream, format, argList);
}

template <typename CharT>
int ScanFile(FILE* file, unsigned int flag, const CharT* format, va_list argList) {
  SecFileStream stream{};
  stream.flag = flag;
  stream.pf = file;
  stream.oriFilePos = -1;
  return Scan(&stream, format, argList);
}

// vscanf_s and vwscanf_s.
template <typename CharT>
int ScanStdin(const CharT* format, va_list argList) {
  if (format == nullptr) {
    return -1;
  }
  return ScanFile(stdin, SECUREC_PIPE_STREAM_FLAG, format, argList);
}

// vfscanf_s and vfwscanf_s: standard input is read as a pipe, any other
// file block by block.
template <typename CharT>
int ScanStream(FILE* stream, const CharT* format, va_list argList) {
  if (stream == nullptr || format == nullptr) {
    return -1;
  }
  if (stream == stdin) {
    return ScanStdin(format, argList);
  }
  return ScanFile(stream, SECUREC_FILE_STREAM_FLAG, format, argList);
}

}  // namespace

extern "C" {

int vsscanf_s(const char* buffer, const char* format, va_list argList) {
  return ScanString(buffer, format, argList, SECUREC_STRING_MAX_LEN);
}

int sscanf_s(const char* buffer, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsscanf_s(buffer, format, ap);
  va_end(ap);
  return ret;
}

int vswscanf_s(const wchar_t* buffer, const wchar_t* format, va_list argList) {
  return ScanString(buffer, format, argList, SECUREC_WCHAR_STRING_MAX_LEN);
}

int swscanf_s(const wchar_t* buffer, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vswscanf_s(buffer, format, ap);
  va_end(ap);
  return ret;
}

int vscanf_s(const char* format, va_list argList) {
  return ScanStdin(format, argList);
}

int scanf_s(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vscanf_s(format, ap);
  va_end(ap);
  return ret;
}

int vwscanf_s(const wchar_t* format, va_list argList) {
  return ScanStdin(format, argList);
}

int wscanf_s(const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vwscanf_s(format, ap);
  va_end(ap);
  return ret;
}

int vfscanf_s(FILE* stream, const char* format, va_list argList) {
  return ScanStream(stream, format, argList);
}

int fscanf_s(FILE* stream, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vfscanf_s(stream, format, ap);
  va_end(ap);
  return ret;
}

int vfwscanf_s(FILE* stream, const wchar_t* format, va_list argList) {
  return ScanStream(stream, format, argList);
}

int fwscanf_s(FILE* stream, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vfwscanf_s(stream, format, ap);
  va_end(ap);
  return ret;
}

}  // extern "C"

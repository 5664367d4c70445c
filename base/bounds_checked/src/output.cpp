// Formatted output: one table-driven engine for byte and wide characters,
// with a privacy-masking variant for the log clients. Integers, characters,
// strings and pointers are formatted here; floating point goes through the
// C library so the text is exactly printf's.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "bounds_checked.h"
#include "bounds_checked_privacy.h"

namespace {

// Turns a format string and an argument list into text in a bounded buffer. The engine looks up a
// state for most format characters in a table built at compile time, collects flags, width,
// precision and size in one record, and at a type character fetches the argument and lays out its
// text. Characters leave through a sink that tracks the remaining room and flags overflow.
// Wrappers above the engine validate arguments, add the terminator and map format errors and
// truncation to return values. The terminator is not reserved in the sink, so success requires one
// character of room left over.
enum State : unsigned char {
  kNormal,
  kPercent,
  kFlag,
  kWidth,
  kDot,
  kPrecision,
  kSize,
  kType,
  kInvalid,
};

// 256 class bytes, then the next state for each (class, state) pair.
struct FormatTable {
  unsigned char bytes[256 + 9 * 9];
};

// Builds the table in a constant expression, so lookups need no initialization at run time. A
// character absent from the strings below keeps class 0, ordinary text.
constexpr FormatTable MakeTable() {
  FormatTable t{};
  for (int c = 0; c < 256; ++c) {
    t.bytes[c] = 0;
  }
  t.bytes[static_cast<unsigned char>('%')] = 1;
  t.bytes[static_cast<unsigned char>('.')] = 2;
  t.bytes[static_cast<unsigned char>('*')] = 3;
  t.bytes[static_cast<unsigned char>('0')] = 4;
  for (char c = '1'; c <= '9'; ++c) {
    t.bytes[static_cast<unsigned char>(c)] = 5;
  }
  for (const char* c = " #+-"; *c != '\0'; ++c) {
    t.bytes[static_cast<unsigned char>(*c)] = 6;
  }
  // A letter added here also needs a case in the engine's size switch; without one it falls to the
  // default there and means a 64-bit integer.
  for (const char* c = "ILNZhjlqtwz"; *c != '\0'; ++c) {
    t.bytes[static_cast<unsigned char>(*c)] = 7;
  }
  // Letters missing here end a conversion in kInvalid: "%n" is a format error and stores nothing.
  // A letter added without a case in the engine would consume no argument.
  for (const char* c = "CEFGSXcdefgiopsux"; *c != '\0'; ++c) {
    t.bytes[static_cast<unsigned char>(*c)] = 8;
  }
  constexpr State N = kNormal, P = kPercent, F = kFlag, W = kWidth, D = kDot, R = kPrecision,
                  S = kSize, T = kType, I = kInvalid;
  // Rows follow the class numbers above and columns the order of State, so both must change
  // together. For "%5.2d" the path is kPercent, kWidth, kDot, kPrecision, kType. A second '%'
  // straight after the first leads back to kNormal, which prints one '%'.
  constexpr State rows[9][9] = {
      // NORMAL PERCENT FLAG WIDTH DOT PRECISION SIZE TYPE INVALID
      {N, I, I, I, I, I, I, N, N},  // ordinary
      {P, N, I, I, I, I, I, P, N},  // percent
      {N, D, D, D, I, I, I, N, N},  // dot
      {N, W, W, I, R, I, I, N, N},  // star
      {N, F, F, W, R, R, I, N, N},  // zero
      {N, W, W, W, R, R, I, N, N},  // digit
      {N, F, F, F, I, I, I, N, N},  // flag
      {N, S, S, S, S, S, S, N, N},  // size
      {N, T, T, T, T, T, T, N, N},  // type
  };
  for (int cls = 0; cls < 9; ++cls) {
    for (int st = 0; st < 9; ++st) {
      t.bytes[256 + cls * 9 + st] = rows[cls][st];
    }
  }
  return t;
}

constexpr FormatTable kTable = MakeTable();

template <typename CharT>
inline int ClassOf(CharT ch) {
  auto u = static_cast<std::make_unsigned_t<CharT>>(ch);
  // The conversion to unsigned keeps bytes from 0x80 up from becoming negative indexes, and the
  // limit keeps wide characters inside the 256 class entries.
  return u > 0x7E ? 0 : kTable.bytes[u];
}

inline State Next(int cls, State st) { return static_cast<State>(kTable.bytes[256 + cls * 9 + st]); }

// A value that passes this limit grows to at most 21474836 * 10 + 9 = 214748369, so appending a
// digit cannot overflow an int.
constexpr int kDigitLimit = 21474836;      // before appending a further digit
constexpr int kStarLimit = 214748360;      // magnitude of a '*' argument
constexpr int kIntPrecisionMax = 512;
constexpr int kBufferSize = 512;
// Together with the extra room the engine adds, both precision limits give the same largest size:
// 214748011 + 351 and 214743388 + 4974 are each 214748362, which fits an int.
constexpr int kDoublePrecisionMax = 214748011;
constexpr int kLongDoublePrecisionMax = 214743388;

// Size letters leave marks here besides setting IntSize, because characters, strings and floats
// choose their argument type from these bits and not from the integer size.
enum Flags : unsigned int {
  kLeft = 1U << 0,
  kSign = 1U << 1,
  kSpace = 1U << 2,
  kZero = 1U << 3,
  kAlt = 1U << 4,
  kShort = 1U << 5,   // 'h'
  kChar = 1U << 6,    // 'hh'
  kWide = 1U << 7,    // 'l' or 'w' for characters and strings
  kLongDouble = 1U << 8,
  kLong = 1U << 9,     // a single 'l'
};

// Selects the va_arg type and the narrowing of integer conversions. Pointers ignore it.
enum class IntSize { k32, k8, k16, k64 };

struct Record {
  unsigned int flags;
  IntSize size;
  int width;
  int precision;  // -1: absent
  // Once '*' has supplied the width, digits after it are accepted but ignored; precisionFromArg
  // does the same for the precision.
  bool widthFromArg;
  bool precisionFromArg;
  // Set by a flag that comes after width digits. In "%5-3d" the 3 replaces the 5 and does not make
  // 53, while "%5-d" keeps width 5.
  bool afterFlagFollowingWidth;  // a digit now starts the width anew
  bool sawWidthDigit;
  bool isPrivate;
};

void Reset(Record* r) { *r = Record{0, IntSize::k32, 0, -1, false, false, false, false, false}; }

// Kept apart because the wrappers treat them differently: a format error empties the result, while
// an overflow may leave the cut text in place.
enum class Outcome { kOk, kFormatError, kOverflow };

// Output side of the engine for either character width. The position and
// room live here by value (written back by the caller) so the compiler can
// keep them in registers: stores through a char pointer may alias anything.
template <typename CharT>
struct Sink {
  // Characters that still fit; -1 after an overflow, which SecOutputPS hands back to its caller as
  // the sign of truncation.
  int count;
  CharT* cur;
  int written;
  bool overflow;

  bool Put(CharT c) {
    if (count > 0) {
      --count;
      *cur++ = c;
      ++written;
      return true;
    }
    // Zero room alone means the buffer is exactly full. Only an attempt to write beyond it sets
    // -1, so callers can tell the two apart.
    count = -1;
    overflow = true;
    return false;
  }
  bool Repeat(CharT c, int n) {
    for (int i = 0; i < n; ++i) {
      if (!Put(c)) {
        return false;
      }
    }
    return true;
  }
  bool Block(const CharT* p, int n) {
    if (n <= count) {
      // Short runs are copied in a loop, avoiding a library call for a few characters.
      if (n >= 12) {
        std::memcpy(cur, p, static_cast<size_t>(n) * sizeof(CharT));
      } else {
        for (int i = 0; i < n; ++i) {
          cur[i] = p[i];
        }
      }
      cur += n;
      count -= n;
      written += n;
      return true;
    }
    // The block does not fit, so it goes character by character: the part that fits is stored and
    // the first character beyond it marks the overflow.
    for (int i = 0; i < n; ++i) {
      if (!Put(p[i])) {
        return false;
      }
    }
    return true;
  }
};

// Text of one conversion: byte or wide characters.
struct Text {
  // Only the pointer chosen by isWide is read. The text is not owned, and len counts elements of
  // that pointer's type, so a terminator is not needed and a NUL from %c can be part of it.
  const char* narrow;
  const wchar_t* wide;
  int len;
  bool isWide;
};

// Writes bytes into a byte sink, wide elements converted one by one.
Outcome WriteText(Sink<char>* sink, const Text& text) {
  if (!text.isWide) {
    return sink->Block(text.narrow, text.len) ? Outcome::kOk : Outcome::kOverflow;
  }
  // Padding was computed from the number of wide characters, not bytes. In a UTF-8 locale "%5ls"
  // with one three-byte character gives four spaces and three bytes.
  for (int i = 0; i < text.len; ++i) {
    char mb[MB_LEN_MAX];
    // A fresh state for each element makes every character convert independently of the one
    // before.
    std::mbstate_t state{};
    size_t n = std::wcrtomb(mb, text.wide[i], &state);
    if (n == static_cast<size_t>(-1)) {
      return Outcome::kFormatError;
    }
    for (size_t k = 0; k < n; ++k) {
      if (!sink->Put(mb[k])) {
        return Outcome::kOverflow;
      }
    }
  }
  return Outcome::kOk;
}

// Writes into a wide sink, byte text converted character by character.
Outcome WriteText(Sink<wchar_t>* sink, const Text& text) {
  if (text.isWide) {
    return sink->Block(text.wide, text.len) ? Outcome::kOk : Outcome::kOverflow;
  }
  std::mbstate_t state{};
  int i = 0;
  while (i < text.len) {
    wchar_t wc = 0;
    size_t most = static_cast<size_t>(text.len - i);
    // One character never needs more than MB_CUR_MAX bytes, so the conversion looks at no more
    // than that, nor past the end of the text.
    size_t curMax = MB_CUR_MAX;
    if (most > curMax) {
      most = curMax;
    }
    size_t n = std::mbrtowc(&wc, text.narrow + i, most, &state);
    // The second value means an incomplete sequence, for example when a precision cuts a multibyte
    // character in half. That fails the whole call as a format error.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      return Outcome::kFormatError;
    }
    if (n == 0) {
      n = 1;  // an embedded NUL byte (from %c) is one character
    }
    if (!sink->Put(wc)) {
      return Outcome::kOverflow;
    }
    i += static_cast<int>(n);
  }
  return Outcome::kOk;
}

// Lets the privacy variant test a wide character before output, so one that has no multibyte form
// is dropped instead of failing the message.
bool WideConvertible(wchar_t wc) {
  char mb[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(mb, wc, &state) != static_cast<size_t>(-1);
}

// With a precision, no more than that many bytes are read, so the string need not be terminated
// within them. Without one, a length of 2^31 or more counts as 0, because it would not fit an int.
int BoundedLen(const char* s, int precision) {
  if (precision >= 0) {
    return static_cast<int>(strnlen(s, static_cast<size_t>(precision)));
  }
  size_t n = strnlen(s, 0x80000000UL);
  return n >= 0x80000000UL ? 0 : static_cast<int>(n);
}

// Same contract for wide strings, where precision counts elements and the limit without a
// precision is 2^29 elements.
int BoundedLen(const wchar_t* s, int precision) {
  size_t bound = precision >= 0 ? static_cast<size_t>(precision) : 0x20000000UL;
  size_t n = 0;
  while (n < bound && s[n] != L'\0') {
    ++n;
  }
  if (precision < 0 && n >= 0x20000000UL) {
    return 0;
  }
  return static_cast<int>(n);
}

// Formats one floating-point value with the C library into buf (size
// bytes); returns the length, or -1 when it did not fit.
int FormatFloat(char* buf, int size, const Record& rec, char conv, double value, long double ldValue) {
  // The longest result is '%', five flags, "*.*", 'L', the conversion letter and the terminator:
  // 12 of the 16 bytes.
  char spec[16];
  int n = 0;
  spec[n++] = '%';
  if (rec.flags & kLeft) spec[n++] = '-';
  if (rec.flags & kSign) spec[n++] = '+';
  if (rec.flags & kSpace) spec[n++] = ' ';
  if (rec.flags & kAlt) spec[n++] = '#';
  if (rec.flags & kZero) spec[n++] = '0';
  spec[n++] = '*';
  spec[n++] = '.';
  spec[n++] = '*';
  if (rec.flags & kLongDouble) spec[n++] = 'L';
  spec[n++] = conv;
  spec[n] = '\0';
  int len;
  if (rec.flags & kLongDouble) {
    len = std::snprintf(buf, static_cast<size_t>(size), spec, rec.width, rec.precision, ldValue);
  } else {
    len = std::snprintf(buf, static_cast<size_t>(size), spec, rec.width, rec.precision, value);
  }
  // snprintf returns the length the full text would have, so a value of size or more means it was
  // cut; the caller then writes nothing.
  return (len >= 0 && len < size) ? len : -1;
}

template <typename CharT>
inline bool Matches(const CharT* p, const char* word) {
  // Stops at the first difference, which includes the terminator of a format shorter than word, so
  // nothing after that terminator is read.
  for (; *word != '\0'; ++p, ++word) {
    if (*p != static_cast<CharT>(*word)) {
      return false;
    }
  }
  return true;
}

// The engine. kPrivacy selects the log-client variant: privacy markers,
// "<private>" masking, sixteen-digit pointers and float only within the
// inner buffer.
template <typename CharT, bool kPrivacy>
Outcome Engine(Sink<CharT>* sink, bool privSwitch, const CharT* format, va_list argList) {
  va_list ap;
  // Arguments are taken from a copy, leaving the caller's list where it was.
  va_copy(ap, argList);
  Outcome outcome = Outcome::kOk;
  State state = kNormal;
  Record rec;
  Reset(&rec);
  char buffer[kBufferSize + 8];
  static const wchar_t kWideNull[] = L"(null)";

  while (*format != 0) {
    // After a finished conversion ordinary text resumes, so kType counts as kNormal here. A whole
    // literal run goes out in one block without a table lookup for each character.
    if ((state == kNormal || state == kType) && *format != '%') {
      // Literal run up to the next conversion.
      const CharT* end = format + 1;
      while (*end != 0 && *end != '%') {
        ++end;
      }
      state = kNormal;
      if (!sink->Block(format, static_cast<int>(end - format))) {
        outcome = Outcome::kOverflow;
        break;
      }
      format = end;
      continue;
    }
    CharT ch = *format++;
    state = Next(ClassOf(ch), state);
    switch (state) {
      // Reached by the second '%' of "%%".
      case kNormal:
        if (!sink->Put(ch)) {
          outcome = Outcome::kOverflow;
        }
        break;
      case kPercent:
        // Clears what the previous conversion left behind; without this its width or flags would
        // carry over.
        Reset(&rec);
        if (kPrivacy) {
          // In the privacy variant a conversion is masked unless marked {public}. The marker must
          // directly follow the '%', and any other text in braces there is a format error.
          rec.isPrivate = true;
          if (*format == '{') {
            if (Matches(format, "{public}")) {
              format += 8;
              rec.isPrivate = false;
            } else if (Matches(format, "{private}")) {
              format += 9;
            } else {
              outcome = Outcome::kFormatError;
            }
          }
          // With the switch off nothing is masked, but the markers were still parsed and skipped
          // above, so they do not show up in the output.
          if (!privSwitch) {
            rec.isPrivate = false;
          }
        }
        break;
      case kFlag:
        switch (ch) {
          case '-': rec.flags |= kLeft; break;
          case '+': rec.flags |= kSign; break;
          case ' ': rec.flags |= kSpace; break;
          case '#': rec.flags |= kAlt; break;
          default: rec.flags |= kZero; break;
        }
        // A flag may follow the width; this remembers that the next width digit begins a new
        // number.
        if (rec.sawWidthDigit) {
          rec.afterFlagFollowingWidth = true;
        }
        break;
      case kWidth:
        if (ch == '*') {
          int w = va_arg(ap, int);
          // Negating in long long is defined even for INT_MIN, whose magnitude 2147483648 is then
          // refused by the limit. An argument of -8 means width 8, left aligned.
          long long mag = w;
          if (w < 0) {
            rec.flags |= kLeft;
            mag = -mag;
          }
          if (mag > kStarLimit) {
            outcome = Outcome::kFormatError;
            break;
          }
          rec.width = static_cast<int>(mag);
          rec.widthFromArg = true;
        } else if (!rec.widthFromArg) {
          if (rec.afterFlagFollowingWidth) {
            rec.width = 0;
            rec.afterFlagFollowingWidth = false;
          }
          if (rec.width > kDigitLimit) {
            outcome = Outcome::kFormatError;
            break;
          }
          rec.width = rec.width * 10 + (ch - '0');
          rec.sawWidthDigit = true;
        }
        break;
      case kDot:
        // A dot with no digits means precision 0, which differs from the absent value -1.
        rec.precision = 0;
        break;
      case kPrecision:
        if (ch == '*') {
          int p = va_arg(ap, int);
          if (p > kStarLimit) {
            outcome = Outcome::kFormatError;
            break;
          }
          // A negative argument counts as no precision at all. The precisionFromArg mark keeps
          // later digits from being appended to that -1.
          rec.precision = p < 0 ? -1 : p;
          rec.precisionFromArg = true;
        } else if (!rec.precisionFromArg) {
          if (rec.precision > kDigitLimit) {
            outcome = Outcome::kFormatError;
            break;
          }
          rec.precision = rec.precision * 10 + (ch - '0');
        }
        break;
      case kSize:
        switch (ch) {
          case 'h':
            // Looks one character ahead and consumes the second 'h', so "hh" is handled in a
            // single step.
            if (*format == 'h') {
              ++format;
              rec.size = IntSize::k8;
              rec.flags |= kChar;
            } else {
              rec.size = IntSize::k16;
              rec.flags |= kShort;
            }
            break;
          case 'l':
            // Every 'l' integer is read as 64 bits. Only a single 'l' also marks characters and
            // strings as wide; "ll" does not.
            rec.size = IntSize::k64;
            if (*format == 'l') {
              ++format;
            } else {
              rec.flags |= kWide | kLong;
            }
            break;
          case 'L':
          case 'q':
            rec.size = IntSize::k64;
            rec.flags |= kLongDouble;
            break;
          case 'w':
            // Sets kWide but not kLong, so it affects characters in both engines but strings only
            // in the byte engine.
            rec.flags |= kWide;
            break;
          case 'N':
            break;
          case 'I':
            if (format[0] == '6' && format[1] == '4') {
              format += 2;
              rec.size = IntSize::k64;
            } else if (format[0] == '3' && format[1] == '2') {
              format += 2;
              rec.size = IntSize::k32;
            } else if (format[0] == 'd' || format[0] == 'i' || format[0] == 'o' || format[0] == 'u' ||
                       format[0] == 'x' || format[0] == 'X') {
              rec.size = IntSize::k64;
            } else {
              // Not a modifier: the 'I' and the rest are plain text.
              state = kNormal;
              if (!sink->Put(ch)) {
                outcome = Outcome::kOverflow;
              }
            }
            break;
          default:  // j z Z t
            rec.size = IntSize::k64;
            break;
        }
        break;
      case kType: {
        Text text{nullptr, nullptr, 0, false};
        char prefix[2];
        int prefixLen = 0;
        bool noOutput = false;
        bool isChar = false;  // c and s ignore the zero flag
        // Declared outside the inner switch because text may point to it until the output at the
        // end of this case.
        wchar_t wideChar = 0;
        switch (ch) {
          case 'c':
          case 'C': {
            bool wideConv;
            // The two letters swap roles between the engines. Byte output takes %c as narrow and
            // %C as wide; wide output does the reverse. The size letters select the other form.
            if (sizeof(CharT) == 1) {
              wideConv = ch == 'c' ? (rec.flags & kWide) != 0 : (rec.flags & (kShort | kChar)) == 0;
            } else {
              wideConv = ch == 'c' ? (rec.flags & (kShort | kChar)) == 0 : (rec.flags & kWide) != 0;
            }
            int value = va_arg(ap, int);
            isChar = true;
            if (wideConv) {
              wideChar = static_cast<wchar_t>(value);
              text = Text{nullptr, &wideChar, 1, true};
              // A shown character that cannot be converted disappears together with its padding,
              // and formatting continues.
              if (kPrivacy && !rec.isPrivate && !WideConvertible(wideChar)) {
                noOutput = true;
              }
            } else {
              buffer[0] = static_cast<char>(value);
              text = Text{buffer, nullptr, 1, false};
            }
            break;
          }
          case 's':
          case 'S': {
            bool wideConv;
            // Unlike characters, strings in the wide engine are byte strings for both %s and %S
            // unless a single 'l' is given.
            if (sizeof(CharT) == 1) {
              wideConv = ch == 's' ? (rec.flags & kWide) != 0 : (rec.flags & (kShort | kChar)) == 0;
            } else {
              wideConv = (rec.flags & kLong) != 0;
            }
            isChar = true;
            if (wideConv) {
              const wchar_t* str = va_arg(ap, const wchar_t*);
              // The replacement obeys precision like any other string: "%.3s" with a null pointer
              // prints "(nu".
              if (str == nullptr) {
                str = kWideNull;
              }
              text = Text{nullptr, str, BoundedLen(str, rec.precision), true};
            } else {
              const char* str = va_arg(ap, const char*);
              if (str == nullptr) {
                str = "(null)";
              }
              text = Text{str, nullptr, BoundedLen(str, rec.precision), false};
            }
            break;
          }
          case 'd':
          case 'i':
          case 'u':
          case 'o':
          case 'x':
          case 'X':
          case 'p': {
            bool isSigned = ch == 'd' || ch == 'i';
            bool isPointer = ch == 'p';
            uint64_t value;
            bool negative = false;
            if (isPointer) {
              value = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
            } else if (isSigned) {
              int64_t v;
              switch (rec.size) {
                case IntSize::k64: v = va_arg(ap, long long); break;
                // Small types arrive promoted to int and are narrowed again: 70000 with "%hd"
                // prints 4464.
                case IntSize::k16: v = static_cast<short>(va_arg(ap, int)); break;
                case IntSize::k8: v = static_cast<signed char>(va_arg(ap, int)); break;
                default: v = va_arg(ap, int); break;
              }
              negative = v < 0;
              // Subtracting as unsigned yields the magnitude without signed overflow, even for the
              // smallest 64-bit value, which becomes 2^63.
              value = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            } else {
              switch (rec.size) {
                case IntSize::k64: value = va_arg(ap, unsigned long long); break;
                case IntSize::k16: value = static_cast<unsigned short>(va_arg(ap, unsigned int)); break;
                case IntSize::k8: value = static_cast<unsigned char>(va_arg(ap, unsigned int)); break;
                default: value = va_arg(ap, unsigned int); break;
              }
            }
            // The seventeenth character is the letter for the '#' prefix, so its case always
            // matches the digits.
            const char* digits = "0123456789abcdefx";
            unsigned radix = 10;
            if (ch == 'o') {
              radix = 8;
            } else if (ch == 'x' || ch == 'p') {
              radix = 16;
            } else if (ch == 'X') {
              radix = 16;
              digits = "0123456789ABCDEFX";
            }
            int precision = rec.precision;
            if (isPointer) {
              // The privacy form pads to sixteen upper-case digits and shows 0X only with '#'. The
              // plain form uses as many digits as needed, always with 0x, and has its own text for
              // null.
              if (kPrivacy) {
                digits = "0123456789ABCDEFX";
                precision = 16;
                if ((rec.flags & kAlt) != 0) {
                  prefix[0] = '0';
                  prefix[1] = 'X';
                  prefixLen = 2;
                }
              } else {
                precision = 0;
                if (value != 0) {
                  prefix[0] = '0';
                  prefix[1] = 'x';
                  prefixLen = 2;
                }
              }
            } else if (precision < 0) {
              // A default of 1 makes zero print as "0", while an explicit precision of 0 prints no
              // digits for it. An explicit precision also cancels the zero flag: "%05.3d" with 7
              // gives two spaces and "007".
              precision = 1;
            } else {
              rec.flags &= ~static_cast<unsigned int>(kZero);
            }
            // Digits are written backwards from buffer + 512, so this cap keeps the zero padding
            // below from passing the start of the buffer.
            if (precision > kIntPrecisionMax) {
              precision = kIntPrecisionMax;
            }
            char* end = buffer + kBufferSize;
            char* p = end;
            while (value != 0) {
              *--p = digits[value % radix];
              value /= radix;
            }
            // Must be noted before the zeros are added, since they move p as well; the hex prefix
            // and the "(nil)" text depend on it.
            bool hadValue = p != end;
            while (end - p < precision) {
              *--p = '0';
            }
            // Adds a zero only when the text does not already start with one: 8 gives "010", and
            // so does "%#.3o". At the 512-digit cap the first digit is already a zero, as a 64-bit
            // value has at most 22 octal digits, so p stays in the buffer.
            if (ch == 'o' && (rec.flags & kAlt) != 0 && (p == end || *p != '0')) {
              *--p = '0';
            }
            if ((ch == 'x' || ch == 'X') && (rec.flags & kAlt) != 0 && hadValue) {
              prefix[0] = '0';
              prefix[1] = digits[16];
              prefixLen = 2;
            }
            // The sign goes into the prefix, not the digits, so zero padding lands after it:
            // "%05d" with -42 gives "-0042".
            if (isSigned) {
              if (negative) {
                prefix[0] = '-';
                prefixLen = 1;
              } else if (rec.flags & kSign) {
                prefix[0] = '+';
                prefixLen = 1;
              } else if (rec.flags & kSpace) {
                prefix[0] = ' ';
                prefixLen = 1;
              }
            }
            // Dropping the zero flag pads the word with spaces, so "%08p" with null gives three
            // spaces and "(nil)".
            if (isPointer && !kPrivacy && !hadValue) {
              text = Text{"(nil)", nullptr, 5, false};
              rec.flags &= ~static_cast<unsigned int>(kZero);
            } else {
              text = Text{p, nullptr, static_cast<int>(end - p), false};
            }
            break;
          }
          case 'e':
          case 'E':
          case 'f':
          case 'F':
          case 'g':
          case 'G': {
            bool isLong = (rec.flags & kLongDouble) != 0;
            double value = 0;
            long double ldValue = 0;
            // The argument is taken before the privacy test, so a masked value still moves the
            // list on to the next one.
            if (isLong) {
              ldValue = va_arg(ap, long double);
            } else {
              value = va_arg(ap, double);
            }
            // Leaves before noOutput is set, so the masking step after the switch still runs.
            if (rec.isPrivate) {
              break;
            }
            noOutput = true;  // the float text is written whole, never padded
            int precision = rec.precision < 0 ? 6 : rec.precision;
            rec.precision = precision;
            char* out = nullptr;
            char* heap = nullptr;
            int size = 0;
            if (kPrivacy) {
              // A double fits up to precision 162, as 163 + 349 is already 512. A long double
              // needs at least 4972, so it yields no text in this variant.
              long long need = static_cast<long long>(precision) + (isLong ? 4972 : 349);
              if (need < kBufferSize && rec.width < kBufferSize) {
                out = buffer;
                size = kBufferSize;
              }
            } else if (precision <= (isLong ? kLongDoublePrecisionMax : kDoublePrecisionMax)) {
              // "%.2f" needs 353 bytes and uses the stack buffer; "%.200f" needs 551 and is
              // allocated. A width beyond the size raises it, so "%400.2f" takes 402.
              size = precision + (isLong ? 4974 : 351);
              if (rec.width > size) {
                size = rec.width + 2;
              }
              if (size <= kBufferSize) {
                out = buffer;
              } else {
                heap = static_cast<char*>(std::malloc(static_cast<size_t>(size)));
                out = heap;
              }
            }
            // Without a buffer, whether from a precision over the limit or a failed allocation,
            // the conversion adds no text and formatting goes on.
            if (out != nullptr) {
              int len = FormatFloat(out, size, rec, static_cast<char>(ch), value, ldValue);
              if (len >= 0) {
                Outcome o = WriteText(sink, Text{out, nullptr, len, false});
                if (o != Outcome::kOk) {
                  outcome = o;
                }
              }
            }
            std::free(heap);
            break;
          }
          default:
            break;
        }
        if (outcome != Outcome::kOk || noOutput) {
          break;
        }
        if (rec.isPrivate) {
          // The argument is consumed; only the mask is shown, unpadded.
          outcome = WriteText(sink, Text{"<private>", nullptr, 9, false});
          break;
        }
        if (isChar) {
          rec.flags &= ~static_cast<unsigned int>(kZero);
        }
        // The order below is spaces, prefix, zeros, text, trailing spaces. Left alignment
        // overrides the zero flag, so at most one kind of padding is written.
        int padding = rec.width - prefixLen - text.len;
        bool left = (rec.flags & kLeft) != 0;
        bool zero = (rec.flags & kZero) != 0;
        if (!left && !zero && padding > 0 && !sink->Repeat(' ', padding)) {
          outcome = Outcome::kOverflow;
          break;
        }
        for (int i = 0; i < prefixLen; ++i) {
          if (!sink->Put(static_cast<CharT>(prefix[i]))) {
            outcome = Outcome::kOverflow;
            break;
          }
        }
        // The break above leaves only the prefix loop, so the failure is tested again here.
        if (outcome != Outcome::kOk) {
          break;
        }
        if (zero && !left && padding > 0 && !sink->Repeat('0', padding)) {
          outcome = Outcome::kOverflow;
          break;
        }
        outcome = WriteText(sink, text);
        if (outcome != Outcome::kOk) {
          break;
        }
        if (left && padding > 0 && !sink->Repeat(' ', padding)) {
          outcome = Outcome::kOverflow;
        }
        break;
      }
      default:  // kInvalid
        outcome = Outcome::kFormatError;
        break;
    }
    if (outcome != Outcome::kOk) {
      break;
    }
    if (sink->overflow) {
      outcome = Outcome::kOverflow;
      break;
    }
  }
  va_end(ap);
  // A format that ends inside a conversion, such as "abc%5", is an error even though its earlier
  // text was written.
  if (outcome == Outcome::kOk && state != kNormal && state != kType) {
    outcome = Outcome::kFormatError;
  }
  if (sink->overflow) {
    outcome = Outcome::kOverflow;
  }
  return outcome;
}

// Formats into count characters; -1 with an empty string on a format
// error, -2 with the text cut to count - 1 characters on truncation.
template <typename CharT>
int FormatInto(CharT* string, size_t count, const CharT* format, va_list argList) {
  int room = count > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
  Sink<CharT> sink{room, string, 0, false};
  Outcome outcome = Engine<CharT, false>(&sink, false, format, argList);
  // One free place is needed for the terminator. "abcd" with count 5 returns 4; with count 4 it
  // fills the sink, so it ends as "abc" and -2.
  if (outcome == Outcome::kOk && sink.count > 0) {
    *sink.cur = 0;
    return sink.written;
  }
  if (outcome == Outcome::kFormatError) {
    string[0] = 0;
    return -1;
  }
  string[count - 1] = 0;
  return -2;
}

// Whether the destination of a public form can be written at all.
template <typename CharT>
inline bool UsableDest(const CharT* strDest, size_t destMax, size_t maxLen) {
  return strDest != nullptr && destMax != 0 && destMax <= maxLen;
}

// A call refused before formatting: -1, and an empty string where the
// destination can hold one.
template <typename CharT>
int Refuse(CharT* strDest, size_t destMax, size_t maxLen) {
  if (UsableDest(strDest, destMax, maxLen)) {
    strDest[0] = 0;
  }
  return -1;
}

// Formats into all of destMax; any failure leaves an empty string and -1.
template <typename CharT>
int FormatWhole(CharT* strDest, size_t destMax, const CharT* format, va_list argList) {
  int ret = FormatInto(strDest, destMax, format, argList);
  if (ret < 0) {
    strDest[0] = 0;
    return -1;
  }
  return ret;
}

// vsprintf_s and vswprintf_s.
template <typename CharT>
int FormatChecked(CharT* strDest, size_t destMax, const CharT* format, va_list argList, size_t maxLen) {
  if (format == nullptr || !UsableDest(strDest, destMax, maxLen)) {
    return Refuse(strDest, destMax, maxLen);
  }
  return FormatWhole(strDest, destMax, format, argList);
}

}  // namespace

extern "C" {

int SecFormatFloat(char* strDest, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = std::vsprintf(strDest, format, ap);
  va_end(ap);
  return ret;
}

int SecVsnprintfImpl(char* string, size_t count, const char* format, va_list argList) {
  return FormatInto(string, count, format, argList);
}

int SecVswprintfImpl(wchar_t* string, size_t count, const wchar_t* format, va_list argList) {
  return FormatInto(string, count, format, argList);
}

int SecOutputPS(SecPrintfStream* stream, int priv, const char* format, va_list argList) {
  // The stream's position and room are copied into the sink and written back afterwards. No
  // terminator is added; that is left to the caller.
  Sink<char> sink{stream->count, stream->cur, 0, false};
  Outcome outcome = Engine<char, true>(&sink, priv != 0, format, argList);
  stream->count = sink.count;
  stream->cur = sink.cur;
  // Both failures return -1. The caller tells them apart by stream->count, which is negative only
  // after an overflow.
  return outcome == Outcome::kOk ? sink.written : -1;
}

int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
  return FormatChecked(strDest, destMax, format, argList, SECUREC_STRING_MAX_LEN);
}

int sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsprintf_s(strDest, destMax, format, ap);
  va_end(ap);
  return ret;
}

int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
  if (format == nullptr || !UsableDest(strDest, destMax, SECUREC_STRING_MAX_LEN) ||
      count > SECUREC_STRING_MAX_LEN - 1) {
    return Refuse(strDest, destMax, SECUREC_STRING_MAX_LEN);
  }
  // With count 3 and destMax 10, "abcdef" leaves "abc" and returns -1. With count 10 and destMax 4
  // the text must fit completely, so the result is empty and -1. The check on count above keeps
  // count + 1 from wrapping.
  if (destMax > count) {
    int ret = FormatInto(strDest, count + 1, format, argList);
    // Truncation keeps the first count characters (already terminated).
    return ret < 0 ? -1 : ret;
  }
  return FormatWhole(strDest, destMax, format, argList);
}

int snprintf_s(char* strDest, size_t destMax, size_t count, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsnprintf_s(strDest, destMax, count, format, ap);
  va_end(ap);
  return ret;
}

int vsnprintf_truncated_s(char* strDest, size_t destMax, const char* format, va_list argList) {
  if (format == nullptr || !UsableDest(strDest, destMax, SECUREC_STRING_MAX_LEN)) {
    return Refuse(strDest, destMax, SECUREC_STRING_MAX_LEN);
  }
  int ret = FormatInto(strDest, destMax, format, argList);
  // Truncation counts as success here and returns the length kept: "abcdef" with destMax 4 gives
  // "abc" and 3. A format error still returns -1 with an empty string.
  if (ret == -2) {
    return static_cast<int>(destMax - 1);
  }
  return ret;
}

int snprintf_truncated_s(char* strDest, size_t destMax, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vsnprintf_truncated_s(strDest, destMax, format, ap);
  va_end(ap);
  return ret;
}

int vswprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, va_list argList) {
  return FormatChecked(strDest, destMax, format, argList, SECUREC_WCHAR_STRING_MAX_LEN);
}

int swprintf_s(wchar_t* strDest, size_t destMax, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int ret = vswprintf_s(strDest, destMax, format, ap);
  va_end(ap);
  return ret;
}

int vsnprintfp_s(char* strDest, size_t destMax, size_t count, int priv, const char* format,
                 va_list argList) {
  // A count of (size_t)-1 is let through to mean no limit of its own. It is never below destMax,
  // so cutAtCount is false and count + 1 is not computed.
  if (format == nullptr || strDest == nullptr || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN ||
      (count > SECUREC_STRING_MAX_LEN - 1 && count != static_cast<size_t>(-1))) {
    // Unlike Refuse, this also empties the destination when destMax is above the limit.
    if (strDest != nullptr && destMax != 0) {
      strDest[0] = '\0';
    }
    return -1;
  }
  // With a count below destMax the text is cut at count characters.
  const bool cutAtCount = destMax > count;
  SecPrintfStream stream{static_cast<int>(cutAtCount ? count + 1 : destMax), strDest};
  int ret = SecOutputPS(&stream, priv, format, argList);
  if (ret >= 0 && stream.count > 0) {
    *stream.cur = '\0';
    return ret;
  }
  if (cutAtCount) {
    // A non-negative ret at this point means the text filled all count + 1 places, leaving none
    // for the terminator. What remains for the else branch is a format error.
    if (ret >= 0 || stream.count < 0) {
      strDest[count] = '\0';  // filled or overflowed: keep the first count characters
    } else {
      strDest[0] = '\0';
    }
    return -1;
  }
  if (ret < 0 && stream.count < 0) {
    strDest[destMax - 1] = '\0';
  }
  // Without a cut at count, any failure ends in an empty string, as in vsprintf_s.
  strDest[0] = '\0';
  return -1;
}

}  // extern "C"

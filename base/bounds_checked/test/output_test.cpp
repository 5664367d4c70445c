// Formatted output: edge tables for the engine and each public form, the
// privacy formatter, and a differential run of random formats against the
// C library's snprintf.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bounds_checked.h"
#include "bounds_checked_privacy.h"

namespace {

// Formats into a roomy buffer; "<-1>" stands for a failed call whose
// destination was left empty.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  char buf[2048];
  // The filler makes leftovers visible: if a failing call does not write a terminator at the
  // front, buf[0] is still 'Z' and the result says so.
  std::memset(buf, 'Z', sizeof buf);
  int ret = sprintf_s(buf, sizeof buf, format, args...);
  if (ret < 0) {
    return buf[0] == '\0' ? "<-1>" : "<-1 not cleared>";
  }
  // The returned count must equal the length of the text. A mismatch gets its own marker, so that
  // it cannot pass for a correct result.
  if (static_cast<size_t>(ret) != std::strlen(buf)) {
    return "<count mismatch>";
  }
  return buf;
}

// got is filled in while the table is being built, so all the calls have run before the first
// comparison.
struct Case {
  const char* name;
  std::string got;
  std::string want;
};

TEST(BoundsCheckedOutput, EngineEdgeTable) {
  int dummy = 0;
  // Some rows need working out. 300 through hh keeps the low byte, 300 - 256 = 44, and 0x12345
  // through hx keeps 2345. "%.600d" stops at 512 digits, 511 zeros and the 1, yet "%600.1f" pads
  // to the full 600, 597 spaces and "1.0". In "%5-3d" the flag starts the width anew, so 3 counts
  // and not 5. The last row shows that a float precision over the limit drops that conversion but
  // does not fail the call, whereas an integer precision over its limit does.
  const Case cases[] = {
      {"percent", Fmt("%%"), "%"},
      {"width before percent", Fmt("%5%"), "<-1>"},
      {"%n", Fmt("a%nb", &dummy), "<-1>"},
      {"%a", Fmt("%a", 1.0), "<-1>"},
      {"unknown", Fmt("%y"), "<-1>"},
      {"lone percent", Fmt("abc%"), "<-1>"},
      {"dangling width", Fmt("%5"), "<-1>"},
      {"dangling size", Fmt("%l"), "<-1>"},
      {"empty", Fmt(""), ""},
      {"left", Fmt("%-5d|", 42), "42   |"},
      {"zero pad negative", Fmt("%05d", -42), "-0042"},
      {"plus", Fmt("%+d", 5), "+5"},
      {"space", Fmt("% d", 5), " 5"},
      {"precision 0 of 0", Fmt("%.0d", 0), ""},
      {"zero", Fmt("%d", 0), "0"},
      {"alt octal", Fmt("%#o", 8), "010"},
      {"alt octal zero", Fmt("%#.0o", 0), "0"},
      {"alt hex zero", Fmt("%#x", 0), "0"},
      {"alt upper hex", Fmt("%#X", 255), "0XFF"},
      {"null pointer", Fmt("%p", static_cast<void*>(nullptr)), "(nil)"},
      {"null pointer zero pad", Fmt("%07p", static_cast<void*>(nullptr)), "  (nil)"},
      {"pointer", Fmt("%p", reinterpret_cast<void*>(0xBEEF)), "0xbeef"},
      {"null string", Fmt("%s", static_cast<const char*>(nullptr)), "(null)"},
      {"null wide string", Fmt("%ls", static_cast<const wchar_t*>(nullptr)), "(null)"},
      {"string precision", Fmt("%.2s", "abc"), "ab"},
      {"zero flag ignored for strings", Fmt("%05s|%03c", "ab", 'x'), "   ab|  x"},
      {"negative star width", Fmt("%*d|", -4, 7), "7   |"},
      {"negative star precision", Fmt("%.*d", -3, 7), "7"},
      {"star width too big", Fmt("%*d", 214748361, 7), "<-1>"},
      {"digit width too big", Fmt("%214748370d", 7), "<-1>"},
      {"star precision too big", Fmt("%.*d", 214748361, 7), "<-1>"},
      {"digit precision too big", Fmt("%.214748370d", 7), "<-1>"},
      {"float wider than its buffer", Fmt("%600.1f|", 1.0), std::string(597, ' ') + "1.0|"},
      {"precision cut", Fmt("%.600d", 1), std::string(511, '0') + "1"},
      {"I not a modifier", Fmt("%I5d"), "I5d"},
      {"I64", Fmt("%I64d", -1099511627776LL), "-1099511627776"},
      {"I32", Fmt("%I32d|%Id", -1, static_cast<long long>(1) << 33), "-1|8589934592"},
      {"hh", Fmt("%hhd|%hhu|%hx", 300, 300, 0x12345), "44|44|2345"},
      {"64-bit", Fmt("%lld|%zx|%jd|%td", -9000000000LL, static_cast<size_t>(-1), INT64_MIN,
                     static_cast<ptrdiff_t>(3)),
       "-9000000000|ffffffffffffffff|-9223372036854775808|3"},
      {"N and w", Fmt("%Nd|%wc|%ws", 4, L'q', L"wide"), "4|q|wide"},
      {"capital C and S", Fmt("%C|%S|%hS", L'x', L"yz", "n"), "x|yz|n"},
      {"width anew after flag", Fmt("%5-3d|", 1), "1  |"},
      {"float", Fmt("%.2f|%e|%G|%-8.3g|", 1.5, 12345.678, 0.0001, 2.0), "1.50|1.234568e+04|0.0001|2       |"},
      {"long double", Fmt("%.3Lf", 2.5L), "2.500"},
      {"float star", Fmt("%*.*f|", -7, 1, 3.14159), "3.1    |"},
      {"large float precision", Fmt("%.600f", 1.0).size() == 602 ? "ok" : "bad", "ok"},
      {"unconvertible wide char", Fmt("%lc", static_cast<wint_t>(0xE9)), "<-1>"},
      {"unconvertible wide string", Fmt("%ls", L"a\u00e9"), "<-1>"},
      {"float precision over limit", Fmt("[%.214748012f]", 1.0), "[]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(BoundsCheckedOutput, PublicFormResults) {
  char buf[16];
  std::memset(buf, 'Z', sizeof buf);
  // "abcd" needs 5 places with its terminator. With 4 the call fails and leaves an empty string,
  // not a cut one.
  EXPECT_EQ(sprintf_s(buf, 4, "%s", "abcd"), -1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(sprintf_s(buf, 5, "%s", "abcd"), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(sprintf_s(buf, 0, "x"), -1);
  EXPECT_EQ(sprintf_s(nullptr, 4, "x"), -1);
  EXPECT_EQ(sprintf_s(buf, 4, nullptr), -1);

  std::memset(buf, 'Z', sizeof buf);
  // A cut caused by count, with count below destMax, returns -1 but keeps the text. When destMax
  // is what runs out, as in the call with 4 and 10, the same -1 comes with an emptied buffer. A
  // caller must therefore look at the buffer to tell the two apart.
  EXPECT_EQ(snprintf_s(buf, 10, 3, "%s", "abcde"), -1);  // cut text kept
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(snprintf_s(buf, 10, 5, "%s", "abcde"), 5);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(snprintf_s(buf, 4, 10, "%s", "abcde"), -1);  // destMax <= count: emptied
  EXPECT_EQ(buf[0], '\0');
  // A bad format empties the buffer even though count is below destMax; only a cut keeps its text.
  EXPECT_EQ(snprintf_s(buf, 10, 3, "%n", nullptr), -1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(snprintf_s(buf, 10, 0x7FFFFFFF, "x"), -1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(snprintf_s(buf, 10, 0, "x"), -1);
  EXPECT_EQ(buf[0], '\0');

  std::memset(buf, 'Z', sizeof buf);
  // This form treats a cut as success and returns the characters kept, 3 of 5, with the terminator
  // in the fourth place. -1 is left for errors such as an unknown conversion.
  EXPECT_EQ(snprintf_truncated_s(buf, 4, "%s", "abcde"), 3);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(snprintf_truncated_s(buf, 4, "%q"), -1);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(snprintf_truncated_s(buf, 8, "%d", 12), 2);
  // The largest width given as digits is valid (cut output), one more is not.
  EXPECT_EQ(snprintf_truncated_s(buf, 8, "%214748369d", 7), 7);
  EXPECT_STREQ(buf, "       ");
  EXPECT_EQ(snprintf_truncated_s(buf, 8, "%214748370d", 7), -1);

  wchar_t w[8];
  // In the wide form %s takes a byte string and %ls a wide one. The 7 characters and the
  // terminator fill the 8 elements exactly.
  EXPECT_EQ(swprintf_s(w, 8, L"%d-%ls-%s", 5, L"ab", "cd"), 7);
  EXPECT_STREQ(w, L"5-ab-cd");
  EXPECT_EQ(swprintf_s(w, 4, L"%d", 12345), -1);
  EXPECT_EQ(w[0], 0);
  // 2.25 is exact in binary, so one decimal is a true tie and goes to the even digit, 2.2. A plain
  // %c takes a wide character here, and hc a narrow one.
  EXPECT_EQ(swprintf_s(w, 8, L"%.1f|%c%hc", 2.25, L'W', 'n'), 6);
  EXPECT_STREQ(w, L"2.2|Wn");
}

TEST(BoundsCheckedOutput, EngineTruncationKeepsPrefix) {
  char buf[8];
  std::memset(buf, 'Z', sizeof buf);
  // Calls the engine directly, without the checks and result mapping of the public forms. It needs
  // its own variable arguments because the engine takes a va_list.
  auto run = [&](size_t count, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int ret = SecVsnprintfImpl(buf, count, format, ap);
    va_end(ap);
    return ret;
  };
  // The engine tells its two failures apart: -2 is a cut with the prefix kept, -1 a bad format
  // with the buffer emptied. Its count includes the terminator, so 5 leaves room for 4 characters,
  // whereas a count of 5 in snprintf_s allows 5.
  EXPECT_EQ(run(5, "%s", "abcde"), -2);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], 'Z');  // nothing past the given count
  EXPECT_EQ(run(5, "ab%d", 12), 4);
  // The first conversion has already produced output when %y is met, so the error has to discard
  // text that was written before it.
  EXPECT_EQ(run(5, "%d%y", 1), -1);
  EXPECT_EQ(buf[0], '\0');
  // A count of 1 has room for the terminator alone, which is all an empty format needs.
  EXPECT_EQ(run(1, ""), 0);
  EXPECT_EQ(buf[0], '\0');
}

// ---- Privacy formatter ----------------------------------------------------

std::string Priv(int priv, size_t destMax, size_t count, int* result, const char* format, ...) {
  // Larger than the biggest destMax used below, 4096.
  char buf[5000];
  std::memset(buf, 'Z', sizeof buf);
  va_list ap;
  va_start(ap, format);
  *result = vsnprintfp_s(buf, destMax, count, priv, format, ap);
  va_end(ap);
  // The length is bounded by destMax, so an output left without a terminator shows up as extra
  // characters instead of a read past the buffer.
  return std::string(buf, strnlen(buf, destMax));
}

TEST(BoundsCheckedPrivacy, MasksAndMarkers) {
  int r = 0;
  struct PrivCase {
    const char* name;
    std::string got;
    std::string want;
  };
  // With the switch on, an unmarked conversion is masked just like a private one. In "star still
  // consumed" the arguments are 4, 1 and 2: the masked conversion must take both its width and its
  // value, or the public one would print 1. A mask ignores the width and needs no conversion, so
  // the wide character that comes out as "[]" when public is still "[<private>]" when private. A
  // conversion that cannot be shown leaves nothing, while a bad marker empties the whole output.
  const PrivCase cases[] = {
      {"unmarked", Priv(1, 64, 63, &r, "v=%d", 5), "v=<private>"},
      {"public", Priv(1, 64, 63, &r, "v=%{public}d", 5), "v=5"},
      {"private string", Priv(1, 64, 63, &r, "%{private}s", "x"), "<private>"},
      {"percent", Priv(1, 64, 63, &r, "100%%"), "100%"},
      {"switch off", Priv(0, 64, 63, &r, "%d %{private}s", 5, "x"), "5 x"},
      {"mask no padding", Priv(1, 64, 63, &r, "[%20s]", "x"), "[<private>]"},
      {"star still consumed", Priv(1, 64, 63, &r, "%*d %{public}d", 4, 1, 2), "<private> 2"},
      {"null pointer", Priv(1, 64, 63, &r, "%{public}p", static_cast<void*>(nullptr)), "0000000000000000"},
      {"pointer", Priv(1, 64, 63, &r, "%{public}p|%{public}#p", reinterpret_cast<void*>(0xabc),
                       reinterpret_cast<void*>(0xabc)),
       "0000000000000ABC|0X0000000000000ABC"},
      {"float", Priv(1, 64, 63, &r, "%{public}.2f", 1.5), "1.50"},
      {"float width not padded again", Priv(1, 64, 63, &r, "[%{public}8.2f]", 1.5), "[    1.50]"},
      {"private float", Priv(1, 64, 63, &r, "%f", 1.5), "<private>"},
      {"long double", Priv(1, 64, 63, &r, "[%{public}Lf]", 1.5L), "[]"},
      {"float too wide", Priv(1, 64, 63, &r, "[%{public}.200f]", 1.5), "[]"},
      {"bad marker", Priv(1, 64, 63, &r, "%{pub}d", 5), ""},
      {"unconvertible wide char", Priv(1, 64, 63, &r, "[%{public}lc]", static_cast<wint_t>(0xE9)), "[]"},
      {"private wide char", Priv(1, 64, 63, &r, "[%lc]", static_cast<wint_t>(0xE9)), "[<private>]"},
  };
  for (const PrivCase& c : cases) {
    EXPECT_EQ(c.got, c.want) << c.name;
  }
}

TEST(BoundsCheckedPrivacy, Results) {
  int r = 0;
  EXPECT_EQ(Priv(1, 64, 63, &r, "%{public}s", "abc"), "abc");
  EXPECT_EQ(r, 3);
  // A cut by count keeps the prefix and reports -1; in the next call the text is exactly count
  // characters long and counts as complete.
  EXPECT_EQ(Priv(1, 64, 3, &r, "%{public}s", "abcdef"), "abc");  // first count kept
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Priv(1, 64, 3, &r, "%{public}s", "abc"), "abc");  // exactly count characters fit
  EXPECT_EQ(r, 3);
  EXPECT_EQ(Priv(1, 64, 5, &r, "ab%d"), "ab<pr");  // mask cut counts as overflow
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Priv(1, 64, 5, &r, "%y"), "");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Priv(1, 4, 10, &r, "%{public}s", "abcdef"), "");  // destMax <= count: emptied
  EXPECT_EQ(r, -1);
  // The largest size_t is accepted as a count, and destMax then sets the limit. 0x7FFFFFFF,
  // although smaller, is refused below and leaves an empty string.
  EXPECT_EQ(Priv(1, 8, static_cast<size_t>(-1), &r, "%{public}d", 42), "42");
  EXPECT_EQ(r, 2);
  EXPECT_EQ(Priv(1, 8, 0x7FFFFFFF, &r, "x"), "");
  EXPECT_EQ(r, -1);
  std::string longText(5000, 'a');
  // 4095 characters and the terminator fill destMax exactly. The other 905 characters are lost, so
  // the result is -1.
  EXPECT_EQ(Priv(1, 4096, 4095, &r, "%{public}s", longText.c_str()).size(), 4095U);
  EXPECT_EQ(r, -1);
}

// ---- Differential against the C library ------------------------------------
// Arguments travel in two register classes: every integer-class value
// (ints, pointers) as a 64-bit slot and every double in a floating-point
// slot. Passing all slots to both formatters lets one call site serve any
// mix of conversions; unused trailing arguments are ignored.

constexpr int kIntSlots = 16;
// The two macros below spell out every slot by hand, so a change to either size has to be made
// there as well.
constexpr int kFloatSlots = 8;

// ni and nd count the slots in use. The rest stay 0 and are still passed, behind the arguments
// that the format reads.
struct Args {
  uint64_t i[kIntSlots] = {};
  double d[kFloatSlots] = {};
  int ni = 0;
  int nd = 0;
};

#define MIVO_INT_ARGS(a) \
  a.i[0], a.i[1], a.i[2], a.i[3], a.i[4], a.i[5], a.i[6], a.i[7], a.i[8], a.i[9], a.i[10], a.i[11], \
      a.i[12], a.i[13], a.i[14], a.i[15]
#define MIVO_FLOAT_ARGS(a) a.d[0], a.d[1], a.d[2], a.d[3], a.d[4], a.d[5], a.d[6], a.d[7]

// Produces pairs of a format and its arguments, and repeats the same sequence for the same seed.
// Slots are filled in the order in which the format reads them: star width, star precision, then
// the value.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // Builds a random valid format within the shared set and its arguments.
  bool Make(std::string* format, Args* args) {
    // On false the slots ran out halfway: the format then ends in an incomplete conversion and the
    // caller must throw the pair away.
    format->clear();
    *args = Args{};
    int parts = 1 + Pick(5);
    for (int p = 0; p < parts; ++p) {
      // Of ten draws, one gives a literal percent, two give plain text and seven a conversion.
      int kind = Pick(10);
      if (kind == 0) {
        *format += "%%";
      } else if (kind <= 2) {
        int n = 1 + Pick(4);
        for (int k = 0; k < n; ++k) {
          // Covers the printable ASCII characters. A percent sign is swapped for a dot, since it
          // would start a conversion that has no argument.
          char c = static_cast<char>(' ' + Pick(95));
          *format += c == '%' ? '.' : c;
        }
      } else if (!Conversion(format, args)) {
        return false;
      }
    }
    return true;
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  bool PushInt(Args* a, uint64_t v) {
    if (a->ni == kIntSlots) return false;
    a->i[a->ni++] = v;
    return true;
  }

  uint64_t RandomInt() {
    // Mixes edge values with plain random ones: -1, 0 and 1 (0 - 1 wraps to all ones), small
    // signed numbers extended to 64 bits, single bits at any position, and in two of five draws
    // any 64-bit value.
    switch (Pick(5)) {
      case 0: return static_cast<uint64_t>(Pick(3)) - 1;
      case 1: return static_cast<uint64_t>(static_cast<int64_t>(Pick(2000) - 1000));
      case 2: return static_cast<uint64_t>(1) << Pick(64);
      default: return std::uniform_int_distribution<uint64_t>()(rng_);
    }
  }

  double RandomDouble() {
    switch (Pick(6)) {
      case 0: return 0.0;
      case 1: return -(Pick(100000)) / 7.0;
      case 2: return static_cast<double>(Pick(1000)) * 1e10;
      case 3: return 1.0 / (1 + Pick(1000000));
      // Under %f such a value prints 301 digits before the point, which exercises long float
      // output.
      case 4: return 1e300 * (Pick(2) ? 1 : -1);
      default: return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
    }
  }

  bool Conversion(std::string* f, Args* a) {
    static const char kConv[] = "diuoxXcspeEfFgG";
    char conv = kConv[Pick(sizeof kConv - 1)];
    bool isInt = std::strchr("diuoxX", conv) != nullptr;
    bool isFloat = std::strchr("eEfFgG", conv) != nullptr;
    *f += '%';
    int nflags = Pick(4);
    for (int k = 0; k < nflags; ++k) {
      char flag = "-+ #0"[Pick(5)];
      // A p conversion gets neither + nor space, and further down no precision, which keeps it
      // within the set the two formatters share.
      if (conv == 'p' && (flag == '+' || flag == ' ')) continue;
      *f += flag;
    }
    switch (Pick(3)) {
      case 1:
        *f += std::to_string(Pick(25));
        break;
      case 2:
        *f += '*';
        // Runs from -20 to 20. A negative star width means left alignment with the positive width,
        // so -4 acts like "-4" written in the format.
        if (!PushInt(a, static_cast<uint64_t>(static_cast<int64_t>(Pick(41) - 20)))) return false;
        break;
      default:
        break;
    }
    if (conv != 'p') {
      switch (Pick(3)) {
        case 1:
          *f += '.';
          // One time in four the dot stands alone, which means precision 0.
          if (Pick(4) != 0) *f += std::to_string(Pick(isFloat ? 30 : 25));
          break;
        case 2:
          *f += ".*";
          // Runs from -5 to 29; a negative star precision counts as none given.
          if (!PushInt(a, static_cast<uint64_t>(static_cast<int64_t>(Pick(35) - 5)))) return false;
          break;
        default:
          break;
      }
    }
    bool wide = false;
    if (isInt) {
      // The value is pushed as a full 64-bit slot whatever the modifier is. Narrow modifiers read
      // its low part, so the formatters must agree on the truncation as well.
      static const char* const kMods[] = {"", "hh", "h", "l", "ll", "j", "z", "t", "L", "q"};
      *f += kMods[Pick(10)];
      if (!PushInt(a, RandomInt())) return false;
    } else if (isFloat) {
      if (Pick(3) == 0) *f += 'l';
      if (a->nd == kFloatSlots) return false;
      a->d[a->nd++] = RandomDouble();
    } else if (conv == 'c') {
      // Only printable ASCII is used, which converts between wide and narrow without depending on
      // the locale.
      wide = Pick(2) == 0;
      if (wide) *f += 'l';
      if (!PushInt(a, static_cast<uint64_t>(' ' + Pick(95)))) return false;
    } else if (conv == 's') {
      wide = Pick(3) == 0;
      if (wide) *f += 'l';
      int which = Pick(static_cast<int>(sizeof kStrings / sizeof kStrings[0]));
      // The pointer must match the modifier just written: with 'l' the formatter reads wchar_t
      // elements, without it bytes.
      const void* s = wide ? static_cast<const void*>(kWideStrings[which]) : kStrings[which];
      if (!PushInt(a, reinterpret_cast<uintptr_t>(s))) return false;
    } else {  // p
      uint64_t v = Pick(8) == 0 ? 0 : RandomInt();
      if (!PushInt(a, v)) return false;
    }
    *f += conv;
    return true;
  }

  // Both tables hold the same texts at the same index, and one index is used for either, so they
  // must be changed together. The entries are literals, so the pointers stored in Args stay valid
  // after Make() returns.
  static constexpr const char* kStrings[] = {"", "a", "hello", "with space", "0123456789abcdefghij"};
  static constexpr const wchar_t* kWideStrings[] = {L"", L"a", L"hello", L"with space",
                                                    L"0123456789abcdefghij"};
  std::mt19937 rng_;
};

constexpr int kDifferentialFormats = 100000;

TEST(BoundsCheckedOutputDifferential, MatchesSnprintf) {
  static_assert(sizeof(void*) == 8, "the argument slots assume a 64-bit ABI");
  Generator gen(0x5EC0DE);
  std::mt19937 rng(7);
  int checked = 0;
  for (int iter = 0; iter < kDifferentialFormats; ++iter) {
    std::string format;
    Args a;
    if (!gen.Make(&format, &a)) {
      // A rejected pair does not use up a round, so the loop still reaches the full number of
      // comparisons.
      --iter;
      continue;
    }
    char want[4096];
    char got[4096];
    int wantLen = std::snprintf(want, sizeof want, format.c_str(), MIVO_INT_ARGS(a), MIVO_FLOAT_ARGS(a));
    ASSERT_GE(wantLen, 0);
    // A longer result would mean that the reference itself was cut, and the comparison would then
    // prove nothing.
    ASSERT_LT(wantLen, static_cast<int>(sizeof want));
    std::memset(got, 'Z', sizeof got);
    int gotLen = snprintf_s(got, sizeof got, sizeof got - 1, format.c_str(), MIVO_INT_ARGS(a),
                            MIVO_FLOAT_ARGS(a));
    ASSERT_EQ(gotLen, wantLen) << "format \"" << format << '"';
    ASSERT_EQ(std::string(got), std::string(want)) << "format \"" << format << '"';

    // The same format cut short keeps exactly the library's prefix.
    size_t count = std::uniform_int_distribution<size_t>(0, static_cast<size_t>(wantLen) + 2)(rng);
    // The filler is needed again: the last check below reads the byte behind the cut text, which
    // still holds output of the full run otherwise.
    std::memset(got, 'Z', sizeof got);
    int cutLen = snprintf_s(got, sizeof got, count, format.c_str(), MIVO_INT_ARGS(a), MIVO_FLOAT_ARGS(a));
    // The count leaves out the terminator, so a count equal to the length is still a complete
    // result.
    if (count >= static_cast<size_t>(wantLen)) {
      ASSERT_EQ(cutLen, wantLen) << format;
    } else {
      ASSERT_EQ(cutLen, -1) << format;
      ASSERT_EQ(std::string(got), std::string(want, count)) << format << " count " << count;
      // For a text of 10 and a count of 4, got[4] is the terminator and got[5] must still be the
      // filler: a cut call writes nothing beyond its limit.
      ASSERT_EQ(got[count + 1], 'Z') << format;
    }
    ++checked;
  }
  EXPECT_EQ(checked, kDifferentialFormats);
}

TEST(BoundsCheckedOutputDifferential, WideMatchesSwprintf) {
  // The same shared set through the wide engine; with ASCII text the wide
  // engine's defaults (%c wide, %s bytes) read the arguments as swprintf does.
  Generator gen(0xD1FF);
  for (int iter = 0; iter < 20000; ++iter) {
    std::string narrow;
    Args a;
    if (!gen.Make(&narrow, &a)) {
      --iter;
      continue;
    }
    // Copying character by character is enough, as the generator emits ASCII only.
    std::wstring format(narrow.begin(), narrow.end());
    wchar_t want[2048];
    wchar_t got[2048];
    int wantLen = std::swprintf(want, 2048, format.c_str(), MIVO_INT_ARGS(a), MIVO_FLOAT_ARGS(a));
    // swprintf returns a negative value when the text does not fit, so this also proves that the
    // reference output is complete.
    ASSERT_GE(wantLen, 0) << narrow;
    int gotLen = swprintf_s(got, 2048, format.c_str(), MIVO_INT_ARGS(a), MIVO_FLOAT_ARGS(a));
    ASSERT_EQ(gotLen, wantLen) << "format \"" << narrow << '"';
    ASSERT_EQ(std::wstring(got), std::wstring(want)) << "format \"" << narrow << '"';
  }
}

TEST(BoundsCheckedOutputDifferential, LongDoubleMatchesSnprintf) {
  // A long double travels in memory, so these formats hold one of it,
  // after at most two '*' integers.
  std::mt19937 rng(11);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  for (int iter = 0; iter < 5000; ++iter) {
    std::string f = "<";
    for (int k = pick(3); k > 0; --k) f += "-+ #0"[pick(5)];
    int stars[2] = {0, 0};
    int nstars = 0;
    if (pick(2)) {
      f += '*';
      // Values are stored in the order in which the stars appear. If only the precision has a
      // star, its value therefore lands in stars[0], where the formatter reads first.
      stars[nstars++] = pick(41) - 20;
    } else if (pick(2)) {
      f += std::to_string(pick(30));
    }
    if (pick(2)) {
      f += ".*";
      stars[nstars++] = pick(30) - 5;
    } else if (pick(2)) {
      f += "." + std::to_string(pick(30));
    }
    f += pick(2) ? 'L' : 'q';
    f += "eEfFgG"[pick(6)];
    f += '>';
    std::string libFormat = f;
    // The functions under test take q as another spelling of L for long doubles. The library gets
    // the plain L, so both formats describe the same output.
    for (char& c : libFormat) {
      if (c == 'q') c = 'L';
    }
    f.insert(1, "%");
    libFormat.insert(1, "%");
    // Dividing by 3 as a long double gives digits that a double cannot hold, so reading the
    // argument at the smaller precision would show in the longer outputs.
    long double v = static_cast<long double>(std::uniform_real_distribution<double>(-1e9, 1e9)(rng)) / 3;
    char want[512];
    char got[512];
    int wantLen = std::snprintf(want, sizeof want, libFormat.c_str(), stars[0], stars[1], v);
    int gotLen = sprintf_s(got, sizeof got, f.c_str(), stars[0], stars[1], v);
    ASSERT_EQ(gotLen, wantLen) << f;
    ASSERT_STREQ(got, want) << f;
  }
}

}  // namespace

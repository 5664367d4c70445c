// Formatted input: the edge list as a table, file streams (position and
// byte-order marks), the wide engine, and a differential run against the
// C library's sscanf on formats both understand alike.
#include <gtest/gtest.h>

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bounds_checked.h"

namespace {

TEST(BoundsCheckedInput, EdgeTable) {
  int n = 0;
  char buf[8] = "zzzz";
  EXPECT_EQ(sscanf_s("12 ab", "%d %s", &n, buf, 3U), 2);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(buf, "ab");
  std::strcpy(buf, "zzzz");
  EXPECT_EQ(sscanf_s("12 ab", "%d %s", &n, buf, 2U), 1);  // room for one character only
  EXPECT_STREQ(buf, "");

  char c[3] = {'x', 'x', 'x'};
  EXPECT_EQ(sscanf_s(" q", "%c", c, 3U), 1);
  EXPECT_EQ(c[0], ' ');
  EXPECT_EQ(c[1], 'x');  // no terminator
  EXPECT_EQ(sscanf_s("abc", "%2c", c, 3U), 1);
  EXPECT_EQ(std::string(c, 3), "abx");
  EXPECT_EQ(sscanf_s("abc", "%3c", c, 2U), 0);  // too small: cleared, not counted
  EXPECT_EQ(c[0], '\0');

  struct IntCase {
    const char* input;
    const char* format;
    int result;
    long long value;
  };
  const IntCase ints[] = {
      {"0x1f", "%i", 1, 31},
      {"017", "%i", 1, 15},
      {"17", "%i", 1, 17},
      {"-0x10", "%i", 1, -16},
      {"0x", "%x", 1, 0},
      {"ff", "%x", 1, 255},
      {"0XFf", "%X", 1, 255},
      {"789", "%o", 1, 7},
      {"123456", "%3d", 1, 123},
      {"99999999999999999999", "%d", 1, -1},
      {"-99999999999999999999", "%d", 1, 0},
      {"-1", "%u", 1, 0xFFFFFFFFLL},
      {"4294967297", "%d", 1, 1},
      {"-", "%d", -1, 0},
      {"x", "%d", 0, 0},
      {"5", "%0d", 0, 0},
      {"7", "%Id", 1, 7},
  };
  for (const IntCase& t : ints) {
    long long v = 0;
    int r = sscanf_s(t.input, t.format, &v);
    EXPECT_EQ(r, t.result) << t.input << " with " << t.format;
    if (r == 1) {
      // 32-bit targets fill the low half only.
      long long got = std::strstr(t.format, "I") ? v : static_cast<int>(v);
      if (std::strchr(t.format, 'u') != nullptr) got = static_cast<unsigned int>(v);
      EXPECT_EQ(got, t.value) << t.input << " with " << t.format;
    }
  }

  long long big = 0;
  EXPECT_EQ(sscanf_s("99999999999999999999", "%lld", &big), 1);
  EXPECT_EQ(big, LLONG_MAX);
  EXPECT_EQ(sscanf_s("-99999999999999999999", "%lld", &big), 1);
  EXPECT_EQ(big, LLONG_MIN);
  EXPECT_EQ(sscanf_s("-9223372036854775808", "%lld", &big), 1);
  EXPECT_EQ(big, LLONG_MIN);
  unsigned short hs = 0;
  EXPECT_EQ(sscanf_s("70000", "%hu", &hs), 1);
  EXPECT_EQ(hs, 70000 & 0xFFFF);
  signed char hh = 0;
  EXPECT_EQ(sscanf_s("99999999999999999999", "%hhd", &hh), 1);
  EXPECT_EQ(hh, -1);

  char key[8];
  char rest[8];
  EXPECT_EQ(sscanf_s("key,value", "%[^,]%s", key, 8U, rest, 8U), 2);
  EXPECT_STREQ(key, "key");
  EXPECT_STREQ(rest, ",value");  // the comma was left unread
  EXPECT_EQ(sscanf_s("]a-b", "%[]a-]", key, 8U), 1);
  EXPECT_STREQ(key, "]a-");
  EXPECT_EQ(sscanf_s("z-a", "%[z-a]", key, 8U), 1);  // reversed range: literal
  EXPECT_STREQ(key, "z-a");
  EXPECT_EQ(sscanf_s("abcx", "%[a-c]", key, 8U), 1);
  EXPECT_STREQ(key, "abc");
  std::strcpy(key, "zz");
  EXPECT_EQ(sscanf_s("abc", "%[abc", key, 8U), 0);  // unclosed set: cleared, no error
  EXPECT_STREQ(key, "");
  EXPECT_EQ(sscanf_s("abc", "%{", key, 8U), 0);

  std::strcpy(buf, "zz");
  EXPECT_EQ(sscanf_s("", "%s", buf, 8U), -1);
  EXPECT_STREQ(buf, "");
  std::strcpy(buf, "zz");
  EXPECT_EQ(sscanf_s("", "%d%s", &n, buf, 8U), -1);  // only the first conversion is cleared
  EXPECT_STREQ(buf, "zz");
  EXPECT_EQ(sscanf_s(nullptr, "%d", &n), -1);
  EXPECT_EQ(sscanf_s("1", nullptr), -1);

  long long wide64 = 0;
  EXPECT_EQ(sscanf_s("12u", "%Iu", &wide64), 1);  // %i, then a literal u
  EXPECT_EQ(wide64, 12);
  EXPECT_EQ(sscanf_s("12u5", "%Iu%d", &wide64, &n), 2);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(sscanf_s("-5000000000", "%I64d", &wide64), 1);
  EXPECT_EQ(wide64, -5000000000LL);
  int i32 = 0;
  EXPECT_EQ(sscanf_s("-42", "%I32d", &i32), 1);
  EXPECT_EQ(i32, -42);

  int a = 0;
  int b = 0;
  int pos = -1;
  short spos = -1;
  EXPECT_EQ(sscanf_s("  7 x 9", "%d x%n %hn%d", &a, &pos, &spos, &b), 2);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(spos, 6);
  EXPECT_EQ(b, 9);

  EXPECT_EQ(sscanf_s("5%", "%d%%", &a), 1);
  EXPECT_EQ(sscanf_s("5#", "%d%%", &a), -1);  // a mismatched conversion literal is an error
  EXPECT_EQ(sscanf_s("5", "%d", nullptr), -1);
  EXPECT_EQ(sscanf_s("5 x", "%d %s", &a, nullptr, 4U), -1);
  EXPECT_EQ(sscanf_s("5 x", "%d %s", &a, buf, 0U), 1);  // size 0 ends the call unassigned
  EXPECT_EQ(sscanf_s("5 6", "%*d %d", &a), 1);
  EXPECT_EQ(a, 6);
  EXPECT_EQ(sscanf_s("abc", "%*s%n", &a), -1);  // only end of input, nothing assigned
  EXPECT_EQ(sscanf_s("1", "%214748370d", &a), -1);  // over-long width

  float f = 0;
  double d = 0;
  EXPECT_EQ(sscanf_s("-1.5e2 2.25", "%f %lf", &f, &d), 2);
  EXPECT_EQ(f, -150.0f);
  EXPECT_EQ(d, 2.25);
  EXPECT_EQ(sscanf_s("3.5", "%Lf", &d), 1);  // L stores a double
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(sscanf_s("inf", "%lf", &d), 0);
  EXPECT_EQ(sscanf_s("0x10", "%lf", &d), 1);  // no hexadecimal floats: reads the 0
  EXPECT_EQ(d, 0.0);
  EXPECT_EQ(sscanf_s("12345", "%3lf", &d), 1);
  EXPECT_EQ(d, 123.0);
  std::string longFloat = "1." + std::string(2000, '5');
  EXPECT_EQ(sscanf_s(longFloat.c_str(), "%lf", &d), 1);  // grows the text buffer
  EXPECT_DOUBLE_EQ(d, 1.5555555555555556);

  unsigned long long ptr = 0;
  EXPECT_EQ(sscanf_s("0x10", "%p", &ptr), 1);  // no prefix is skipped
  EXPECT_EQ(ptr, 0U);
  EXPECT_EQ(sscanf_s("ff", "%p", &ptr), 1);
  EXPECT_EQ(ptr, 0xFFU);

  wchar_t w[4];
  EXPECT_EQ(sscanf_s("ab", "%ls", w, 4U), 1);
  EXPECT_STREQ(w, L"ab");
  EXPECT_EQ(sscanf_s("ab", "%S", w, 4U), 1);
  EXPECT_STREQ(w, L"ab");
}

TEST(BoundsCheckedInput, WideEngine) {
  int n = 0;
  wchar_t ws[8];
  char nb[8];
  EXPECT_EQ(swscanf_s(L"12 \u00e9t\u00e9 x", L"%d %ls %hs", &n, ws, 8U, nb, 8U), 3);
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(ws, L"\u00e9t\u00e9");
  EXPECT_STREQ(nb, "x");
  EXPECT_EQ(swscanf_s(L"abc", L"%[a-b]", ws, 8U), 1);
  EXPECT_STREQ(ws, L"ab");
  EXPECT_EQ(swscanf_s(L"\u4e00\u4e01z", L"%[\u4e00-\u4e01]", ws, 8U), 1);
  EXPECT_STREQ(ws, L"\u4e00\u4e01");
  wchar_t above[] = {static_cast<wchar_t>(0x10041), L'\0'};
  EXPECT_EQ(swscanf_s(above, L"%[^z]", ws, 8U), 0);  // above 0xFFFF never belongs
  double d = 0;
  EXPECT_EQ(swscanf_s(L"-2.5", L"%lf", &d), 1);
  EXPECT_EQ(d, -2.5);
  std::wcscpy(ws, L"zz");
  EXPECT_EQ(swscanf_s(L"", L"%ls", ws, 8U), -1);
  EXPECT_STREQ(ws, L"");
  EXPECT_EQ(swscanf_s(L"7\u4e00", L"%d\u4e00", &n), 1);
  EXPECT_EQ(swscanf_s(L"7a", L"%d%\u4e00", &n), -1);
}

class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char path[] = "/tmp/bc_input_XXXXXX";
    int fd = mkstemp(path);
    path_ = path;
    if (fd >= 0) {
      ssize_t w = write(fd, content.data(), content.size());
      (void)w;
      close(fd);
    }
    file_ = std::fopen(path_.c_str(), "r");
  }
  ~TempFile() {
    if (file_ != nullptr) std::fclose(file_);
    unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  FILE* get() const { return file_; }

 private:
  std::string path_;
  FILE* file_ = nullptr;
};

TEST(BoundsCheckedInput, FileStreamsRestorePosition) {
  TempFile file("\xEF\xBB\xBF" "12 abc rest");
  ASSERT_NE(file.get(), nullptr);
  int n = 0;
  char word[8];
  EXPECT_EQ(fscanf_s(file.get(), "%d %s", &n, word, 8U), 2);  // mark dropped
  EXPECT_EQ(n, 12);
  EXPECT_STREQ(word, "abc");
  EXPECT_EQ(std::ftell(file.get()), 9);  // right after "abc"
  EXPECT_EQ(std::fgetc(file.get()), ' ');

  // A field that spans block boundaries, then a second call on the same file.
  std::string big(3000, '7');
  TempFile blocks(big + " 5x");
  long long v = 0;
  double d = 0;
  EXPECT_EQ(fscanf_s(blocks.get(), "%2000lf", &d), 1);
  EXPECT_EQ(std::ftell(blocks.get()), 2000);
  EXPECT_EQ(fscanf_s(blocks.get(), "%lld", &v), 1);  // overflows, stores the maximum
  EXPECT_EQ(v, LLONG_MAX);
  EXPECT_EQ(fscanf_s(blocks.get(), "%lld", &v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(std::fgetc(blocks.get()), 'x');
  EXPECT_EQ(fscanf_s(blocks.get(), "%lld", &v), -1);

  TempFile noMark("\xEF\xBBX 4");
  char three[4];
  EXPECT_EQ(fscanf_s(noMark.get(), "%3c", three, 3U), 1);
  EXPECT_EQ(std::string(three, 3), "\xEF\xBBX");

  std::wstring wtext = L"\xFEFF" L"42 w\u00e9";
  std::string bytes(reinterpret_cast<const char*>(wtext.data()), wtext.size() * sizeof(wchar_t));
  bytes.erase(2, 2);  // the mark is the two bytes FF FE
  TempFile wide(bytes);
  wchar_t ws[8];
  EXPECT_EQ(fwscanf_s(wide.get(), L"%d %ls", &n, ws, 8U), 2);
  EXPECT_EQ(n, 42);
  EXPECT_STREQ(ws, L"w\u00e9");
  EXPECT_EQ(fscanf_s(nullptr, "%d", &n), -1);
}

TEST(BoundsCheckedInput, LongWideFileAcrossBlocks) {
  // Without a byte-order mark the first two bytes are read apart, so the
  // later blocks of this one call end inside a character.
  std::wstring text(300, L'a');
  text += L" 42 tail";
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  TempFile file(bytes);
  std::vector<wchar_t> word(400);
  int n = 0;
  EXPECT_EQ(fwscanf_s(file.get(), L"%ls %d", word.data(), 400U, &n), 2);
  EXPECT_EQ(std::wstring(word.data()), std::wstring(300, L'a'));
  EXPECT_EQ(n, 42);
  EXPECT_EQ(std::ftell(file.get()), 303 * 4);
  wchar_t tail[8];
  EXPECT_EQ(fwscanf_s(file.get(), L"%ls", tail, 8U), 1);
  EXPECT_STREQ(tail, L"tail");
}

TEST(BoundsCheckedInput, UnseekableFileReadsAsStream) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "17 pipe x", 9), 9);
  close(fds[1]);
  FILE* in = fdopen(fds[0], "r");
  ASSERT_NE(in, nullptr);
  int n = 0;
  char word[8];
  EXPECT_EQ(fscanf_s(in, "%d %s", &n, word, 8U), 2);
  EXPECT_EQ(n, 17);
  EXPECT_STREQ(word, "pipe");
  EXPECT_EQ(std::fgetc(in), ' ');  // pushed back, not lost in a block buffer
  EXPECT_EQ(std::fgetc(in), 'x');
  std::fclose(in);
}

TEST(BoundsCheckedInput, StandardInput) {
  TempFile file("31 words;rest");
  ASSERT_NE(std::freopen(nullptr, "r", stdin), nullptr);
  ASSERT_EQ(dup2(fileno(file.get()), fileno(stdin)), 0);
  std::clearerr(stdin);
  int n = 0;
  char word[8];
  EXPECT_EQ(fscanf_s(stdin, "%d %[a-z]", &n, word, 8U), 2);  // handed to scanf_s
  EXPECT_EQ(n, 31);
  EXPECT_STREQ(word, "words");
  EXPECT_EQ(std::fgetc(stdin), ';');  // the stop character was pushed back
  EXPECT_EQ(scanf_s("%s", word, 8U), 1);
  EXPECT_STREQ(word, "rest");
  EXPECT_EQ(scanf_s("%s", word, 8U), -1);
}

// ---- Differential against the C library ------------------------------------
// All arguments are pointers or sizes, so both scanners get the same slot
// list: the library's without the sizes, ours with them.

constexpr int kSlots = 24;

#define MIVO_SLOTS(v)                                                                              \
  v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], \
      v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23]

struct Field {
  char conv;        // d i u x o f e g s c [ n
  std::string mod;  // hh h l ll
  int width;        // 0: none
  size_t size;      // destination bytes
};

class InputGenerator {
 public:
  explicit InputGenerator(uint32_t seed) : rng_(seed) {}

  // numbersOnly leaves out %s, %c and %[, whose default target differs
  // between the wide engines.
  void Make(std::string* format, std::string* input, std::vector<Field>* fields, bool numbersOnly = false) {
    numbersOnly_ = numbersOnly;
    format->clear();
    input->clear();
    fields->clear();
    int parts = 1 + Pick(5);
    for (int p = 0; p < parts; ++p) {
      switch (Pick(8)) {
        case 0:
          *format += " ";
          *input += std::string(static_cast<size_t>(Pick(3)), " \t\n"[Pick(3)]);
          break;
        case 1: {
          char lit = "-:,;abz"[Pick(7)];
          *format += lit;
          *input += lit;
          break;
        }
        default:
          AddField(format, input, fields);
          break;
      }
      if (!input->empty() && Pick(3) == 0) *input += ' ';
    }
    // Occasionally cut the input short so failures and end of input are
    // compared too (other damage could join fields into out-of-range text).
    if (!input->empty() && Pick(4) == 0) {
      input->resize(static_cast<size_t>(Pick(static_cast<int>(input->size()))));
    }
    if (input->empty()) *input = "1";
  }

 private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  void AddField(std::string* format, std::string* input, std::vector<Field>* fields) {
    static const char kConv[] = "diuxofegnsc[";
    int choices = numbersOnly_ ? 9 : static_cast<int>(sizeof kConv - 1);
    Field f{kConv[Pick(choices)], "", 0, 8};
    *format += '%';
    bool isInt = std::strchr("diuxo", f.conv) != nullptr;
    if (isInt) {
      static const char* const kMods[] = {"", "hh", "h", "l", "ll"};
      f.mod = kMods[Pick(5)];
      if (Pick(4) == 0) f.width = 1 + Pick(6);
    } else if (f.conv == 'f' || f.conv == 'e' || f.conv == 'g') {
      if (Pick(2)) f.mod = "l";
      if (Pick(4) == 0) f.width = 1 + Pick(8);
    } else if (f.conv == 'n') {
      if (Pick(2)) f.mod = "h";
    } else {
      f.width = 1 + Pick(6);
      f.size = static_cast<size_t>(f.width) + 1;
    }
    if (f.width != 0) *format += std::to_string(f.width);
    *format += f.mod;
    if (f.conv == '[') {
      *format += Pick(2) ? "[a-f0-3]" : "[^ ,]";
    } else {
      *format += f.conv;
    }
    fields->push_back(f);
    // A plausible input for the field.
    if (f.conv == 'n') return;
    // Fields that skip white space get a separator when the previous text
    // could run into them; otherwise a field could read its neighbour's
    // digits and leave the in-range set.
    if (!input->empty() && f.conv != 'c' && f.conv != '[' &&
        (Pick(2) || std::isalnum(static_cast<unsigned char>(input->back())) || input->back() == '.' ||
         input->back() == '-')) {
      *input += ' ';
    }
    size_t fieldStart = input->size();
    if (isInt) {
      int bits = f.mod == "hh" ? 7 : f.mod == "h" ? 15 : f.mod.empty() ? 31 : 63;
      uint64_t v = std::uniform_int_distribution<uint64_t>(0, (1ULL << bits) - 1)(rng_);
      v >>= Pick(bits);
      bool neg = (f.conv == 'd' || f.conv == 'i') && Pick(2);
      char text[64];
      if (f.conv == 'x') {
        // No "0x" here: a float field that lands on it would read a
        // hexadecimal float in the C library only.
        std::snprintf(text, sizeof text, Pick(2) ? "%" PRIx64 : "%" PRIX64, v);
      } else if (f.conv == 'o') {
        std::snprintf(text, sizeof text, "%" PRIo64, v);
      } else if (f.conv == 'i') {
        int form = Pick(2);
        std::snprintf(text, sizeof text, form == 0 ? "%" PRIu64 : "0%" PRIo64, v);
      } else {
        std::snprintf(text, sizeof text, "%" PRIu64, v);
      }
      if (neg) *input += '-';
      *input += text;
    } else if (f.conv == 'f' || f.conv == 'e' || f.conv == 'g') {
      char text[64];
      double v = std::uniform_real_distribution<double>(-1e6, 1e6)(rng_);
      std::snprintf(text, sizeof text, Pick(2) ? "%.*f" : "%.*e", Pick(8), v);
      *input += text;
    } else {
      int len = 1 + Pick(f.width + 1);
      for (int k = 0; k < len; ++k) *input += "abc019 ,"[Pick(8)];
      return;
    }
    // A width-limited number gets no more text than its width, ending in
    // a digit, so nothing of it is left for the next field.
    if (f.width != 0 && input->size() - fieldStart > static_cast<size_t>(f.width)) {
      input->resize(fieldStart + static_cast<size_t>(f.width));
      while (input->size() > fieldStart && !std::isdigit(static_cast<unsigned char>(input->back()))) {
        input->pop_back();
      }
    }
  }

  std::mt19937 rng_;
  bool numbersOnly_ = false;
};

TEST(BoundsCheckedInputDifferential, MatchesSscanf) {
  InputGenerator gen(0xC0FFEE);
  int checked = 0;
  for (int iter = 0; iter < 30000; ++iter) {
    std::string format;
    std::string input;
    std::vector<Field> fields;
    gen.Make(&format, &input, &fields);
    // Two identical sets of destinations, pre-filled with the same noise.
    std::vector<std::vector<unsigned char>> mine;
    std::vector<std::vector<unsigned char>> theirs;
    uint64_t mySlots[kSlots] = {};
    uint64_t libSlots[kSlots] = {};
    int ms = 0;
    int ls = 0;
    for (const Field& f : fields) {
      mine.emplace_back(f.size + 8, 0xA5);
      theirs.emplace_back(f.size + 8, 0xA5);
    }
    for (size_t k = 0; k < fields.size(); ++k) {
      mySlots[ms++] = reinterpret_cast<uintptr_t>(mine[k].data());
      libSlots[ls++] = reinterpret_cast<uintptr_t>(theirs[k].data());
      if (std::strchr("sc[", fields[k].conv) != nullptr) {
        mySlots[ms++] = fields[k].size;
      }
    }
    ASSERT_LE(ms, kSlots);
    int want = std::sscanf(input.c_str(), format.c_str(), MIVO_SLOTS(libSlots));
    int got = sscanf_s(input.c_str(), format.c_str(), MIVO_SLOTS(mySlots));
    // With nothing assigned at the end of input the result is -1 only
    // when no literal matched; the C library decides by conversions.
    bool endWithoutFields = (got == 0 || got == -1) && (want == 0 || want == -1);
    if (!endWithoutFields) ASSERT_EQ(got, want) << "input \"" << input << "\" format \"" << format << '"';
    for (size_t k = 0; k < fields.size(); ++k) {
      ASSERT_EQ(mine[k], theirs[k]) << "field " << k << " input \"" << input << "\" format \"" << format
                                    << '"';
    }
    ++checked;
  }
  EXPECT_EQ(checked, 30000);
}

TEST(BoundsCheckedInputDifferential, WideNumbersMatchSwscanf) {
  InputGenerator gen(0xFACE);
  for (int iter = 0; iter < 10000; ++iter) {
    std::string format;
    std::string input;
    std::vector<Field> fields;
    gen.Make(&format, &input, &fields, true);
    std::wstring wformat(format.begin(), format.end());
    std::wstring winput(input.begin(), input.end());
    std::vector<std::vector<unsigned char>> mine;
    std::vector<std::vector<unsigned char>> theirs;
    uint64_t mySlots[kSlots] = {};
    uint64_t libSlots[kSlots] = {};
    for (size_t k = 0; k < fields.size(); ++k) {
      mine.emplace_back(16, 0xA5);
      theirs.emplace_back(16, 0xA5);
      mySlots[k] = reinterpret_cast<uintptr_t>(mine[k].data());
      libSlots[k] = reinterpret_cast<uintptr_t>(theirs[k].data());
    }
    int want = std::swscanf(winput.c_str(), wformat.c_str(), MIVO_SLOTS(libSlots));
    int got = swscanf_s(winput.c_str(), wformat.c_str(), MIVO_SLOTS(mySlots));
    bool endWithoutFields = (got == 0 || got == -1) && (want == 0 || want == -1);
    if (!endWithoutFields) {
      ASSERT_EQ(got, want) << "input \"" << input << "\" format \"" << format << '"';
    }
    for (size_t k = 0; k < fields.size(); ++k) {
      ASSERT_EQ(mine[k], theirs[k]) << "field " << k << " input \"" << input << "\" format \"" << format
                                    << '"';
    }
  }
}

}  // namespace

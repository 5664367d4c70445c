// Memory and string functions: edge tables per family, and a randomised
// comparison of every function against a small reference model run over
// one shared arena so that overlap, nulls and odd sizes all come up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bounds_checked.h"

namespace {

// The text comes back as the return value and the number through the pointer. The null call shows
// that a caller who wants only the text may pass no pointer. Starting from 0 makes sure the
// compared number was really written.
TEST(BoundsCheckedVersion, ReportsNumberAndText) {
  unsigned short number = 0;
  EXPECT_STREQ(GetQwVarnelVersion(&number), "1.1.16");
  EXPECT_EQ(number, 0x0510);
  EXPECT_STREQ(GetQwVarnelVersion(nullptr), "1.1.16");
}

TEST(BoundsCheckedMemory, EdgeTable) {
  using Fn = errno_t (*)(void*, size_t, const void*, size_t);
  // Each variant runs the same sequence on one buffer, and later checks read what earlier calls
  // left behind, so the order of the calls matters.
  for (Fn copy : {memcpy_s, MivoMemcpySInline, memcpy_sOptAsm, memcpy_sOptTc}) {
    unsigned char buf[16];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(copy(buf, 8, buf, 4), EOK);  // dest == src: nothing changes
    EXPECT_EQ(buf[0], 'x');
    EXPECT_EQ(copy(buf, 8, "abc", 0), EOK);
    EXPECT_EQ(buf[0], 'x');
    // Nine bytes do not fit in 8, and the failure clears the whole stated size, not just the bytes
    // asked for: buf[0] to buf[7] become 0 while buf[8], just outside, keeps its 'x'.
    EXPECT_EQ(copy(buf, 8, "0123456789", 9), ERANGE_AND_CLEAR);
    EXPECT_EQ(std::count(buf, buf + 8, 0), 8);
    EXPECT_EQ(buf[8], 'x');
    std::memset(buf, 'x', sizeof buf);
    // The target bytes 2 to 5 and the source bytes 0 to 3 share bytes 2 and 3. The clear again
    // spans destMax, so bytes 2 to 9 end up 0.
    EXPECT_EQ(copy(buf + 2, 8, buf, 4), EOVERLAP_AND_CLEAR);
    EXPECT_EQ(std::count(buf + 2, buf + 10, 0), 8);
    EXPECT_EQ(copy(buf, 8, nullptr, 4), EINVAL_AND_CLEAR);
    // With no destination, or with a size of 0, there is nothing that could be cleared, so the
    // plain codes come back instead of the _AND_CLEAR ones.
    EXPECT_EQ(copy(nullptr, 8, "a", 1), EINVAL);
    EXPECT_EQ(copy(buf, 0, "a", 1), ERANGE);
    EXPECT_EQ(copy(buf, 8, "abcd", 4), EOK);
    EXPECT_EQ(std::memcmp(buf, "abcd", 4), 0);
  }
  // Only the trusting variant skips the size limit on its fast path.
  unsigned char big[4];
  // The stated size is far larger than the 4 real bytes, so a refusal here has to leave the
  // destination alone: clearing destMax bytes would run off the array. The successful call writes
  // just 2 bytes. A null source takes the same variant off its fast path, and the size check then
  // answers before the null check does.
  EXPECT_EQ(memcpy_s(big, 0x80000000UL, "ab", 2), ERANGE);
  EXPECT_EQ(memcpy_sOptAsm(big, 0x80000000UL, "ab", 2), ERANGE);
  EXPECT_EQ(memcpy_sOptTc(big, 0x80000000UL, "ab", 2), EOK);
  EXPECT_EQ(memcpy_sOptTc(big, 0x80000000UL, nullptr, 2), ERANGE);

  for (Fn move : {static_cast<Fn>(memmove_s), static_cast<Fn>(MivoMemmoveSInline)}) {
    unsigned char mv[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // The source bytes 0 to 3 overlap the target bytes 2 to 5. A plain front-to-back byte loop
    // would read bytes it had already overwritten and give "abababgh"; a correct move gives
    // "ababcdgh".
    EXPECT_EQ(move(mv + 2, 6, mv, 4), EOK);
    EXPECT_EQ(std::memcmp(mv, "ababcdgh", 8), 0);
    EXPECT_EQ(move(mv, 4, mv, 5), ERANGE_AND_CLEAR);
    EXPECT_EQ(std::count(mv, mv + 4, 0), 4);
    EXPECT_EQ(move(mv, 4, nullptr, 1), EINVAL_AND_CLEAR);
    EXPECT_EQ(move(nullptr, 4, mv, 1), EINVAL);
    // A size of 0 is ERANGE even when there is nothing to move and both pointers are equal. The
    // fill functions differ: they accept 0 of 0.
    EXPECT_EQ(move(mv, 0, mv, 0), ERANGE);
  }
}
// Ranges that touch are apart, one byte shared is an overlap, either way
// round: the in-line form's one-compare test against the exported
// function's.
TEST(BoundsCheckedMemory, OverlapBoundaries) {
  // Offsets are positions in a 16-byte buffer. The count is passed as destMax too, so a failing
  // call clears exactly count bytes from destOff.
  struct Case {
    size_t destOff;
    size_t srcOff;
    size_t count;
    errno_t expect;
  };
  // In {8, 0, 8} the target is bytes 8 to 15 and the source bytes 0 to 7, which only touch. In {7,
  // 0, 8} the target is bytes 7 to 14, so byte 7 belongs to both. Every row stays within the 16
  // bytes, since offset plus count is at most 16.
  const Case kCases[] = {
      {8, 0, 8, EOK},  {0, 8, 8, EOK},  {7, 0, 8, EOVERLAP_AND_CLEAR}, {0, 7, 8, EOVERLAP_AND_CLEAR},
      {1, 0, 1, EOK},  {0, 1, 1, EOK},  {0, 15, 1, EOK},               {1, 0, 15, EOVERLAP_AND_CLEAR},
      {0, 1, 15, EOVERLAP_AND_CLEAR},   {3, 3, 5, EOK},  // the same range: nothing to do
  };
  using Fn = errno_t (*)(void*, size_t, const void*, size_t);
  for (const Case& c : kCases) {
    for (Fn copy : {static_cast<Fn>(memcpy_s), static_cast<Fn>(MivoMemcpySInline)}) {
      unsigned char buf[16];
      for (size_t i = 0; i < sizeof buf; ++i) {
        buf[i] = static_cast<unsigned char>('a' + i);
      }
      unsigned char want[16];
      std::memcpy(want, buf, sizeof buf);
      // The expected picture is built in a separate array from the untouched buffer, so comparing
      // all 16 bytes also catches a write outside the target range.
      if (c.expect == EOK) {
        std::memmove(want + c.destOff, buf + c.srcOff, c.count);
      } else {
        std::memset(want + c.destOff, 0, c.count);
      }
      EXPECT_EQ(copy(buf + c.destOff, c.count, buf + c.srcOff, c.count), c.expect)
          << c.destOff << " " << c.srcOff << " " << c.count;
      EXPECT_EQ(std::memcmp(buf, want, sizeof buf), 0) << c.destOff << " " << c.srcOff << " " << c.count;
    }
  }
}


TEST(BoundsCheckedMemory, FillEdgeTable) {
  using Fn = errno_t (*)(void*, size_t, int, size_t);
  for (Fn fill : {memset_s, MivoMemsetSInline, memset_sOptAsm, memset_sOptTc}) {
    unsigned char buf[6] = {1, 1, 1, 1, 1, 1};
    // Only the low byte of the value counts, so 0x1A7 stores 0xA7. The count of 5 is over the
    // limit of 4: four bytes are filled and buf[4] keeps its 1.
    EXPECT_EQ(fill(buf, 4, 0x1A7, 5), ERANGE_AND_CLEAR);  // fills with the value, not zero
    EXPECT_EQ(std::count(buf, buf + 4, 0xA7), 4);
    EXPECT_EQ(buf[4], 1);
    // Filling 0 bytes of 0 succeeds, because a count within destMax is accepted before destMax
    // itself is judged. One byte of 0 fails that first test and is then refused for its size.
    EXPECT_EQ(fill(buf, 0, 'z', 0), EOK);
    EXPECT_EQ(fill(buf, 0, 'z', 1), ERANGE);
    EXPECT_EQ(fill(nullptr, 4, 'z', 1), EINVAL);
    // Three bytes are written, and the fourth still holds the 0xA7 from the oversized fill above.
    // That shows a successful fill stops at count and not at destMax.
    EXPECT_EQ(fill(buf, 6, 'q', 3), EOK);
    EXPECT_EQ(std::memcmp(buf, "qqq\xA7", 4), 0);
  }
}

TEST(BoundsCheckedMemory, WideEdgeTable) {
  wchar_t w[4] = {L'a', L'b', L'c', L'd'};
  // The wide copy judges the count before the null destination: 5 of 4 gives ERANGE, while 2 of 4
  // gets past that test and gives EINVAL. The byte copies report EINVAL for a null destination
  // whatever the count.
  EXPECT_EQ(wmemcpy_s(nullptr, 4, w, 5), ERANGE);
  EXPECT_EQ(wmemcpy_s(nullptr, 4, w, 2), EINVAL);
  // The limit is in elements. With a four-byte wchar_t, 0x20000000 elements are 0x80000000 bytes,
  // the first size the byte functions refuse.
  EXPECT_EQ(wmemcpy_s(w, 0x20000000UL, w, 1), ERANGE);
  wchar_t d[4] = {L'x', L'x', L'x', L'x'};
  EXPECT_EQ(wmemcpy_s(d, 4, w, 3), EOK);
  EXPECT_EQ(d[2], L'c');
  EXPECT_EQ(wmemcpy_s(d, 4, w, 5), ERANGE_AND_CLEAR);
  EXPECT_EQ(std::count(d, d + 4, 0), 4);
  // The move turns "abcd" into "aabc", so w[3] becomes 'c'. The copy after it has target elements
  // 1 and 2 and source elements 0 and 1; they share element 1, which a copy refuses and a move
  // allows.
  EXPECT_EQ(wmemmove_s(w + 1, 3, w, 3), EOK);
  EXPECT_EQ(w[3], L'c');
  EXPECT_EQ(wmemcpy_s(w + 1, 3, w, 2), EOVERLAP_AND_CLEAR);
}

// One row is one call. The function pointer has the four-argument shape of the counted functions,
// so a single loop can drive all of them; rows for the uncounted ones give 0 as a count that
// nobody reads.
struct StrCase {
  const char* name;
  errno_t (*fn)(char*, size_t, const char*, size_t);
  const char* initial;  // destination before the call
  size_t destMax;
  const char* src;
  size_t count;
  errno_t result;
  const char* after;  // destination string after the call
};

// These adapters drop the count, giving strcpy_s and strcat_s the signature the table needs.
errno_t Cpy(char* d, size_t m, const char* s, size_t) { return strcpy_s(d, m, s); }
errno_t Cat(char* d, size_t m, const char* s, size_t) { return strcat_s(d, m, s); }

TEST(BoundsCheckedString, EdgeTable) {
  // Room for the terminator decides most rows. "ncpy no room" takes 3 characters and needs 4
  // places but has 3, while "ncpy big count" passes because "abc" ends before destMax is reached,
  // whatever the count says. "cat exact total" needs 2 + 2 + 1 = 5 places and has 4. The
  // ncpy_error rows leave "zz" as it was on success, yet still empty the destination on failure.
  const StrCase cases[] = {
      {"cpy fits", Cpy, "zzzz", 4, "abc", 0, EOK, "abc"},
      {"cpy one short", Cpy, "zzzz", 3, "abc", 0, ERANGE_AND_CLEAR, ""},
      {"cpy null src", Cpy, "zzzz", 4, nullptr, 0, EINVAL_AND_CLEAR, ""},
      {"cpy size 0", Cpy, "zzzz", 0, "a", 0, ERANGE, "zzzz"},
      {"cpy long", Cpy, "zzzz", 50, "0123456789012345678901234567890123456789", 0, EOK,
       "0123456789012345678901234567890123456789"},
      {"ncpy cut", strncpy_s, "zzzzz", 5, "abcdef", 3, EOK, "abc"},
      {"ncpy no room", strncpy_s, "zzzz", 3, "abc", 3, ERANGE_AND_CLEAR, ""},
      {"ncpy big count", strncpy_s, "zzzz", 4, "abc", 10, EOK, "abc"},
      {"ncpy count 0", strncpy_s, "zzzz", 4, "abc", 0, EOK, ""},
      {"ncpy count over limit", strncpy_s, "zzzz", 4, "abc", 0x80000000UL, ERANGE_AND_CLEAR, ""},
      {"ncpy null src", strncpy_s, "zzzz", 4, nullptr, 1, EINVAL_AND_CLEAR, ""},
      {"cat fits", Cat, "ab", 5, "cd", 0, EOK, "abcd"},
      {"cat exact total", Cat, "ab", 4, "cd", 0, ERANGE_AND_CLEAR, ""},
      {"cat null src", Cat, "ab", 4, nullptr, 0, EINVAL_AND_CLEAR, ""},
      {"ncat part", strncat_s, "ab", 8, "cdefg", 2, EOK, "abcd"},
      {"ncat no fit", strncat_s, "ab", 4, "cdefg", 2, ERANGE_AND_CLEAR, ""},
      {"ncat count over limit", strncat_s, "ab", 8, "c", 0x80000000UL, ERANGE_AND_CLEAR, ""},
      {"ncpy_error fits", strncpy_error, "zz", 4, "abc", 5, EOK, "zz"},
      {"ncpy_error too long", strncpy_error, "zz", 3, "abc", 5, ERANGE_AND_CLEAR, ""},
  };
  for (const StrCase& c : cases) {
    // The 64 zeroed bytes cover the largest destMax in the table, 50, so each row states a size
    // that really exists.
    char buf[64] = {};
    std::strcpy(buf, c.initial);
    EXPECT_EQ(c.fn(buf, c.destMax, c.src, c.count), c.result) << c.name;
    EXPECT_STREQ(buf, c.after) << c.name;
  }
  // The loop above always passes a real buffer, so the null destination needs its own calls.
  EXPECT_EQ(strcpy_s(nullptr, 4, "a"), EINVAL);
  EXPECT_EQ(strcpy_error(nullptr, 4, "a"), EINVAL);
  char buf[8] = "abc";
  EXPECT_EQ(strcpy_error(buf, 8, "xyz"), EOK);  // classifies only
  EXPECT_STREQ(buf, "abc");
}

TEST(BoundsCheckedString, SameBufferAndUnterminated) {
  char s[8] = "abc";
  EXPECT_EQ(strcpy_s(s, 8, s), EOK);
  EXPECT_STREQ(s, "abc");
  // Copying a string onto itself does not skip the size check: "abc" needs 4 places, and with 3
  // the string is emptied.
  EXPECT_EQ(strcpy_s(s, 3, s), ERANGE_AND_CLEAR);
  EXPECT_EQ(s[0], '\0');
  char t[8] = "abcdef";
  EXPECT_EQ(strncpy_s(t, 8, t, 3), EOK);  // cut in place
  EXPECT_STREQ(t, "abc");
  char u[16] = "abcdefgh";
  // "abcdefgh" with its terminator takes 9 places and 10 are offered, so size is not the trouble.
  // The target u[2] to u[10] runs across the source u[0] to u[8].
  EXPECT_EQ(strcpy_s(u + 2, 10, u), EOVERLAP_AND_CLEAR);
  EXPECT_EQ(u[2], '\0');
  // No terminator lies within the 4 characters, so there is no end to append to, and the
  // destination counts as invalid. String functions clear by writing one terminator at the front,
  // which is why full[1] is still 'b'.
  char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(strcat_s(full, 4, "x"), EINVAL_AND_CLEAR);
  EXPECT_EQ(full[0], '\0');
  EXPECT_EQ(full[1], 'b');
  char cat[16] = "abc";
  // The source "bc" ends with the terminator at cat[3], the very place where the first appended
  // character would go. Appending would destroy the end of the string being read.
  EXPECT_EQ(strcat_s(cat, 16, cat + 1), EOVERLAP_AND_CLEAR);
}

TEST(BoundsCheckedString, WideEdgeTable) {
  wchar_t s[8] = L"abc";
  // The byte form strncpy_s would cut the string to 2 characters here, so the two widths differ in
  // this one case.
  EXPECT_EQ(wcsncpy_s(s, 8, s, 2), EOK);  // same buffer: left as it was
  EXPECT_STREQ(s, L"abc");
  wchar_t d[4];
  EXPECT_EQ(wcscpy_s(d, 4, L"abc"), EOK);
  EXPECT_STREQ(d, L"abc");
  EXPECT_EQ(wcscpy_s(d, 3, L"abc"), ERANGE_AND_CLEAR);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(wcscpy_s(d, 0x20000000UL, L"a"), ERANGE);
  EXPECT_EQ(wcsncpy_s(d, 4, L"abcdef", 3), EOK);
  EXPECT_STREQ(d, L"abc");
  // The count is over the limit but the destination is usable, so it is emptied. An oversized
  // destMax, as three calls earlier, gives ERANGE without the clear.
  EXPECT_EQ(wcsncpy_s(d, 4, L"a", 0x20000000UL), ERANGE_AND_CLEAR);
  wchar_t c[6] = L"ab";
  EXPECT_EQ(wcscat_s(c, 6, L"cd"), EOK);
  EXPECT_STREQ(c, L"abcd");
  // "abcd" and "ef" need 6 + 1 places and there are 6. The wcsncat_s call below is the exact fit:
  // 2 + 3 characters and the terminator fill all 6.
  EXPECT_EQ(wcscat_s(c, 6, L"ef"), ERANGE_AND_CLEAR);
  EXPECT_EQ(c[0], 0);
  wchar_t n[6] = L"ab";
  EXPECT_EQ(wcsncat_s(n, 6, L"cdef", 3), EOK);
  EXPECT_STREQ(n, L"abcde");
  wchar_t ov[8] = L"abcdef";
  EXPECT_EQ(wcscpy_s(ov + 1, 7, ov), EOVERLAP_AND_CLEAR);
}

TEST(BoundsCheckedTokens, SplitsAndStaysDone) {
  // Leading and doubled delimiters produce no empty tokens, so only "a" and "b" come out. The
  // first call passes the text; later ones pass null and go on from the position kept in ctx.
  char text[] = ",,a,,b";
  char* ctx = nullptr;
  char* t1 = strtok_s(text, ",", &ctx);
  ASSERT_NE(t1, nullptr);
  EXPECT_STREQ(t1, "a");
  char* t2 = strtok_s(nullptr, ",", &ctx);
  ASSERT_NE(t2, nullptr);
  EXPECT_STREQ(t2, "b");
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);
  // Asking again after the end must still give null, so the context has to remember that the text
  // is used up.
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);

  char whole[] = "a b";
  ctx = nullptr;
  // With an empty delimiter set nothing splits, and the whole text is one token. A null set is
  // different: it is refused and the context stays as it was.
  EXPECT_STREQ(strtok_s(whole, "", &ctx), "a b");
  char* kept = whole;
  EXPECT_EQ(strtok_s(whole, nullptr, &kept), nullptr);
  EXPECT_EQ(kept, whole);  // context untouched
  // With neither a text nor a saved position there is nothing to go on from, and the answer is
  // null.
  ctx = nullptr;
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);

  wchar_t wide[] = L"  x y";
  wchar_t* wctx = nullptr;
  EXPECT_STREQ(wcstok_s(wide, L" ", &wctx), L"x");
  EXPECT_STREQ(wcstok_s(nullptr, L" ", &wctx), L"y");
  EXPECT_EQ(wcstok_s(nullptr, L" ", &wctx), nullptr);
}

TEST(BoundsCheckedGets, StripsLineEndsAndRejectsBadBuffers) {
  char path[] = "/tmp/gets_s_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The 13 bytes are a line of 8 characters with "\r\n", an empty line with "\r\n", and one 'x'
  // with no line end at all.
  ASSERT_EQ(write(fd, "line one\r\n\r\nx", 13), 13);
  close(fd);
  // gets_s reads the process-wide stdin, so the stream itself has to be pointed at the file.
  ASSERT_NE(std::freopen(path, "r", stdin), nullptr);
  char buf[32];
  // The two refused calls come first on purpose: the next read still returns "line one", which
  // shows that they consumed no input.
  EXPECT_EQ(gets_s(nullptr, 4), nullptr);
  EXPECT_EQ(gets_s(buf, 0), nullptr);
  ASSERT_EQ(gets_s(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "line one");
  // An empty line returns the buffer holding an empty string. Null is kept for end of file and bad
  // arguments, so a caller can tell the two apart.
  ASSERT_EQ(gets_s(buf, sizeof buf), buf);
  EXPECT_STREQ(buf, "");
  ASSERT_EQ(gets_s(buf, 2), buf);  // at most size - 1 characters
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(gets_s(buf, sizeof buf), nullptr);  // end of file
  unlink(path);
}

// ---- Reference model ------------------------------------------------------
// The model restates each function's contract in terms of the arena
// positions, independently of how the library orders its pointer tests.

constexpr size_t kArena = 64;
// The first size above the byte limit of 0x7FFFFFFF. Random() uses it as a marker for "huge", and
// the tests replace it wherever a real call could not survive it.
constexpr size_t kBig = 0x80000000UL;

// Offsets are positions in the arena. A null flag wins over its offset: the call then gets a null
// pointer and the offset is ignored.
struct Call {
  bool destNull, srcNull;
  size_t destOff, srcOff, destMax, count;
};

// Both ranges are half-open, so touching ones do not intersect: for 8..16 and 0..8 the first test
// is 8 < 8. An empty range inside another would still count as intersecting, so callers must rule
// out a length of 0 first.
bool Intersects(size_t a, size_t alen, size_t b, size_t blen) {
  return a < b + blen && b < a + alen;
}

// Counts characters up to a terminator, the bound or the arena end. A result equal to bound means
// that no terminator was seen within it; callers use that to recognise an unterminated string.
size_t ModelLen(const std::vector<char>& a, size_t at, size_t bound) {
  size_t n = 0;
  while (n < bound && at + n < a.size() && a[at + n] != 0) {
    ++n;
  }
  return n;
}

// The fixed seed makes every run repeat the same cases, and each test gets a fresh fixture and so
// starts the sequence anew. Adding or removing a Pick() shifts all the draws after it.
class RandomModel : public ::testing::Test {
 protected:
  std::mt19937 rng{20240607};
  // Returns 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest size_t.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

  // Arena with short strings and terminators scattered through it.
  std::vector<char> Arena() {
    std::vector<char> a(kArena);
    for (char& c : a) {
      c = Pick(5) == 0 ? '\0' : static_cast<char>('a' + Pick(26));
    }
    // The forced last terminator guarantees that a string starting anywhere in the arena ends
    // inside it.
    a[kArena - 1] = '\0';
    return a;
  }

  // Keeps each drawn range inside the arena unless it is marked kBig. With destOff 10 the limit is
  // 54: destMax is 0 to 54, so even a full clear stays inside, and count is 0 to 57, so it
  // sometimes exceeds destMax. With srcOff 20 the count is then trimmed to 44, the bytes left to
  // read.
  Call Random(size_t maxWithin) {
    Call c{};
    c.destNull = Pick(16) == 0;
    c.srcNull = Pick(16) == 0;
    c.destOff = Pick(kArena / 2);
    c.srcOff = Pick(kArena / 2);
    size_t limit = maxWithin - c.destOff;
    c.destMax = Pick(24) == 0 ? kBig : Pick(limit + 1);
    c.count = Pick(24) == 0 ? kBig : Pick(limit + 4);
    if (c.count > kArena - c.srcOff && c.count != kBig) {
      c.count = kArena - c.srcOff;
    }
    return c;
  }
};

TEST_F(RandomModel, MemoryFunctions) {
  using Fn = errno_t (*)(void*, size_t, const void*, size_t);
  // The exported functions, then the in-line forms of memcpy_s and memmove_s.
  const Fn copies[] = {memcpy_s, memcpy_sOptAsm, memcpy_sOptTc, memmove_s, MivoMemcpySInline, MivoMemmoveSInline};
  for (int iter = 0; iter < 30000; ++iter) {
    std::vector<char> arena = Arena();
    Call c = Random(kArena);
    int which = static_cast<int>(Pick(6));
    bool move = which == 3 || which == 5;
    bool trusting = which == 2;  // vouches for destMax on its fast path
    // A huge count becomes just one more than destMax, the tightest case that must fail. This has
    // to come before the next step, which cuts the count down again if destMax is huge too.
    if (c.count == kBig) {
      c.count = c.destMax + 1;
    }
    if (c.destMax == kBig) {
      // The trusting variant really copies under a huge destMax, so the count must fit the arena
      // at both ends.
      c.count = std::min({c.count, kArena - c.destOff, kArena - c.srcOff});
    }
    std::vector<char> want = arena;
    bool overlap = c.count > 0 && c.destOff != c.srcOff && Intersects(c.destOff, c.count, c.srcOff, c.count);
    bool fast = c.count > 0 && c.count <= c.destMax && !c.destNull && !c.srcNull && !overlap &&
                c.destOff != c.srcOff;
    errno_t expect;
    if (trusting && fast) {
      std::copy(arena.begin() + c.srcOff, arena.begin() + c.srcOff + c.count, want.begin() + c.destOff);
      expect = EOK;
    } else if (c.destMax == 0 || c.destMax > 0x7FFFFFFF) {
      expect = ERANGE;
    } else if (c.destNull) {
      expect = EINVAL;
    } else if (c.srcNull || c.count > c.destMax || (!move && overlap)) {
      // When several things are wrong at once, the null source is reported first, then the count,
      // then the overlap. In all three cases the whole destMax range is zeroed.
      std::fill(want.begin() + c.destOff, want.begin() + c.destOff + c.destMax, 0);
      expect = c.srcNull ? EINVAL_AND_CLEAR : c.count > c.destMax ? ERANGE_AND_CLEAR : EOVERLAP_AND_CLEAR;
    } else {
      std::vector<char> src(arena.begin() + c.srcOff, arena.begin() + c.srcOff + c.count);
      std::copy(src.begin(), src.end(), want.begin() + c.destOff);
      expect = EOK;
    }
    void* d = c.destNull ? nullptr : arena.data() + c.destOff;
    const void* s = c.srcNull ? nullptr : arena.data() + c.srcOff;
    ASSERT_EQ(copies[which](d, c.destMax, s, c.count), expect)
        << iter << " fn " << which << " dest+" << c.destOff << " max " << c.destMax << " src+" << c.srcOff
        << " n " << c.count;
    // Comparing the whole arena, not just the target, catches stray writes on either side of it.
    ASSERT_EQ(arena, want) << iter;
  }
}

TEST_F(RandomModel, FillFunctions) {
  using Fn = errno_t (*)(void*, size_t, int, size_t);
  const Fn fills[] = {memset_s, memset_sOptAsm, memset_sOptTc, MivoMemsetSInline};
  for (int iter = 0; iter < 25000; ++iter) {
    std::vector<char> arena = Arena();
    Call c = Random(kArena);
    if (c.count == kBig) {
      c.count = c.destMax + 1 + Pick(3);
    }
    // Values run from -256 to 511, so many do not fit a byte and the cut to the low byte is really
    // exercised.
    int value = static_cast<int>(Pick(0x300)) - 0x100;  // only the low byte is stored
    int which = static_cast<int>(Pick(4));
    if (c.destMax == kBig) {
      c.count = std::min(c.count, kArena - c.destOff);
    }
    std::vector<char> want = arena;
    errno_t expect;
    bool trusted = which == 2 || c.destMax <= 0x7FFFFFFF;  // the last variant vouches for destMax
    // This test stands before the one on destMax 0, so 0 bytes of 0 are EOK here, unlike in the
    // copy model.
    if (trusted && !c.destNull && c.count <= c.destMax) {
      std::fill(want.begin() + c.destOff, want.begin() + c.destOff + c.count, static_cast<char>(value));
      expect = EOK;
    } else if (c.destMax == 0 || c.destMax > 0x7FFFFFFF) {
      expect = ERANGE;
    } else if (c.destNull) {
      expect = EINVAL;
    } else {
      std::fill(want.begin() + c.destOff, want.begin() + c.destOff + c.destMax, static_cast<char>(value));
      expect = ERANGE_AND_CLEAR;
    }
    void* d = c.destNull ? nullptr : arena.data() + c.destOff;
    ASSERT_EQ(fills[which](d, c.destMax, value, c.count), expect)
        << iter << " max " << c.destMax << " n " << c.count << " null " << c.destNull;
    ASSERT_EQ(arena, want) << iter;
  }
}

TEST_F(RandomModel, WideMemoryFunctions) {
  for (int iter = 0; iter < 20000; ++iter) {
    std::vector<wchar_t> arena(kArena);
    for (wchar_t& w : arena) w = static_cast<wchar_t>(Pick(0x10000));
    Call c = Random(kArena);
    if (c.destMax == kBig) c.destMax = 0x20000000UL;  // just above the element limit
    // No wide function vouches for destMax, so these counts need no trimming to the arena: an
    // oversized call must be refused before it touches memory.
    if (c.count == kBig) c.count = c.destMax + 1;
    bool move = Pick(2) == 0;
    std::vector<wchar_t> want = arena;
    errno_t expect;
    bool overlap = !move && c.count > 0 && c.destOff != c.srcOff &&
                   Intersects(c.destOff, c.count, c.srcOff, c.count);
    if (c.destMax == 0 || c.destMax > 0x1FFFFFFF) {
      expect = ERANGE;
    } else if (c.count > c.destMax) {
      expect = c.destNull ? ERANGE : ERANGE_AND_CLEAR;
      if (!c.destNull) std::fill(want.begin() + c.destOff, want.begin() + c.destOff + c.destMax, 0);
    } else if (c.destNull) {
      expect = EINVAL;
    } else if (c.srcNull || overlap) {
      std::fill(want.begin() + c.destOff, want.begin() + c.destOff + c.destMax, 0);
      expect = c.srcNull ? EINVAL_AND_CLEAR : EOVERLAP_AND_CLEAR;
    } else {
      std::vector<wchar_t> src(arena.begin() + c.srcOff, arena.begin() + c.srcOff + c.count);
      std::copy(src.begin(), src.end(), want.begin() + c.destOff);
      expect = EOK;
    }
    wchar_t* d = c.destNull ? nullptr : arena.data() + c.destOff;
    const wchar_t* s = c.srcNull ? nullptr : arena.data() + c.srcOff;
    errno_t got = move ? wmemmove_s(d, c.destMax, s, c.count) : wmemcpy_s(d, c.destMax, s, c.count);
    ASSERT_EQ(got, expect) << iter << " dest+" << c.destOff << " max " << c.destMax << " src+" << c.srcOff
                           << " n " << c.count << " move " << move;
    ASSERT_EQ(arena, want) << iter;
  }
}

TEST_F(RandomModel, StringFunctions) {
  enum Kind { kCpy, kNcpy, kCat, kNcat };
  for (int iter = 0; iter < 40000; ++iter) {
    std::vector<char> arena = Arena();
    Call c = Random(kArena);
    if (c.destMax == kBig && !c.destNull) {
      c.destMax = 0;  // a huge destMax would let the scan run off the arena
    }
    Kind kind = static_cast<Kind>(Pick(4));
    std::vector<char> want = arena;
    size_t d = c.destOff;
    size_t s = c.srcOff;
    errno_t expect = EOK;
    // A failing string call changes a single character, the first. The rest of the destination
    // must stay as it was, and the final arena comparison checks that.
    auto clear = [&](errno_t r) {
      want[d] = 0;
      expect = r;
    };
    bool counted = kind == kNcpy || kind == kNcat;
    if (c.destMax == 0 || c.destMax > 0x7FFFFFFF) {
      expect = ERANGE;
    } else if (c.destNull) {
      expect = EINVAL;
    } else if (c.srcNull) {
      clear(EINVAL_AND_CLEAR);
    } else if (counted && c.count > 0x7FFFFFFF) {
      clear(ERANGE_AND_CLEAR);
    } else if (kind == kCpy || kind == kNcpy) {
      size_t bound = kind == kNcpy ? std::min(c.count, c.destMax) : c.destMax;
      size_t len = ModelLen(arena, s, bound);
      // A count below destMax leaves room for the terminator whatever the source holds. Otherwise
      // the string itself must end in time: with destMax 4 and count 10, "abc" has length 3 and
      // fits, while "abcd" reaches the bound of 4 and does not.
      bool fits = kind == kNcpy ? (c.count < c.destMax || len < c.destMax) : len < c.destMax;
      size_t total = len + 1;  // characters written, terminator included
      // A count of 0 succeeds and still empties the destination, even when both strings are the
      // same buffer.
      if (kind == kNcpy && c.count == 0) {
        clear(EOK);
      } else if (!fits) {
        clear(ERANGE_AND_CLEAR);
      } else if (d == s) {
        if (kind == kNcpy) {
          want[d + len] = 0;
        }
      } else if (Intersects(d, total, s, total)) {
        clear(EOVERLAP_AND_CLEAR);
      } else {
        std::copy(arena.begin() + s, arena.begin() + s + len, want.begin() + d);
        want[d + len] = 0;
      }
    } else {
      size_t destLen = ModelLen(arena, d, c.destMax);
      // strcat_s looks at the source only as far as the room left behind the old text; strncat_s
      // looks as far as its count.
      size_t srcLen = ModelLen(arena, s, kind == kNcat ? c.count : c.destMax - destLen);
      // The appended text plus the old one, as one span, must not touch the
      // source string (terminator position included).
      bool overlap = (d < s && d + destLen + srcLen >= s) || (s < d && s + srcLen >= d);
      if (overlap) {
        // destLen equal to destMax means an unterminated destination. That is reported as invalid
        // if the source starts at or behind the scanned part, and as an overlap otherwise.
        clear(destLen == c.destMax && s >= d + destLen ? EINVAL_AND_CLEAR : EOVERLAP_AND_CLEAR);
      } else if (d == s || destLen + srcLen >= c.destMax) {
        clear(destLen == c.destMax ? EINVAL_AND_CLEAR : ERANGE_AND_CLEAR);
      } else {
        std::copy(arena.begin() + s, arena.begin() + s + srcLen, want.begin() + d + destLen);
        want[d + destLen + srcLen] = 0;
      }
    }
    char* dp = c.destNull ? nullptr : arena.data() + d;
    const char* sp = c.srcNull ? nullptr : arena.data() + s;
    errno_t got = kind == kCpy    ? strcpy_s(dp, c.destMax, sp)
                  : kind == kNcpy ? strncpy_s(dp, c.destMax, sp, c.count)
                  : kind == kCat  ? strcat_s(dp, c.destMax, sp)
                                  : strncat_s(dp, c.destMax, sp, c.count);
    ASSERT_EQ(got, expect) << iter << " kind " << kind << " dest+" << d << " max " << c.destMax
                           << " src+" << s << " n " << c.count;
    ASSERT_EQ(arena, want) << iter << " kind " << kind;
  }
}

TEST_F(RandomModel, WideStringsMatchByteForms) {
  // The wide functions follow the byte ones step for step (except the
  // same-buffer wcsncpy_s case): run both on mirrored arenas.
  for (int iter = 0; iter < 20000; ++iter) {
    std::vector<char> arena = Arena();
    std::vector<wchar_t> wide(arena.begin(), arena.end());
    Call c = Random(kArena);
    if (c.destMax == kBig) {
      c.destMax = 0;
    }
    if (c.count == kBig) {
      c.count = 0x20000000UL;  // over the wide limit, within the byte one
    }
    int kind = static_cast<int>(Pick(4));
    char* dp = c.destNull ? nullptr : arena.data() + c.destOff;
    const char* sp = c.srcNull ? nullptr : arena.data() + c.srcOff;
    wchar_t* wdp = c.destNull ? nullptr : wide.data() + c.destOff;
    const wchar_t* wsp = c.srcNull ? nullptr : wide.data() + c.srcOff;
    // Left out because the two widths differ on purpose here. The skip comes after all the draws
    // of this round, so later rounds are not shifted.
    if (kind == 1 && c.destOff == c.srcOff) {
      continue;
    }
    // Each width gets a count just over its own limit, so both take the same refusal path.
    size_t byteCount = c.count == 0x20000000UL ? 0x80000000UL : c.count;
    errno_t byteResult = kind == 0   ? strcpy_s(dp, c.destMax, sp)
                         : kind == 1 ? strncpy_s(dp, c.destMax, sp, byteCount)
                         : kind == 2 ? strcat_s(dp, c.destMax, sp)
                                     : strncat_s(dp, c.destMax, sp, byteCount);
    errno_t wideResult = kind == 0   ? wcscpy_s(wdp, c.destMax, wsp)
                         : kind == 1 ? wcsncpy_s(wdp, c.destMax, wsp, c.count)
                         : kind == 2 ? wcscat_s(wdp, c.destMax, wsp)
                                     : wcsncat_s(wdp, c.destMax, wsp, c.count);
    ASSERT_EQ(wideResult, byteResult) << iter << " kind " << kind;
    // Widening the byte arena must give the wide one exactly, so the untouched parts are compared
    // as well.
    ASSERT_EQ(std::vector<wchar_t>(arena.begin(), arena.end()), wide) << iter;
  }
}

TEST_F(RandomModel, TokenizerMatchesSplit) {
  for (int iter = 0; iter < 5000; ++iter) {
    std::string text;
    size_t n = Pick(20);
    for (size_t i = 0; i < n; ++i) {
      text += "ab,; "[Pick(5)];
    }
    // Takes the first 0 to 3 characters of the set. With none, any non-empty text is one token;
    // with fewer than three, the space is ordinary text.
    std::string delims = std::string(",; ").substr(0, Pick(4));
    std::vector<std::string> want;
    std::string cur;
    for (char ch : text) {
      if (delims.find(ch) != std::string::npos) {
        if (!cur.empty()) want.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    if (!cur.empty()) want.push_back(cur);
    // The tokenizer writes terminators into its input, so it works on its own copy and leaves text
    // intact for the failure message.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* ctx = nullptr;
    std::vector<std::string> got;
    for (char* t = strtok_s(buf.data(), delims.c_str(), &ctx); t != nullptr;
         t = strtok_s(nullptr, delims.c_str(), &ctx)) {
      got.emplace_back(t);
    }
    ASSERT_EQ(got, want) << '"' << text << "\" by \"" << delims << '"';
    ASSERT_EQ(strtok_s(nullptr, delims.c_str(), &ctx), nullptr);
  }
}

}  // namespace

// PixelBufferSize against a 64-bit reference of the same 32-bit rules.
#include <cstdio>
#include <cstdlib>

#include "codec_common.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput input{data, size};
  // Values 1 to 5 have a size rule below; 0, 6 and 7 leave bytes at 0 and so expect 0.
  int32_t pixel = static_cast<int32_t>(input.Byte() % 8);
  auto u32 = [&input] {
    return static_cast<uint32_t>(input.Int64());
  };
  uint32_t width = u32();
  uint32_t height = u32();
  uint32_t alignment = u32();
  // Each product is cut to 32 bits at once: 65536 x 65536 gives 0.
  uint64_t area = (static_cast<uint64_t>(width) * height) & 0xFFFFFFFFULL;
  uint64_t bytes = 0;
  if (pixel >= 1 && pixel <= 4) {
    bytes = ((area * 3) & 0xFFFFFFFFULL) / 2;
  } else if (pixel == 5) {
    bytes = (area * 4) & 0xFFFFFFFFULL;
  }
  uint64_t expected = 0;
  if (width != 0 && height != 0 && alignment != 0 && bytes != 0) {
    // Adds alignment - 1, then masks with the 32-bit negative of alignment: 5 x 5 at 4 bytes is
    // 100, and with 16 it becomes 115 & 0xFFFFFFF0 = 112.
    expected = ((bytes + alignment - 1) & 0xFFFFFFFFULL) & ((0x100000000ULL - alignment) & 0xFFFFFFFFULL);
  }
  uint32_t got = MIVO::Media::PixelBufferSize(static_cast<MIVO::Media::VideoPixelFormat>(pixel), width, height,
                                              alignment);
  if (got != expected) {
    fprintf(stderr, "PixelBufferSize(%d, %u, %u, %u) = %u, reference %llu\n", pixel, width, height, alignment, got,
            static_cast<unsigned long long>(expected));
    abort();
  }
  return 0;
}

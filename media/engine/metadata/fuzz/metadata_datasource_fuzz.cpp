// Arbitrary bytes as an application data source (usage 0): SetSource,
// ResolveMetadata and FetchArtPicture answer with a code, texts or no
// picture, within their waits. A request that outlives its bound aborts.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "avmetadatahelper_engine_gst_impl.h"
#include "fuzz_input.h"
#include "media_errors.h"

namespace {
using namespace MIVO::Media;

class BytesSource : public IMediaDataSource {
 public:
  explicit BytesSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  int32_t GetSize(int64_t& size) override
  {
    size = static_cast<int64_t>(bytes_.size());
    return 0;
  }
  int32_t ReadAt(const std::shared_ptr<AVSharedMemory>& mem, uint32_t length, int64_t pos) override
  {
    if (mem == nullptr || pos < 0 || static_cast<size_t>(pos) >= bytes_.size()) {
      return -1;
    }
    size_t n = std::min<size_t>({length, bytes_.size() - static_cast<size_t>(pos), static_cast<size_t>(mem->GetSize())});
    std::memcpy(mem->GetBase(), bytes_.data() + pos, n);
    return static_cast<int32_t>(n);
  }

 private:
  std::vector<uint8_t> bytes_;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  auto start = std::chrono::steady_clock::now();
  {
    AVMetadataHelperEngineGstImpl engine;
    int32_t ret = engine.SetSource(std::make_shared<BytesSource>(std::vector<uint8_t>(data, data + size)));
    auto meta = engine.ResolveMetadata();
    if (ret == MSERR_OK && meta.size() != 18) {
      std::abort();
    }
    auto picture = engine.FetchArtPicture();
    if (picture != nullptr && (picture->GetSize() <= 0 || picture->GetSize() > 1048576)) {
      std::abort();
    }
  }
  // SetSource waits 2 s for the type and its reset 2 s for the keys;
  // resolving waits 2 s more: anything far beyond is a hang.
  if (std::chrono::steady_clock::now() - start > std::chrono::seconds(9)) {
    std::abort();
  }
  return 0;
}

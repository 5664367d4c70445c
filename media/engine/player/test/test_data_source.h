// Application data sources for the feeder tests: file-backed (known size,
// or -1 as a live stream) and scripted (zero reads, short or oversized reads,
// a negative read at an offset, delays).
#ifndef MIVO_MEDIA_ENGINE_PLAYER_TEST_TEST_DATA_SOURCE_H
#define MIVO_MEDIA_ENGINE_PLAYER_TEST_TEST_DATA_SOURCE_H

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media_data_source.h"

namespace MIVO {
namespace Media {
namespace testing {

class ScriptedSource : public IMediaDataSource {
 public:
  // What one read does instead of reading: return a value (>= 0 replaces the
  // byte count after the copy of that many bytes, < 0 as is), or nothing to
  // read normally.
  using Script = std::function<int64_t(uint32_t length, int64_t pos)>;
  static constexpr int64_t kReadNormally = INT64_MIN;

  explicit ScriptedSource(std::vector<uint8_t> bytes, bool live = false) : bytes_(std::move(bytes)), live_(live) {}
  static std::vector<uint8_t> Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void SetScript(Script script) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(script);
  }
  void SetSizeResult(int32_t result, int64_t size) {
    sizeResult_ = result;
    sizeOverride_ = size;
  }

  int32_t GetSize(int64_t& size) override {
    size = sizeOverride_ != 0 ? sizeOverride_ : (live_ ? -1 : static_cast<int64_t>(bytes_.size()));
    return sizeResult_;
  }
  int32_t ReadAt(const std::shared_ptr<AVSharedMemory>& mem, uint32_t length, int64_t pos) override {
    Script script;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      script = script_;
      positions_.push_back(pos);
    }
    int64_t start = live_ ? liveCursor_ : pos;
    int64_t scripted = script ? script(length, start) : kReadNormally;
    if (scripted != kReadNormally && scripted <= 0) {
      return static_cast<int32_t>(scripted);
    }
    if (start < 0 || start >= static_cast<int64_t>(bytes_.size())) {
      return -1;
    }
    uint32_t n = static_cast<uint32_t>(std::min<int64_t>(length, static_cast<int64_t>(bytes_.size()) - start));
    if (scripted != kReadNormally) {
      n = static_cast<uint32_t>(std::min<int64_t>(n, scripted));
    }
    std::memcpy(mem->GetBase(), bytes_.data() + start, n);
    if (live_) liveCursor_ += n;
    reads_++;
    return scripted != kReadNormally && scripted > n ? static_cast<int32_t>(scripted) : static_cast<int32_t>(n);
  }
  std::vector<int64_t> Positions() {
    std::lock_guard<std::mutex> lock(mutex_);
    return positions_;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  int Reads() const { return reads_; }

 private:
  std::vector<uint8_t> bytes_;
  bool live_;
  int64_t liveCursor_ = 0;
  std::mutex mutex_;
  Script script_;
  std::vector<int64_t> positions_;
  int32_t sizeResult_ = 0;
  int64_t sizeOverride_ = 0;
  std::atomic<int> reads_{0};
};

}  // namespace testing
}  // namespace Media
}  // namespace MIVO

#endif

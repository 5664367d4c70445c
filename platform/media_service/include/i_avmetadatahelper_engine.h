// The metadata and thumbnail engine as the media service drives it.
#ifndef MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H
#define MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "avsharedmemory.h"
#include "media_data_source.h"

namespace MIVO {
namespace Media {

// Defined by the metadata engine's frame converter.
struct OutputConfiguration;

class IAVMetadataHelperEngine {
 public:
  virtual ~IAVMetadataHelperEngine() = default;
  // usage 0: metadata only; 1: metadata and frames.
  virtual int32_t SetSource(const std::string& uri, int32_t usage) = 0;
  virtual int32_t SetSource(const std::shared_ptr<IMediaDataSource>& dataSrc) = 0;
  // "" when the key is unknown or the source gave no value.
  virtual std::string ResolveMetadata(int32_t key) = 0;
  virtual std::unordered_map<int32_t, std::string> ResolveMetadata() = 0;
  // Null when there is none.
  virtual std::shared_ptr<AVSharedMemory> FetchArtPicture() = 0;
  // timeUs in microseconds; null on failure.
  virtual std::shared_ptr<AVSharedMemory> FetchFrameAtTime(int64_t timeUs, int32_t option,
                                                           const OutputConfiguration& param) = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_AVMETADATAHELPER_ENGINE_H

// The process's codec capability table: hardware records first (registered
// by the hardware codec plug-in), then the records of the capability file.
#ifndef MIVO_MEDIA_AVCODEC_ABILITY_SINGLETON_H
#define MIVO_MEDIA_AVCODEC_ABILITY_SINGLETON_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "avcodec_info.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) AVCodecAbilitySingleton {
public:
    // The one registry of the process. Every call first tries ParseCodecXml,
    // so while the capability file cannot be read each call retries (and
    // logs "ParseCodecXml failed"); once read, it is never read again.
    static AVCodecAbilitySingleton& GetInstance();

    virtual ~AVCodecAbilitySingleton();
    AVCodecAbilitySingleton(const AVCodecAbilitySingleton&) = delete;
    AVCodecAbilitySingleton& operator=(const AVCodecAbilitySingleton&) = delete;

    // Reads the capability file once; true when it has been read, now or
    // earlier. Holds the lock for the whole read.
    bool ParseCodecXml();

    // Inserts copies directly after the current hardware records. Always true.
    bool RegisterCapability(const std::vector<CapabilityData>& capabilities);

    // Inserts copies at the front and makes them the hardware records: the
    // hardware count becomes their number (it replaces, never adds). Always true.
    bool RegisterZoqaCapability(const std::vector<CapabilityData>& capabilities);

    // A copy of the whole table, in table order.
    std::vector<CapabilityData> GetCapabilityDataArray();

private:
    AVCodecAbilitySingleton();

    bool isParsed_ = false;
    int32_t zoqaCount_ = 0;
    std::vector<CapabilityData> capabilityDataArray_;
    std::mutex mutex_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODEC_ABILITY_SINGLETON_H

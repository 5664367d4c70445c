// The media service's question "which codec handles this format".
#ifndef MIVO_MEDIA_I_AVCODECLIST_ENGINE_H
#define MIVO_MEDIA_I_AVCODECLIST_ENGINE_H

#include <string>
#include <vector>

#include "avcodec_info.h"
#include "format.h"

namespace MIVO {
namespace Media {

class IAVCodecListEngine {
public:
    virtual ~IAVCodecListEngine() = default;
    // The codecName of the first fitting codec of the kind, or "".
    virtual std::string FindVideoDecoder(const Format& format) = 0;
    virtual std::string FindVideoEncoder(const Format& format) = 0;
    virtual std::string FindAudioDecoder(const Format& format) = 0;
    virtual std::string FindAudioEncoder(const Format& format) = 0;
    // A copy of the capability table.
    virtual std::vector<CapabilityData> GetCodecCapabilityInfos() = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_I_AVCODECLIST_ENGINE_H

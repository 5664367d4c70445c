// Codec list engine over the capability registry. Keeps no state between
// calls: every query reads a fresh copy of the table.
#ifndef MIVO_MEDIA_AVCODECLIST_ENGINE_GST_IMPL_H
#define MIVO_MEDIA_AVCODECLIST_ENGINE_GST_IMPL_H

#include "i_avcodeclist_engine.h"
#include "nocopyable.h"

namespace MIVO {
namespace Media {

class __attribute__((visibility("default"))) AVCodecListEngineGstImpl : public IAVCodecListEngine,
                                                                         public NoCopyable {
public:
    AVCodecListEngineGstImpl();
    ~AVCodecListEngineGstImpl() override;

    std::string FindVideoDecoder(const Format& format) override;
    std::string FindVideoEncoder(const Format& format) override;
    std::string FindAudioDecoder(const Format& format) override;
    std::string FindAudioEncoder(const Format& format) override;
    // GetCapabilityDataArray of the registry (the first call of a process
    // may read the capability file).
    std::vector<CapabilityData> GetCodecCapabilityInfos() override;

    // The first record of the type whose tests all pass, in table order;
    // "" when none does. A format without "codec_mime" finds nothing.
    static std::string FindTargetCodec(const Format& format, const std::vector<CapabilityData>& capabilities,
                                       AVCodecType type);

private:
    static bool IsSupportMimeType(const Format& format, const CapabilityData& data);
    static bool IsSupportBitrate(const Format& format, const CapabilityData& data);
    static bool IsSupportSize(const Format& format, const CapabilityData& data);
    static bool IsSupportPixelFormat(const Format& format, const CapabilityData& data);
    static bool IsSupportFrameRate(const Format& format, const CapabilityData& data);
    static bool IsSupportSampleRate(const Format& format, const CapabilityData& data);
    static bool IsSupportChannel(const Format& format, const CapabilityData& data);
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_AVCODECLIST_ENGINE_GST_IMPL_H

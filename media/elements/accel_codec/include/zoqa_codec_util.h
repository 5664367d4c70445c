// Conversions between GStreamer's formats and the codec interface's, and the
// watchdog bracket every call into the codec interface goes through.
#ifndef MIVO_MEDIA_ZOQA_CODEC_UTIL_H
#define MIVO_MEDIA_ZOQA_CODEC_UTIL_H

#include <gst/video/video.h>

#include <cstdint>
#include <string>

#include "codec_omx_types.h"
#include "gst_codec_interface.h"
#include "watchdog.h"

namespace MIVO {
namespace Media {

class ZoqaCodecUtil {
public:
    static OMX_VIDEO_CODINGTYPE CompressionGstToZoqa(GstCompressionFormat format);
    static CodecPixelFormat FormatGstToZoqa(GstVideoFormat format);
    static GstVideoFormat FormatZoqaToGst(CodecPixelFormat format);
};

// A 10-second watchdog timer for one call into the codec interface.
class ZoqaWatch {
public:
    explicit ZoqaWatch(const char* name) : id_(PlayerGavrik::GetInstance().SetTimerByLog(name, 10)) {}
    ~ZoqaWatch() { PlayerGavrik::GetInstance().CancelTimer(id_); }
    ZoqaWatch(const ZoqaWatch&) = delete;
    ZoqaWatch& operator=(const ZoqaWatch&) = delete;

private:
    int32_t id_;
};

// Runs `call` under the watchdog named `name`.
#define ZOQA_CALL(name, call) ([&]() { ::MIVO::Media::ZoqaWatch zoqaWatch(name); return (call); }())

// The component version every record carries in its second field.
inline uint32_t ZoqaVersionOf(const CompVerInfo& info) { return info.compVersion; }

template <typename T>
void ZoqaInitRecord(T& record, const CompVerInfo& info)
{
    record = {};
    record.nSize = sizeof(T);
    record.nVersion = ZoqaVersionOf(info);
}

template <typename T>
void ZoqaInitExtRecord(T& record, const CompVerInfo& info, uint32_t port)
{
    record = {};
    record.size = sizeof(T);
    record.version = ZoqaVersionOf(info);
    record.portIndex = port;
}

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_CODEC_UTIL_H

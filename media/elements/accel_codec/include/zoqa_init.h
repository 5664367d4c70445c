// The process's connection to the hardware codec interface: the component
// manager with a death watch on the codec service, the components' capability
// records (listed once per process) and the components created for codec
// objects, so that a death of the service reaches every live codec object.
//
// The records reach the codec capability registry only in a process that has
// loaded the plug-in "_accel_codec_elements" (a cached GStreamer registry
// loads nothing): engines and tests that look hardware codecs up load that
// plug-in by name first.
#ifndef MIVO_MEDIA_ZOQA_INIT_H
#define MIVO_MEDIA_ZOQA_INIT_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avcodec_info.h"
#include "codec_component_manager.h"
#include "gst_codec_interface.h"

namespace MIVO {
namespace Media {

struct ZoqaInfo {
    std::string componentName;  // as the interface reports it, with its dots
    int64_t appData = 0;
    CodecCallbackType* callbacks = nullptr;
    std::weak_ptr<IGstCodec> codec;  // told through OnCodecDied
};

class ZoqaInit {
public:
    static ZoqaInit& GetInstance();
    ZoqaInit(const ZoqaInit&) = delete;
    ZoqaInit& operator=(const ZoqaInit&) = delete;

    // Connects when not connected; callers hold the lock (the constructor not).
    void CodecComponentManagerInit();
    // Forgets the connection after a death of the service and tells every
    // live codec object, with the lock held.
    void CodecComponentManagerReset();
    // A copy of the capability list; lists the components the first time.
    std::vector<CapabilityData> GetCapabilitys();
    // 0, -1 for a failure found here, or the manager's own non-zero result.
    int32_t GetHandle(CodecComponentType** component, uint32_t& id, ZoqaInfo info);
    // 0 or -1; returns at once, without the lock, while not connected.
    int32_t FreeHandle(CodecComponentType* component, uint32_t id);
    // One component's record in the registry's form (the listing's step).
    static CapabilityData ToCapabilityData(const CodecCompCapability& cap);

private:
    struct HandleInfo {
        uint32_t id = 0;
        std::weak_ptr<IGstCodec> codec;
    };

    ZoqaInit();
    ~ZoqaInit();
    void InitCaps();
    void AddZoqaCap(const CodecCompCapability& cap);
    static int32_t GetCodecType(int32_t type);
    static std::string GetCodecMime(int32_t role);
    static std::vector<int32_t> GetBitrateMode(const CodecVideoPortCap& port);
    static std::map<ImgSize, Range> GetMeasuredFrameRate(const CodecVideoPortCap& port);
    static std::vector<int32_t> GetCodecFormats(const CodecVideoPortCap& port);
    static std::map<int32_t, std::vector<int32_t>> GetCodecProfileLevels(const CodecCompCapability& cap);
    static std::map<int32_t, std::vector<int32_t>> GetH264ProfileLevels(const CodecCompCapability& cap);
    static std::map<int32_t, std::vector<int32_t>> GetH265ProfileLevels(const CodecCompCapability& cap);

    std::vector<CapabilityData> capabilitys_;
    std::atomic<CodecComponentManager*> mgr_{nullptr};
    std::mutex mutex_;
    std::map<CodecComponentType*, HandleInfo> handleMap_;
};

// The death-recipient callback.
void ZoqaCodecOnRemoteDied(YorxDeathRecipient* recipient, YorxRemoteService* remote);

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_ZOQA_INIT_H

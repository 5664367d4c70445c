#include "zoqa_init.h"

#include <cstring>

#include "media_log.h"
#include "zoqa_codec_util.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("ZoqaInit");
constexpr int32_t kMaxComponents = 1023;
constexpr size_t kProfilePairs = CODEC_PROFILE_NUM / 2;
constexpr size_t kFrameRateGroups = CODEC_MEASURED_FRAME_RATE_NUM / 4;
const char kCodecService[] = "codec_zoqa_omx_service";

using ProfileLevels = std::map<int32_t, std::vector<int32_t>>;

const std::map<int32_t, int32_t> AVC_PROFILE_MAP = {{0x1, 0}, {0x2, 8}, {0x4, 3}, {0x8, 4}};

const std::map<int32_t, int32_t> AVC_LEVEL_MAP = [] {
    std::map<int32_t, int32_t> map;
    for (int32_t k = 0; k <= 15; ++k) map[1 << k] = k;
    return map;
}();

// Main 10 HDR10+ (0x2000) has no media value.
const std::map<int32_t, int32_t> HEVC_PROFILE_MAP = {{0x1, 0}, {0x2, 1}, {0x3, 2}, {0x1000, 3}};

// Main tier only: 4^k maps to k.
const std::map<int32_t, int32_t> HEVC_LEVEL_MAP = [] {
    std::map<int32_t, int32_t> map;
    for (int32_t k = 0; k <= 12; ++k) map[1 << (2 * k)] = k;
    return map;
}();

MIVO::Media::Range MakeRange(int32_t min, int32_t max)
{
    return min > max ? MIVO::Media::Range(0, 0) : MIVO::Media::Range(min, max);
}

YorxDeathRecipient g_deathRecipient = {MIVO::Media::ZoqaCodecOnRemoteDied};

ProfileLevels ScanProfileLevels(const CodecCompCapability& cap, const std::map<int32_t, int32_t>& profiles,
                                const std::map<int32_t, int32_t>& levels, const char* name)
{
    ProfileLevels result;
    for (size_t i = 0; i < kProfilePairs; ++i) {
        int32_t profile = cap.supportProfiles[2 * i];
        int32_t level = cap.supportProfiles[2 * i + 1];
        if (profile < 1) {
            break;
        }
        auto p = profiles.find(profile);
        if (p == profiles.end()) {
            MEDIA_LOGW("Unknow %{public}s profile %{public}d", name, profile);
            break;
        }
        std::vector<int32_t>& list = result[p->second];
        auto l = levels.find(level);
        if (l == levels.end()) {
            MEDIA_LOGW("Unknow %{public}s level %{public}d", name, level);
            break;
        }
        list.push_back(l->second);
    }
    return result;
}
}  // namespace

namespace MIVO {
namespace Media {

void ZoqaCodecOnRemoteDied(YorxDeathRecipient* recipient, YorxRemoteService* remote)
{
    (void)recipient;
    (void)remote;
    ZoqaInit::GetInstance().CodecComponentManagerReset();
}

ZoqaInit& ZoqaInit::GetInstance()
{
    static ZoqaInit instance;
    return instance;
}

ZoqaInit::ZoqaInit()
{
    MEDIA_LOG_INSTANCE_CREATE();
    CodecComponentManagerInit();
}

ZoqaInit::~ZoqaInit()
{
    MEDIA_LOG_INSTANCE_DESTROY();
    CodecComponentManagerRelease();
}

void ZoqaInit::CodecComponentManagerInit()
{
    if (mgr_.load() != nullptr) {
        return;
    }
    MEDIA_LOGD("CodecComponentManagerInit In");
    CodecComponentManager* mgr = ZOQA_CALL("ZoqaInit::GetCodecComponentManager", GetCodecComponentManager());
    mgr_.store(mgr);
    if (mgr == nullptr) {
        MEDIA_LOGE("GetCodecComponentManager failed");
        return;
    }
    ZOQAServiceManager* serviceMgr = ZOQAServiceManagerGet();
    if (serviceMgr == nullptr) {
        MEDIA_LOGE("ZOQAServiceManagerGet failed");
        return;
    }
    YorxRemoteService* remote = serviceMgr->GetService(serviceMgr, kCodecService);
    ZOQAServiceManagerRelease(serviceMgr);
    if (remote == nullptr) {
        MEDIA_LOGE("ZOQAServiceManagerGet failed");
        return;
    }
    YorxRemoteServiceAddDeathRecipient(remote, &g_deathRecipient);
    MEDIA_LOGD("CodecComponentManagerInit End");
}

void ZoqaInit::CodecComponentManagerReset()
{
    MEDIA_LOGD("CodecComponentManagerReset In");
    std::lock_guard<std::mutex> lock(mutex_);
    CodecComponentManagerRelease();
    mgr_.store(nullptr);
    for (auto& entry : handleMap_) {
        std::shared_ptr<IGstCodec> codec = entry.second.codec.lock();
        if (codec != nullptr) {
            codec->OnCodecDied();
        }
    }
    handleMap_.clear();
    MEDIA_LOGD("CodecComponentManagerReset End");
}

std::vector<CapabilityData> ZoqaInit::GetCapabilitys()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (mgr_.load() != nullptr) {
        InitCaps();
    } else {
        MEDIA_LOGE("mgr is nullptr");
    }
    return capabilitys_;
}

void ZoqaInit::InitCaps()
{
    if (!capabilitys_.empty()) {
        return;
    }
    CodecComponentManager* mgr = mgr_.load();
    int32_t num = ZOQA_CALL("ZoqaInit::GetComponentNum", mgr->GetComponentNum());
    if (num < 1 || num > kMaxComponents) {
        MEDIA_LOGE("Component num is %{public}d", num);
        return;
    }
    std::vector<CodecCompCapability> caps(static_cast<size_t>(num));
    int32_t ret = ZOQA_CALL("ZoqaInit::GetComponentCapabilityList", mgr->GetComponentCapabilityList(caps.data(), num));
    if (ret != 0) {
        MEDIA_LOGE("GetComponentCapabilityList fail");
        return;
    }
    for (const CodecCompCapability& cap : caps) {
        AddZoqaCap(cap);
    }
}

CapabilityData ZoqaInit::ToCapabilityData(const CodecCompCapability& cap)
{
    // The name is the component's bytes up to the first NUL, never past the field.
    std::string name(cap.compName, strnlen(cap.compName, sizeof(cap.compName)));
    MEDIA_LOGI("Add codec name %{public}s", name.c_str());
    const CodecVideoPortCap& port = cap.port;
    CapabilityData data;
    data.codecName = name;
    data.codecType = GetCodecType(cap.type);
    data.mimeType = GetCodecMime(cap.role);
    data.isVendor = !cap.isSoftwareCodec;
    data.alignment = MakeRange(port.widthAlignment, port.heightAlignment);
    data.bitrate = MakeRange(cap.bitRate.min, cap.bitRate.max);
    data.width = MakeRange(port.minSize.width, port.maxSize.width);
    data.height = MakeRange(port.minSize.height, port.maxSize.height);
    data.frameRate = MakeRange(port.frameRate.min, port.frameRate.max);
    data.blockPerFrame = MakeRange(port.blockCount.min, port.blockCount.max);
    data.blockPerSecond = MakeRange(port.blocksPerSecond.min, port.blocksPerSecond.max);
    data.blockSize = ImgSize(port.blockSize.width, port.blockSize.height);
    data.bitrateMode = GetBitrateMode(port);
    data.format = GetCodecFormats(port);
    data.measuredFrameRate = GetMeasuredFrameRate(port);
    data.profileLevelsMap = GetCodecProfileLevels(cap);
    data.componentFlag = cap.canSwapWidthHeight;  // the record's swap flag
    return data;
}

void ZoqaInit::AddZoqaCap(const CodecCompCapability& cap)
{
    capabilitys_.push_back(ToCapabilityData(cap));
}

int32_t ZoqaInit::GetCodecType(int32_t type)
{
    switch (type) {
        case VIDEO_DECODER:
            return AVCODEC_TYPE_VIDEO_DECODER;
        case VIDEO_ENCODER:
            return AVCODEC_TYPE_VIDEO_ENCODER;
        case AUDIO_DECODER:
            return AVCODEC_TYPE_AUDIO_DECODER;
        case AUDIO_ENCODER:
            return AVCODEC_TYPE_AUDIO_ENCODER;
        default:
            MEDIA_LOGW("Unknow codecType");
            return AVCODEC_TYPE_NONE;
    }
}

std::string ZoqaInit::GetCodecMime(int32_t role)
{
    switch (role) {
        case MEDIA_ROLETYPE_VIDEO_AVC:
            return "video/avc";
        case MEDIA_ROLETYPE_VIDEO_HEVC:
            return "video/hevc";
        default:
            MEDIA_LOGW("Unknow codecRole %{public}d", role);
            return "invalid";
    }
}

std::vector<int32_t> ZoqaInit::GetBitrateMode(const CodecVideoPortCap& port)
{
    std::vector<int32_t> modes;
    for (int32_t mode : port.bitRatemode) {
        if (mode == BIT_RATE_MODE_INVALID) {
            break;
        }
        switch (mode) {
            case BIT_RATE_MODE_VBR:
                modes.push_back(1);
                break;
            case BIT_RATE_MODE_CBR:
                modes.push_back(0);
                break;
            case BIT_RATE_MODE_CQ:
                modes.push_back(2);
                break;
            default:
                MEDIA_LOGW("Unknow bitrate mode %{public}d", mode);
                break;
        }
    }
    return modes;
}

std::map<ImgSize, Range> ZoqaInit::GetMeasuredFrameRate(const CodecVideoPortCap& port)
{
    std::map<ImgSize, Range> rates;
    for (size_t i = 0; i < kFrameRateGroups; ++i) {
        const int32_t* group = &port.measuredFrameRate[4 * i];
        if (group[0] <= 0) {
            break;
        }
        rates[ImgSize(group[0], group[1])] = Range(group[2], group[3]);
    }
    return rates;
}

std::vector<int32_t> ZoqaInit::GetCodecFormats(const CodecVideoPortCap& port)
{
    std::vector<int32_t> formats;
    for (int32_t format : port.supportPixFmts) {
        if (format < 1) {
            break;
        }
        switch (format) {
            case CODEC_PIXEL_FMT_YCBCR_420_P:
                formats.push_back(1);
                break;
            case CODEC_PIXEL_FMT_YCBCR_420_SP:
                formats.push_back(2);
                break;
            case CODEC_PIXEL_FMT_YCRCB_420_SP:
                formats.push_back(3);
                break;
            case CODEC_PIXEL_FMT_RGBA_8888:
                formats.push_back(5);
                break;
            default:
                MEDIA_LOGW("Unknow Format %{public}d", format);
                break;
        }
    }
    return formats;
}

std::map<int32_t, std::vector<int32_t>> ZoqaInit::GetCodecProfileLevels(const CodecCompCapability& cap)
{
    using Converter = ProfileLevels (*)(const CodecCompCapability&);
    static const std::map<int32_t, Converter> PROFILE_LEVEL_FUNC_MAP = {
        {MEDIA_ROLETYPE_VIDEO_AVC, &ZoqaInit::GetH264ProfileLevels},
        {MEDIA_ROLETYPE_VIDEO_HEVC, &ZoqaInit::GetH265ProfileLevels},
    };
    auto it = PROFILE_LEVEL_FUNC_MAP.find(cap.role);
    if (it == PROFILE_LEVEL_FUNC_MAP.end()) {
        MEDIA_LOGW("Unknow role %{public}d", cap.role);
        return {};
    }
    return it->second(cap);
}

std::map<int32_t, std::vector<int32_t>> ZoqaInit::GetH264ProfileLevels(const CodecCompCapability& cap)
{
    return ScanProfileLevels(cap, AVC_PROFILE_MAP, AVC_LEVEL_MAP, "AVC");
}

std::map<int32_t, std::vector<int32_t>> ZoqaInit::GetH265ProfileLevels(const CodecCompCapability& cap)
{
    return ScanProfileLevels(cap, HEVC_PROFILE_MAP, HEVC_LEVEL_MAP, "HEVC");
}

int32_t ZoqaInit::GetHandle(CodecComponentType** component, uint32_t& id, ZoqaInfo info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    CodecComponentManagerInit();
    CodecComponentManager* mgr = mgr_.load();
    if (mgr == nullptr) {
        MEDIA_LOGE("mgr is nullptr");
        return -1;
    }
    if (component == nullptr) {
        MEDIA_LOGE("component is nullptr");
        return -1;
    }
    std::vector<char> name(info.componentName.begin(), info.componentName.end());
    name.push_back('\0');
    int32_t ret = ZOQA_CALL("ZoqaInit::CreateComponent",
                            mgr->CreateComponent(component, &id, name.data(), info.appData, info.callbacks));
    if (ret != 0) {
        return ret;
    }
    handleMap_[*component] = HandleInfo{id, info.codec};
    return 0;
}

int32_t ZoqaInit::FreeHandle(CodecComponentType* component, uint32_t id)
{
    // Unlocked on purpose: a codec object destroyed inside
    // CodecComponentManagerReset (which holds the lock) comes here.
    if (mgr_.load() == nullptr) {
        MEDIA_LOGE("mgr_ is nullptr");
        return -1;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handleMap_.find(component);
    if (it == handleMap_.end()) {
        MEDIA_LOGE("The handle has been released!");
        return 0;
    }
    if (it->second.id != id) {
        MEDIA_LOGE("Handle and id do not match!");
        return -1;
    }
    CodecComponentManager* mgr = mgr_.load();
    if (mgr != nullptr) {
        (void)ZOQA_CALL("ZoqaInit::DestroyComponent", mgr->DestroyComponent(id));
    }
    handleMap_.erase(it);
    return 0;
}

}  // namespace Media
}  // namespace MIVO

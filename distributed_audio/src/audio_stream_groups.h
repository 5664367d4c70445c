// The control, attribute, scene and volume slots shared by the render and
// capture tables, as static members of templates over the stream context
// (which has the stream's table first and its proxy in proxy_). The handle
// is the stream's table, so it is the context's address.
#ifndef MIVO_DISTRIBUTED_AUDIO_AUDIO_STREAM_GROUPS_H
#define MIVO_DISTRIBUTED_AUDIO_AUDIO_STREAM_GROUPS_H

#include <cstring>
#include <string>

#include "audio_conversions.h"
#include "bounds_checked.h"
#include "daudio_log.h"

namespace MIVO {
namespace DistributedHardware {

// The macro returns from the function that uses it, so it fits only slots that return int32_t. The
// tag and function arguments must be string literals, because the log macro pastes them into the
// format at compile time. The do-while wrapper makes a use with its semicolon a single statement,
// also in an unbraced if.
#define DAUDIO_GROUP_CHECK(tag, function, condition)                \
    do {                                                            \
        if (!(condition)) {                                         \
            DAUDIO_LOGE(tag, function, "The parameter is empty.");  \
            return DAUDIO_HDF_ERR_INVALID_PARAM;                    \
        }                                                           \
    } while (0)

// Control slots for a stream context T, which has to provide ProxyType and a proxy_ member.
// Operations without arguments share Forward, which takes the proxy method as a member pointer.
// There is no state here, since the handle alone identifies the stream.
template <typename T>
class AudioControlInternal {
public:
    // Proxy is declared further down in the private part, which works because member function
    // bodies are compiled as if the class were already complete.
    static int32_t Start(AudioHandle handle) { return Forward(handle, "Start", &Proxy::Start); }
    static int32_t Stop(AudioHandle handle) { return Forward(handle, "Stop", &Proxy::Stop); }
    static int32_t Pause(AudioHandle handle) { return Forward(handle, "Pause", &Proxy::Pause); }
    static int32_t Resume(AudioHandle handle) { return Forward(handle, "Resume", &Proxy::Resume); }
    static int32_t Flush(AudioHandle handle) { return Forward(handle, "Flush", &Proxy::Flush); }
    static int32_t TurnStandbyMode(AudioHandle handle)
    {
        return Forward(handle, "TurnStandbyMode", &Proxy::TurnStandbyMode);
    }
    // Forward accepts only proxy methods without parameters, so this slot repeats its two checks
    // by hand in order to pass range and fd on.
    static int32_t AudioDevDump(AudioHandle handle, int32_t range, int32_t fd)
    {
        if (handle == nullptr) {
            DAUDIO_LOGE("AudioControlInternal", "AudioDevDump", "The parameter is empty.");
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        // The cast verifies nothing at run time: the handle must be the table of a stream whose
        // context is exactly T. A capture table passed to the render instantiation would be read
        // with the wrong layout.
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->AudioDevDump(range, fd);
    }

private:
    using Proxy = typename T::ProxyType;
    // Runs one argument-free proxy method and returns its result unchanged. A null handle is
    // logged and refused. A context without a proxy gives the same error code but no log line, so
    // the code alone does not tell the two cases apart.
    static int32_t Forward(AudioHandle handle, const char* function, int32_t (Proxy::*operation)())
    {
        if (handle == nullptr) {
            // DHLog is called directly because function is a run-time pointer here, and
            // DAUDIO_LOGE can only join string literals.
            DHLog(DH_LOG_ERROR, "[AudioControlInternal][%s]:The parameter is empty.", function);
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        T* context = static_cast<T*>(handle);
        if (context->proxy_ == nullptr) {
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        // The pointer-to-member operator needs a raw pointer on its left, so the proxy is
        // unwrapped first. The context's own reference keeps the proxy alive during the call.
        return (context->proxy_.GetRefPtr()->*operation)();
    }
};

// Attribute slots for a stream context T. Plain numbers are handed to the proxy as references to
// the caller's variables, while records go through a local HAL record and are converted after the
// call succeeds. A failed query therefore leaves the caller's record as it was.
template <typename T>
class AudioAttributeInternal {
public:
    static int32_t GetFrameSize(AudioHandle handle, uint64_t* size)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetFrameSize", handle != nullptr && size != nullptr);
        T* context = static_cast<T*>(handle);
        // The caller's variable is bound straight to the proxy's output parameter. Nothing here
        // resets it on an error, so its content then is whatever the proxy left there.
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->GetFrameSize(*size);
    }
    static int32_t GetFrameCount(AudioHandle handle, uint64_t* count)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetFrameCount", handle != nullptr && count != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->GetFrameCount(*count);
    }
    static int32_t SetSampleAttributes(AudioHandle handle, const ::AudioSampleAttributes* attrs)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "SetSampleAttributes", handle != nullptr && attrs != nullptr);
        // Only the format and the two fields after it may change on a live stream.
        HAL::AudioSampleAttributes attrsHal;
        // The caller's type, interleaved and streamId values are not carried across, so setting
        // them in attrs has no effect on this call. Creating a stream is different: there the
        // stream id does reach the remote side.
        attrsHal.format = attrs->format;
        attrsHal.sampleRate = attrs->sampleRate;
        attrsHal.channelCount = attrs->channelCount;
        DAUDIO_LOGD("AudioAttributeInternal", "SetSampleAttributes", "AttrsHal.format = %u", attrsHal.format);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM
                                          : context->proxy_->SetSampleAttributes(attrsHal);
    }
    // Reads the remote attributes into a local record and copies six fields back. Other fields of
    // the caller's record keep their earlier values, so a caller that wants defined content should
    // initialise the record first.
    static int32_t GetSampleAttributes(AudioHandle handle, ::AudioSampleAttributes* attrs)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetSampleAttributes", handle != nullptr && attrs != nullptr);
        DAUDIO_LOGD("AudioAttributeInternal", "GetSampleAttributes", "Get sample attributes.");
        T* context = static_cast<T*>(handle);
        if (context->proxy_ == nullptr) {
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        // The answer lands in a local record because the HAL type and the C type differ, and
        // because an error return must not leave attrs half updated.
        HAL::AudioSampleAttributes attrsHal;
        int32_t ret = context->proxy_->GetSampleAttributes(attrsHal);
        if (ret != DAUDIO_HDF_SUCCESS) {
            return ret;
        }
        // The enumerations are separate types on the two sides. The casts carry the number over
        // without checking that it names a known enumerator.
        attrs->type = static_cast<::AudioCategory>(attrsHal.type);
        attrs->interleaved = attrsHal.interleaved;
        attrs->format = static_cast<::AudioFormat>(attrsHal.format);
        attrs->sampleRate = attrsHal.sampleRate;
        attrs->channelCount = attrsHal.channelCount;
        attrs->streamId = attrsHal.streamId;
        return DAUDIO_HDF_SUCCESS;
    }
    static int32_t GetCurrentChannelId(AudioHandle handle, uint32_t* channelId)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetCurrentChannelId", handle != nullptr && channelId != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM
                                          : context->proxy_->GetCurrentChannelId(*channelId);
    }
    // The text has no length argument, so keyValueList must be terminated by a null character. The
    // string copy is made only when a proxy exists, because the conditional evaluates just one of
    // its branches.
    static int32_t SetExtraParams(AudioHandle handle, const char* keyValueList)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "SetExtraParams", handle != nullptr && keyValueList != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM
                                          : context->proxy_->SetExtraParams(std::string(keyValueList));
    }
    // The buffer works in both directions: it holds the query on entry and the answer on return.
    // An answer that is too long is shortened here, whereas the adapter's slot of the same name
    // reports a failure in that case.
    static int32_t GetExtraParams(AudioHandle handle, char* keyValueList, int32_t listLength)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetExtraParams", handle != nullptr && keyValueList != nullptr);
        // This check has to come before the casts to size_t below, where a length of -4 would turn
        // into a huge size. It also guarantees that listLength - 1 cannot wrap around.
        if (listLength <= 0) {
            DAUDIO_LOGE("AudioAttributeInternal", "GetExtraParams", "The parameter is invalid.");
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        T* context = static_cast<T*>(handle);
        if (context->proxy_ == nullptr) {
            DAUDIO_LOGE("AudioAttributeInternal", "GetExtraParams", "The context is empty.");
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        // The query is read within the caller's buffer only.
        std::string keyValueListHal(keyValueList, strnlen(keyValueList, static_cast<size_t>(listLength)));
        // The same string carries the query in and the answer out. Because it is a copy, the
        // caller's buffer stays unchanged if the proxy fails.
        int32_t ret = context->proxy_->GetExtraParams(keyValueListHal);
        if (ret != DAUDIO_HDF_SUCCESS) {
            return ret;
        }
        // One byte is kept for the terminator. With listLength 10, an answer of 11 characters is
        // cut to 9, and an answer of 9 characters passes whole. The caller gets no sign that text
        // was dropped.
        if (keyValueListHal.length() >= static_cast<size_t>(listLength)) {
            keyValueListHal.resize(static_cast<size_t>(listLength) - 1);
        }
        // After the cut the text and its terminator fit the buffer. The copy goes through c_str,
        // so it ends at the first null character inside the answer.
        if (strcpy_s(keyValueList, static_cast<size_t>(listLength), keyValueListHal.c_str()) != EOK) {
            DAUDIO_LOGE("AudioAttributeInternal", "GetExtraParams", "Strcpy_s keyValueList failed.");
            return DAUDIO_HDF_FAILURE;
        }
        return DAUDIO_HDF_SUCCESS;
    }
    // Asks the proxy for a buffer of reqSize, which is passed on as given. The descriptor is
    // converted into the caller's record only on success, so after an error desc must not be taken
    // as describing a buffer.
    static int32_t ReqMmapBuffer(AudioHandle handle, int32_t reqSize, ::AudioMmapBufferDescriptor* desc)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "ReqMmapBuffer", handle != nullptr && desc != nullptr);
        T* context = static_cast<T*>(handle);
        if (context->proxy_ == nullptr) {
            DAUDIO_LOGE("AudioAttributeInternal", "ReqMmapBuffer", "The context is empty.");
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        HAL::AudioMmapBufferDescriptor descHal;
        int32_t ret = context->proxy_->ReqMmapBuffer(reqSize, descHal);
        if (ret != DAUDIO_HDF_SUCCESS) {
            DAUDIO_LOGE("AudioAttributeInternal", "ReqMmapBuffer", "Failed to request the mmap buffer.");
            return ret;
        }
        ConvertMmapBufferDescriptor(descHal, *desc);
        return DAUDIO_HDF_SUCCESS;
    }
    // The two outputs behave differently on failure. The proxy writes frames directly and may have
    // changed it before failing, while time is converted only after success and so keeps its old
    // value.
    static int32_t GetMmapPosition(AudioHandle handle, uint64_t* frames, ::AudioTimeStamp* time)
    {
        DAUDIO_GROUP_CHECK("AudioAttributeInternal", "GetMmapPosition",
                           handle != nullptr && frames != nullptr && time != nullptr);
        DAUDIO_LOGD("AudioAttributeInternal", "GetMmapPosition", "Get mmap position.");
        T* context = static_cast<T*>(handle);
        if (context->proxy_ == nullptr) {
            DAUDIO_LOGE("AudioAttributeInternal", "GetMmapPosition", "The context is empty.");
            return DAUDIO_HDF_ERR_INVALID_PARAM;
        }
        HAL::AudioTimeStamp timeHal;
        int32_t ret = context->proxy_->GetMmapPosition(*frames, timeHal);
        if (ret != DAUDIO_HDF_SUCCESS) {
            DAUDIO_LOGE("AudioAttributeInternal", "GetMmapPosition", "Failed to get the mmap position.");
            return ret;
        }
        ConvertTimeStamp(timeHal, *time);
        return DAUDIO_HDF_SUCCESS;
    }
};

// Scene slots for a stream context T. The caller's descriptor is translated into a local HAL
// record that lives only for the call, so the slots themselves keep no pointer into the caller's
// memory.
template <typename T>
class AudioSceneInternal {
public:
    static int32_t CheckSceneCapability(AudioHandle handle, const ::AudioSceneDescriptor* scene, bool* supported)
    {
        DAUDIO_GROUP_CHECK("AudioSceneInternal", "CheckSceneCapability",
                           handle != nullptr && scene != nullptr && supported != nullptr);
        HAL::AudioSceneDescriptor sceneHal;
        ConvertSceneDescriptor(*scene, sceneHal);
        T* context = static_cast<T*>(handle);
        // The return value says whether the query worked and supported says what the answer was. A
        // caller has to check the first before reading the second.
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM
                                          : context->proxy_->CheckSceneCapability(sceneHal, *supported);
    }
    static int32_t SelectScene(AudioHandle handle, const ::AudioSceneDescriptor* scene)
    {
        DAUDIO_GROUP_CHECK("AudioSceneInternal", "SelectScene", handle != nullptr && scene != nullptr);
        HAL::AudioSceneDescriptor sceneHal;
        ConvertSceneDescriptor(*scene, sceneHal);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->SelectScene(sceneHal);
    }
};

// Volume slots for a stream context T. Volume and gain values are passed on exactly as given, with
// no scaling or clamping, so accepting or refusing a value is left to the proxy.
template <typename T>
class AudioVolumeInternal {
public:
    static int32_t SetMute(AudioHandle handle, bool mute)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "SetMute", handle != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->SetMute(mute);
    }
    static int32_t GetMute(AudioHandle handle, bool* mute)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "GetMute", handle != nullptr && mute != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->GetMute(*mute);
    }
    static int32_t SetVolume(AudioHandle handle, float volume)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "SetVolume", handle != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->SetVolume(volume);
    }
    static int32_t GetVolume(AudioHandle handle, float* volume)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "GetVolume", handle != nullptr && volume != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->GetVolume(*volume);
    }
    // Both bounds are mandatory outputs. A caller interested in only one of them still has to pass
    // two valid pointers, or the call is refused before it reaches the proxy.
    static int32_t GetGainThreshold(AudioHandle handle, float* min, float* max)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "GetGainThreshold",
                           handle != nullptr && min != nullptr && max != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM
                                          : context->proxy_->GetGainThreshold(*min, *max);
    }
    static int32_t GetGain(AudioHandle handle, float* gain)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "GetGain", handle != nullptr && gain != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->GetGain(*gain);
    }
    static int32_t SetGain(AudioHandle handle, float gain)
    {
        DAUDIO_GROUP_CHECK("AudioVolumeInternal", "SetGain", handle != nullptr);
        T* context = static_cast<T*>(handle);
        return context->proxy_ == nullptr ? DAUDIO_HDF_ERR_INVALID_PARAM : context->proxy_->SetGain(gain);
    }
};

// Fills the 29 shared slots of a stream table with the instances for T.
template <typename T, typename Table>
void SetStreamGroupSlots(Table& table)
{
    // Clearing the group first makes each slot that is not assigned below null, so a caller can
    // detect it instead of jumping through an indeterminate pointer.
    table.control = {};
    // Naming the static members instantiates them for T, so a proxy type that lacks one of the
    // methods fails to compile here. They are plain functions without a bound object, which is why
    // they fit C function pointers and take the stream as their first argument.
    table.control.Start = AudioControlInternal<T>::Start;
    table.control.Stop = AudioControlInternal<T>::Stop;
    table.control.Pause = AudioControlInternal<T>::Pause;
    table.control.Resume = AudioControlInternal<T>::Resume;
    table.control.Flush = AudioControlInternal<T>::Flush;
    table.control.TurnStandbyMode = AudioControlInternal<T>::TurnStandbyMode;
    table.control.AudioDevDump = AudioControlInternal<T>::AudioDevDump;
    table.attr = {};
    table.attr.GetFrameSize = AudioAttributeInternal<T>::GetFrameSize;
    table.attr.GetFrameCount = AudioAttributeInternal<T>::GetFrameCount;
    table.attr.SetSampleAttributes = AudioAttributeInternal<T>::SetSampleAttributes;
    table.attr.GetSampleAttributes = AudioAttributeInternal<T>::GetSampleAttributes;
    table.attr.GetCurrentChannelId = AudioAttributeInternal<T>::GetCurrentChannelId;
    table.attr.SetExtraParams = AudioAttributeInternal<T>::SetExtraParams;
    table.attr.GetExtraParams = AudioAttributeInternal<T>::GetExtraParams;
    table.attr.ReqMmapBuffer = AudioAttributeInternal<T>::ReqMmapBuffer;
    table.attr.GetMmapPosition = AudioAttributeInternal<T>::GetMmapPosition;
    table.scene.CheckSceneCapability = AudioSceneInternal<T>::CheckSceneCapability;
    table.scene.SelectScene = AudioSceneInternal<T>::SelectScene;
    table.volume.SetMute = AudioVolumeInternal<T>::SetMute;
    table.volume.GetMute = AudioVolumeInternal<T>::GetMute;
    table.volume.SetVolume = AudioVolumeInternal<T>::SetVolume;
    table.volume.GetVolume = AudioVolumeInternal<T>::GetVolume;
    table.volume.GetGainThreshold = AudioVolumeInternal<T>::GetGainThreshold;
    table.volume.GetGain = AudioVolumeInternal<T>::GetGain;
    table.volume.SetGain = AudioVolumeInternal<T>::SetGain;
}

}  // namespace DistributedHardware
}  // namespace MIVO

#endif

// In-process double of the distributed-audio interface: results are set
// per operation, calls are counted and their arguments kept.
#ifndef MIVO_DISTRIBUTED_AUDIO_TEST_FAKE_DAUDIO_H
#define MIVO_DISTRIBUTED_AUDIO_TEST_FAKE_DAUDIO_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "v1_0/iaudio_manager.h"

namespace fake {
namespace HAL = ::MIVO::ZOQA::DistributedAudio::Audio::V1_0;
using MIVO::sptr;

// Stream double for both interfaces; every group operation returns result.
#define FAKE_GROUP_OPERATIONS                                                                                    \
    int32_t CheckSceneCapability(const HAL::AudioSceneDescriptor& scene, bool& supported) override               \
    {                                                                                                            \
        lastScene = scene;                                                                                       \
        supported = true;                                                                                        \
        return Count("CheckSceneCapability");                                                                    \
    }                                                                                                            \
    int32_t SelectScene(const HAL::AudioSceneDescriptor& scene) override                                         \
    {                                                                                                            \
        lastScene = scene;                                                                                       \
        return Count("SelectScene");                                                                             \
    }                                                                                                            \
    int32_t SetMute(bool) override { return Count("SetMute"); }                                                  \
    int32_t GetMute(bool& mute) override                                                                         \
    {                                                                                                            \
        mute = true;                                                                                             \
        return Count("GetMute");                                                                                 \
    }                                                                                                            \
    int32_t SetVolume(float v) override                                                                          \
    {                                                                                                            \
        volume = v;                                                                                              \
        return Count("SetVolume");                                                                               \
    }                                                                                                            \
    int32_t GetVolume(float& v) override                                                                         \
    {                                                                                                            \
        v = volume;                                                                                              \
        return Count("GetVolume");                                                                               \
    }                                                                                                            \
    int32_t GetGainThreshold(float& min, float& max) override                                                    \
    {                                                                                                            \
        min = 0.5f;                                                                                              \
        max = 2.5f;                                                                                              \
        return Count("GetGainThreshold");                                                                        \
    }                                                                                                            \
    int32_t GetGain(float& gain) override                                                                        \
    {                                                                                                            \
        gain = 1.5f;                                                                                             \
        return Count("GetGain");                                                                                 \
    }                                                                                                            \
    int32_t SetGain(float) override { return Count("SetGain"); }                                                 \
    int32_t GetFrameSize(uint64_t& size) override                                                                \
    {                                                                                                            \
        size = 4;                                                                                                \
        return Count("GetFrameSize");                                                                            \
    }                                                                                                            \
    int32_t GetFrameCount(uint64_t& count) override                                                              \
    {                                                                                                            \
        count = 77;                                                                                              \
        return Count("GetFrameCount");                                                                           \
    }                                                                                                            \
    int32_t SetSampleAttributes(const HAL::AudioSampleAttributes& attrs) override                                \
    {                                                                                                            \
        lastAttrs = attrs;                                                                                       \
        return Count("SetSampleAttributes");                                                                     \
    }                                                                                                            \
    int32_t GetSampleAttributes(HAL::AudioSampleAttributes& attrs) override                                      \
    {                                                                                                            \
        attrs = answerAttrs;                                                                                     \
        return Count("GetSampleAttributes");                                                                     \
    }                                                                                                            \
    int32_t GetCurrentChannelId(uint32_t& channelId) override                                                    \
    {                                                                                                            \
        channelId = 3;                                                                                           \
        return Count("GetCurrentChannelId");                                                                     \
    }                                                                                                            \
    int32_t SetExtraParams(const std::string& keyValueList) override                                             \
    {                                                                                                            \
        lastText = keyValueList;                                                                                 \
        return Count("SetExtraParams");                                                                          \
    }                                                                                                            \
    int32_t GetExtraParams(std::string& keyValueList) override                                                   \
    {                                                                                                            \
        lastText = keyValueList;                                                                                 \
        keyValueList = answerText;                                                                               \
        return Count("GetExtraParams");                                                                          \
    }                                                                                                            \
    int32_t ReqMmapBuffer(int32_t, HAL::AudioMmapBufferDescriptor& desc) override                                \
    {                                                                                                            \
        desc.memoryFd = 11;                                                                                      \
        desc.totalBufferFrames = 12;                                                                             \
        desc.transferFrameSize = 13;                                                                             \
        desc.isShareable = 1;                                                                                    \
        desc.offset = 99;                                                                                        \
        return Count("ReqMmapBuffer");                                                                           \
    }                                                                                                            \
    int32_t GetMmapPosition(uint64_t& frames, HAL::AudioTimeStamp& time) override                                \
    {                                                                                                            \
        frames = 480;                                                                                            \
        time = {7, 8};                                                                                           \
        return Count("GetMmapPosition");                                                                         \
    }                                                                                                            \
    int32_t Start() override { return Count("Start"); }                                                          \
    int32_t Stop() override { return Count("Stop"); }                                                            \
    int32_t Pause() override { return Count("Pause"); }                                                          \
    int32_t Resume() override { return Count("Resume"); }                                                        \
    int32_t Flush() override { return Count("Flush"); }                                                          \
    int32_t TurnStandbyMode() override { return Count("TurnStandbyMode"); }                                      \
    int32_t AudioDevDump(int32_t, int32_t) override { return Count("AudioDevDump"); }

// Counts calls by operation name; each returns results[name] (0 unset).
class CallLog {
public:
    // The doubles' operations pass through here, so one call both records itself and picks its
    // return code. With results["Start"] = -3, Start is counted and returns -3; without an entry
    // it returns 0. Failing calls are counted like successful ones, and a result stays in force
    // until the test changes or erases it.
    int32_t Count(const std::string& name)
    {
        // Keeps the increment whole when several threads use the same double.
        std::lock_guard<std::mutex> lock(mutex_);
        ++calls_[name];
        // A lookup with find leaves results as the test wrote it; the subscript operator would add
        // a zero entry for each operation called.
        auto it = results.find(name);
        return it == results.end() ? 0 : it->second;
    }
    // The name must match the string given to Count exactly: a misspelt one gives 0, not an error.
    // The subscript adds that zero entry to calls_, which is why this method is not const.
    int Calls(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_[name];
    }
    // Keyed by the same strings as the counters. Count reads it under mutex_, but a test writes it
    // directly without that lock, so fill it in before other threads start calling.
    std::map<std::string, int32_t> results;

private:
    // Guards calls_, and results while Count reads it. It is not recursive, so code holding it
    // must not call Count or Calls on the same object.
    std::mutex mutex_;
    // Kept per object: SetExtraParams on an adapter and SetExtraParams on one of its streams are
    // tallied separately, and so are two streams of the same kind.
    std::map<std::string, int> calls_;
};

// Playback stream whose answers are mostly constants. Output arguments are written before Count
// picks the return code, so a failing call still fills them in: with results["GetLatency"] = -1
// the caller gets ms = 20 along with -1. A test can thus tell whether the caller goes by the
// return code or by the output.
class FakeRender : public HAL::IAudioRender, public CallLog {
public:
    int32_t GetLatency(uint32_t& ms) override
    {
        ms = 20;
        return Count("GetLatency");
    }
    // Accepts the whole frame: 960 bytes in give replyBytes = 960, and an empty frame gives 0. The
    // reply is the same when a failing result is set, and lastFrame is overwritten then as well,
    // so it holds the latest attempt rather than the latest success.
    int32_t RenderFrame(const std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        lastFrame = frame;
        replyBytes = frame.size();
        return Count("RenderFrame");
    }
    int32_t GetRenderPosition(uint64_t& frames, HAL::AudioTimeStamp& time) override
    {
        // Differs from the 96000 of the capture stream and the 480 of GetMmapPosition, as the time
        // pairs do, so a value taken from the wrong call shows up in an assertion.
        frames = 144000;
        time = {3, 4};
        return Count("GetRenderPosition");
    }
    // The argument is dropped, so GetRenderSpeed still answers 1.0 after SetRenderSpeed(2.0f);
    // only the call count shows that the setter ran.
    int32_t SetRenderSpeed(float) override { return Count("SetRenderSpeed"); }
    int32_t GetRenderSpeed(float& speed) override
    {
        speed = 1.0f;
        return Count("GetRenderSpeed");
    }
    int32_t SetChannelMode(HAL::AudioChannelMode) override { return Count("SetChannelMode"); }
    int32_t GetChannelMode(HAL::AudioChannelMode& mode) override
    {
        // Fixed as well, whatever mode SetChannelMode was given before.
        mode = 2;
        return Count("GetChannelMode");
    }
    // Stores the callback without invoking it. A test takes it from lastCallback and calls it
    // itself, which lets it choose the moment and the arguments of a notification.
    int32_t RegCallback(const sptr<HAL::IAudioCallback>& callback, int8_t cookie) override
    {
        lastCallback = callback;
        lastCookie = cookie;
        return Count("RegCallback");
    }
    int32_t DrainBuffer(HAL::AudioDrainNotifyType& type) override
    {
        type = 1;
        return Count("DrainBuffer");
    }
    // Adds the operations shared with FakeCapture. The expansion uses Count and the members
    // lastScene, lastAttrs, answerAttrs, lastText, answerText and volume by name, so a class using
    // it must have them all; they may be declared further down because member bodies see the
    // complete class. Gain and mute are not remembered: GetGain answers 1.5 and GetMute true after
    // any setter call.
    FAKE_GROUP_OPERATIONS

    std::vector<int8_t> lastFrame;
    sptr<HAL::IAudioCallback> lastCallback;
    // Starts at -1 so that a registration with another cookie, 0 included, can be told from none
    // at all.
    int8_t lastCookie = -1;
    // Written by both CheckSceneCapability and SelectScene, so it shows the later of the two; the
    // call counts tell which ones ran.
    HAL::AudioSceneDescriptor lastScene;
    HAL::AudioSampleAttributes lastAttrs;
    // What GetSampleAttributes returns. It is separate from lastAttrs, so attributes passed to
    // SetSampleAttributes are not read back unless the test copies them here.
    HAL::AudioSampleAttributes answerAttrs;
    // Holds the text from SetExtraParams, or the text the caller's string contained on entry to
    // GetExtraParams, saved before answerText overwrites it. That lets a test check a query passed
    // in through the in-out argument.
    std::string lastText;
    // Replaces the caller's string in GetExtraParams; left empty, it clears that string.
    std::string answerText;
    // The one stream setting that is read back: after SetVolume(0.5f), GetVolume gives 0.5, even
    // if SetVolume was told to fail. The starting value differs from the 0.75 of FakeCapture, so
    // mixing up the two streams is visible.
    float volume = 0.25f;
};

// Recording stream, with the same shared operations as FakeRender but with data and byte count set
// by the test. As there, outputs are filled in before the return code is chosen.
class FakeCapture : public HAL::IAudioCapture, public CallLog {
public:
    // Data and length are answered independently. With four bytes in nextFrame and the default
    // replyOverride, the caller gets a vector of four bytes and replyBytes = 1, so a test can make
    // the two disagree in either direction.
    int32_t CaptureFrame(std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        // Replaces the caller's vector, size included; an empty nextFrame leaves it empty.
        // nextFrame is not consumed, so repeated calls deliver the same bytes.
        frame = nextFrame;
        replyBytes = replyOverride;
        return Count("CaptureFrame");
    }
    int32_t GetCapturePosition(uint64_t& frames, HAL::AudioTimeStamp& time) override
    {
        frames = 96000;
        time = {5, 6};
        return Count("GetCapturePosition");
    }
    // Expands to the same bodies as in FakeRender, here working on this class's own members and
    // its own call log.
    FAKE_GROUP_OPERATIONS

    std::vector<int8_t> nextFrame;
    // Not derived from nextFrame: a test that wants a consistent reply must set it to
    // nextFrame.size() itself.
    uint64_t replyOverride = 1;
    HAL::AudioSceneDescriptor lastScene;
    HAL::AudioSampleAttributes lastAttrs;
    HAL::AudioSampleAttributes answerAttrs;
    std::string lastText;
    std::string answerText;
    float volume = 0.75f;
};

// Middle layer between manager and streams: it creates them, hands out their ids and keeps the
// arguments of the latest call. Its call log is separate from those of its streams, so a failure
// set here for CreateRender does not affect streams that already exist.
class FakeAdapter : public HAL::IAudioAdapter, public CallLog {
public:
    int32_t InitAllPorts() override { return Count("InitAllPorts"); }
    int32_t CreateRender(const HAL::AudioDeviceDescriptor& desc, const HAL::AudioSampleAttributes& attrs,
                         sptr<HAL::IAudioRender>& render, uint32_t& renderId) override;
    // Logs the id without checking that it was ever handed out, and leaves the stream in renders.
    // A test can therefore still inspect a stream after it was destroyed, and sees wrong or
    // repeated ids in destroyedIds.
    int32_t DestroyRender(uint32_t renderId) override;
    int32_t CreateCapture(const HAL::AudioDeviceDescriptor& desc, const HAL::AudioSampleAttributes& attrs,
                          sptr<HAL::IAudioCapture>& capture, uint32_t& captureId) override;
    // Uses the same list as DestroyRender. Ids are unique within one adapter, so the entries stay
    // distinguishable, and the list also shows the order in which streams were torn down.
    int32_t DestroyCapture(uint32_t captureId) override;
    int32_t GetPortCapability(const HAL::AudioPort& port, HAL::AudioPortCapability& capability) override
    {
        // The three port operations share lastPort, so check it right after the call of interest.
        lastPort = port;
        capability = capabilityAnswer;
        return Count("GetPortCapability");
    }
    int32_t SetPassthroughMode(const HAL::AudioPort& port, HAL::AudioPortPassthroughMode) override
    {
        lastPort = port;
        return Count("SetPassthroughMode");
    }
    int32_t GetPassthroughMode(const HAL::AudioPort& port, HAL::AudioPortPassthroughMode& mode) override
    {
        lastPort = port;
        // Independent of SetPassthroughMode, which keeps the port but drops the mode.
        mode = 2;
        return Count("GetPassthroughMode");
    }
    int32_t UpdateAudioRoute(const HAL::AudioRoute& route, int32_t& routeHandle) override
    {
        lastRoute = route;
        // With -1 the caller's routeHandle keeps its value, which shows what the caller does when
        // no handle is written. Set to 42, the caller receives 42. The value -1 itself therefore
        // cannot be delivered as an answer.
        if (routeHandleAnswer != -1) {
            routeHandle = routeHandleAnswer;
        }
        return Count("UpdateAudioRoute");
    }
    // The handle is not kept, so a test can check how often a route was released but not which
    // one.
    int32_t ReleaseAudioRoute(int32_t) override { return Count("ReleaseAudioRoute"); }
    int32_t SetExtraParams(HAL::AudioExtParamKey, const std::string& condition, const std::string& value) override
    {
        lastCondition = condition;
        lastValue = value;
        return Count("SetExtraParams");
    }
    int32_t GetExtraParams(HAL::AudioExtParamKey, const std::string& condition, std::string& value) override
    {
        lastCondition = condition;
        // Overwrites whatever the caller had in value, without recording it; lastValue still holds
        // the text of the latest SetExtraParams.
        value = extraAnswer;
        return Count("GetExtraParams");
    }
    // Keeps only the latest observer, replacing an earlier one, and does not call it. Tests fire
    // it through lastCallback.
    int32_t RegExtraParamObserver(const sptr<HAL::IAudioCallback>& callback, int8_t cookie) override
    {
        lastCallback = callback;
        lastCookie = cookie;
        return Count("RegExtraParamObserver");
    }

    // Starts above zero, so an id the caller left at 0 is not mistaken for a real one. It advances
    // only when a stream was created, and each adapter counts from 7 on its own, so ids from two
    // adapters can be equal.
    uint32_t nextId = 7;
    // Attempts, not successes: an id is added even when the destroy call is set to fail.
    std::vector<uint32_t> destroyedIds;
    // In creation order and never shortened here. The entry for a stream is the same object the
    // caller got, so results set on renders[0] steer the caller's next calls on it.
    std::vector<sptr<FakeRender>> renders;
    std::vector<sptr<FakeCapture>> captures;
    // Shared by CreateRender and CreateCapture and, like lastAttrs, written before the result is
    // chosen, so arguments of a refused creation can be checked too.
    HAL::AudioDeviceDescriptor lastDesc;
    HAL::AudioSampleAttributes lastAttrs;
    HAL::AudioPort lastPort;
    // Returned as it stands by GetPortCapability whatever port is asked for, so a test with
    // several ports must change it between calls.
    HAL::AudioPortCapability capabilityAnswer;
    HAL::AudioRoute lastRoute;
    int32_t routeHandleAnswer = -1;
    // Set by both the setter and the getter of the extra parameters; the key argument is not
    // recorded by either.
    std::string lastCondition;
    std::string lastValue;
    std::string extraAnswer;
    sptr<HAL::IAudioCallback> lastCallback;
    int8_t lastCookie = -1;
};

// Root of the doubles: a test fills in adapters, installs the manager with SetManager and
// afterwards reads the request lists.
class FakeManager : public HAL::IAudioManager, public CallLog {
public:
    int32_t GetAllAdapters(std::vector<HAL::AudioAdapterDescriptor>& descs) override
    {
        // The list is copied even if the call is set to fail. It is not tied to loading:
        // LoadAdapter accepts a descriptor that is absent from it.
        descs = adapters;
        return Count("GetAllAdapters");
    }
    int32_t LoadAdapter(const HAL::AudioAdapterDescriptor& desc, sptr<HAL::IAudioAdapter>& adapter) override;
    int32_t UnloadAdapter(const std::string& adapterName) override
    {
        // Only logged: the adapter stays in loaded, so its counters can still be read after the
        // unload, and a name that was never loaded is accepted.
        unloaded.push_back(adapterName);
        return Count("UnloadAdapter");
    }

    std::vector<HAL::AudioAdapterDescriptor> adapters;
    // Includes refused loads, so it can be longer than loaded; with one failed and one successful
    // load of the same name it has two entries and loaded has one.
    std::vector<HAL::AudioAdapterDescriptor> loadRequests;
    // Keyed by adapterName and filled only on success. Use find to check for an adapter, since the
    // subscript operator would insert a null entry for a missing name.
    std::map<std::string, sptr<FakeAdapter>> loaded;
    std::vector<std::string> unloaded;

private:
    // Held through the whole of LoadAdapter so that loadRequests and loaded change together. Count
    // takes the log's own mutex inside it, so the order is loadMutex_ first, and code holding the
    // log's mutex must not start a load. The other members are not covered by it.
    std::mutex loadMutex_;  // loads may come from several threads
};

// What IAudioManager::Get returns next (null: unreachable), and how often
// it was asked.
void SetManager(const sptr<FakeManager>& manager);
int GetCalls();

// A descriptor with ports named "<name>_port<i>".
HAL::AudioAdapterDescriptor Descriptor(const std::string& name, size_t ports);

}  // namespace fake

#endif

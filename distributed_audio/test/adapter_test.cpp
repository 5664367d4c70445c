// The adapter table: streams, capabilities, routes, extra parameters and
// the parameter observer.
#include <cstring>

#include "hal_fixture.h"

namespace fake {
namespace {

// Each test gets a freshly loaded adapter table and the fake remote adapter behind it. Tests
// script the fake through its results and answer fields, call the table, and then check what the
// fake recorded.
class AdapterTest : public HalFixture {
protected:
    void SetUp() override
    {
        HalFixture::SetUp();
        adapter_ = Load("daudio_0");
        ASSERT_NE(adapter_, nullptr);
        // This must follow the load, because indexing a map with a missing name would insert an
        // empty reference instead of finding the fake.
        remote_ = manager_->loaded["daudio_0"];
    }
    ::AudioRender* CreateRender()
    {
        ::AudioDeviceDescriptor desc = {1, 2, nullptr};
        ::AudioSampleAttributes attrs = NumberedAttributes();
        ::AudioRender* render = nullptr;
        // A fatal assertion cannot be used in a function that returns a value, so a failure is
        // only recorded here and callers check the pointer themselves.
        EXPECT_EQ(adapter_->CreateRender(adapter_, &desc, &attrs, &render), 0);
        return render;
    }

    ::AudioAdapter* adapter_ = nullptr;
    sptr<FakeAdapter> remote_;
};

// Operations that the adapter does not offer are null slots and not functions that return an
// error, so callers can test for them.
TEST_F(AdapterTest, TableSlots)
{
    EXPECT_EQ(adapter_->SetMicMute, nullptr);
    EXPECT_EQ(adapter_->GetMicMute, nullptr);
    EXPECT_EQ(adapter_->SetVoiceVolume, nullptr);
    EXPECT_EQ(adapter_->GetDeviceStatus, nullptr);
    EXPECT_NE(adapter_->RegExtraParamObserver, nullptr);
}

// Checks that a render is destroyed under the id the remote side gave it. The first render has id
// 7 and the second has id 8.
TEST_F(AdapterTest, RendersKeepTheRemoteIds)
{
    ::AudioRender* first = CreateRender();
    ::AudioRender* second = CreateRender();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][CreateRenderInternal]:The render ID: 8.", LEVEL_INFO));
    // Every attribute and the descriptor (null text: empty) cross on creation.
    EXPECT_EQ(remote_->lastAttrs.streamId, 13);
    EXPECT_EQ(remote_->lastAttrs.silenceThreshold, 12u);
    EXPECT_TRUE(remote_->lastAttrs.isSignedData);
    EXPECT_EQ(remote_->lastAttrs.period, 6u);
    EXPECT_EQ(remote_->lastDesc.pins, 2u);
    EXPECT_EQ(remote_->lastDesc.desc, "");

    // When the remote side refuses to destroy a render, the local context must survive, as the
    // Start call shows. Removing it first would leave the caller with a dead pointer and no way to
    // retry.
    remote_->results["DestroyRender"] = -5;
    EXPECT_EQ(adapter_->DestroyRender(adapter_, first), -5);
    EXPECT_EQ(first->control.Start(first), 0);  // still usable
    remote_->results["DestroyRender"] = 0;
    EXPECT_EQ(adapter_->DestroyRender(adapter_, first), 0);
    // Id 7 appears twice because the refused attempt and the retry both reached the fake. Id 8 is
    // absent, so the second render was not affected.
    EXPECT_EQ(remote_->destroyedIds, (std::vector<uint32_t>{7, 7}));
    EXPECT_EQ(second->control.Start(second), 0);
    EXPECT_EQ(remote_->renders[1]->Calls("Start"), 1);

    ::AudioRender stranger = {};
    // A table that this adapter did not create is accepted with 0 but not forwarded, so the remote
    // count stays at 2.
    EXPECT_EQ(adapter_->DestroyRender(adapter_, &stranger), 0);
    EXPECT_EQ(remote_->Calls("DestroyRender"), 2);

    remote_->results["CreateRender"] = -2;
    ::AudioDeviceDescriptor desc = {1, 2, "d"};
    ::AudioSampleAttributes attrs = NumberedAttributes();
    ::AudioRender* failed = second;
    // The output starts as a valid pointer on purpose. Finding null afterwards proves that a
    // failed creation clears it.
    EXPECT_EQ(adapter_->CreateRender(adapter_, &desc, &attrs, &failed), -2);
    EXPECT_EQ(failed, nullptr);
}

TEST_F(AdapterTest, CapturesKeepTheRemoteIds)
{
    ::AudioDeviceDescriptor desc = {1, 2, "mic"};
    ::AudioSampleAttributes attrs = NumberedAttributes();
    ::AudioCapture* capture = nullptr;
    ASSERT_EQ(adapter_->CreateCapture(adapter_, &desc, &attrs, &capture), 0);
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][CreateCaptureInternal]:The capture ID: 7.", LEVEL_INFO));
    EXPECT_EQ(remote_->lastDesc.desc, "mic");
    EXPECT_EQ(adapter_->DestroyCapture(adapter_, capture), 0);
    EXPECT_EQ(remote_->destroyedIds, (std::vector<uint32_t>{7}));
}

// The second query for the same port has to come from the cache: the fake is asked once, and both
// records point at the same formats array.
TEST_F(AdapterTest, CapabilitiesAreCachedWithTheirFormats)
{
    remote_->capabilityAnswer.deviceType = 4;
    remote_->capabilityAnswer.formatNum = 3;
    // The answer claims three formats but delivers two. The array must still have three elements,
    // with the missing one read as 0, because callers index up to formatNum.
    remote_->capabilityAnswer.formats = {1, 2};  // shorter than formatNum
    remote_->capabilityAnswer.channelCount = 2;
    remote_->capabilityAnswer.subPorts = {{1, "sub", 3}};
    ::AudioPort port = {PORT_OUT, 9, "out"};
    ::AudioPortCapability first = {};
    ::AudioPortCapability second = {};
    ASSERT_EQ(adapter_->GetPortCapability(adapter_, &port, &first), 0);
    ASSERT_EQ(adapter_->GetPortCapability(adapter_, &port, &second), 0);
    EXPECT_EQ(remote_->Calls("GetPortCapability"), 1);
    EXPECT_EQ(first.formats, second.formats);
    EXPECT_EQ(second.formatNum, 3u);
    EXPECT_EQ(second.formats[1], 2u);
    EXPECT_EQ(second.formats[2], 0u);
    EXPECT_EQ(second.deviceType, 4u);
    EXPECT_EQ(second.channelCount, 2u);
    // The fake sends one sub port, yet the record reports none, so the count and the pointer agree
    // that there is nothing to read.
    EXPECT_EQ(second.subPortsNum, 0u);
    EXPECT_EQ(second.subPorts, nullptr);
    EXPECT_EQ(remote_->lastPort.portName, "out");
}

// Probes both ends of the accepted range: 1 and 100 formats pass, while 0 and 101 are refused.
TEST_F(AdapterTest, CapabilityFormatCounts)
{
    struct Case {
        uint32_t formatNum;
        int32_t result;
    } cases[] = {{0, DAUDIO_HDF_ERR_INVALID_PARAM}, {1, 0}, {100, 0}, {101, DAUDIO_HDF_ERR_INVALID_PARAM}};
    // Each case uses a new port id. With a repeated id, the cached answer of an earlier case could
    // be returned and the new count would go untested.
    uint32_t portId = 0;
    for (const Case& c : cases) {
        remote_->capabilityAnswer.formatNum = c.formatNum;
        remote_->capabilityAnswer.formats.assign(c.formatNum, 5);
        ::AudioPort port = {PORT_OUT, portId++, "p"};
        ::AudioPortCapability capability = {};
        // 77 is a marker that the fake does not send, so finding it afterwards shows that a
        // refused answer wrote nothing.
        capability.deviceId = 77;
        EXPECT_EQ(adapter_->GetPortCapability(adapter_, &port, &capability), c.result) << c.formatNum;
        if (c.result != 0) {
            EXPECT_EQ(capability.deviceId, 77u) << "a failed query leaves the record";
            EXPECT_EQ(capability.formats, nullptr);
        } else {
            // Reading the last element, index 99 for a count of 100, checks that the array was
            // filled to its full length.
            EXPECT_EQ(capability.formats[c.formatNum - 1], 5u);
        }
    }
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][InitAudioPortCapability]:Init audio port capability, formatNum: 101.",
                       LEVEL_ERROR));
}

TEST_F(AdapterTest, PortsWithoutNamesAreRefused)
{
    ::AudioPort port = {PORT_OUT, 1, nullptr};
    ::AudioPortCapability capability = {};
    ::AudioPortPassthroughMode mode = PORT_PASSTHROUGH_LPCM;
    EXPECT_EQ(adapter_->GetPortCapability(adapter_, &port, &capability), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(adapter_->SetPassthroughMode(adapter_, &port, mode), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(adapter_->GetPassthroughMode(adapter_, &port, &mode), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][GetPassthroughModeInternal]:Address pointer is null", LEVEL_ERROR));
    // Only the name changes between the refused call and this one, so the null name was the reason
    // for the refusal. The mode starts as LPCM, which makes RAW visible as a value written by the
    // call.
    port.portName = "named";
    EXPECT_EQ(adapter_->GetPassthroughMode(adapter_, &port, &mode), 0);
    EXPECT_EQ(mode, PORT_PASSTHROUGH_RAW);
}

// The node type decides which member of ext is converted. The test covers device, mix and session
// nodes as well as a type without a conversion.
TEST_F(AdapterTest, RoutesConvertNodesByType)
{
    std::string longText(40, 'x');
    ::AudioRouteNode sources[3] = {};
    sources[0].portId = 1;
    sources[0].type = AUDIO_PORT_DEVICE_TYPE;
    // The text has 40 characters and is expected to arrive cut to 32. The next source has a null
    // text, which must arrive as an empty string.
    sources[0].ext.device = {5, 6, longText.c_str()};
    sources[1].type = AUDIO_PORT_DEVICE_TYPE;
    sources[1].ext.device = {1, 1, nullptr};
    sources[2].portId = 3;
    sources[2].role = 4;
    // Type 7 matches no known kind. Port id, role and type still cross, but the mix values 8 and 9
    // must not, so moduleId is expected to be 0.
    sources[2].type = 7;
    sources[2].ext.mix = {8, 9};
    ::AudioRouteNode sinks[2] = {};
    sinks[0].type = AUDIO_PORT_MIX_TYPE;
    sinks[0].ext.mix = {21, 22};
    sinks[1].type = AUDIO_PORT_SESSION_TYPE;
    sinks[1].ext.session = {31};
    ::AudioRoute route = {3, sources, 2, sinks};
    int32_t handle = 0;
    ASSERT_EQ(adapter_->UpdateAudioRoute(adapter_, &route, &handle), 0);
    // The handle was 0 before the call, so -1 shows that it was written.
    EXPECT_EQ(handle, -1);
    const HAL::AudioRoute& sent = remote_->lastRoute;
    ASSERT_EQ(sent.sources.size(), 3u);
    ASSERT_EQ(sent.sinks.size(), 2u);
    EXPECT_EQ(sent.sources[0].device.desc, std::string(32, 'x'));
    EXPECT_EQ(sent.sources[0].device.type, 6);
    EXPECT_EQ(sent.sources[1].device.desc, "");
    EXPECT_EQ(sent.sources[2].portId, 3);
    EXPECT_EQ(sent.sources[2].role, 4);
    EXPECT_EQ(sent.sources[2].type, 7);
    EXPECT_EQ(sent.sources[2].mix.moduleId, 0) << "an unknown type carries no extension";
    EXPECT_EQ(sent.sinks[0].mix.streamId, 22);
    EXPECT_EQ(sent.sinks[1].session.sessionType, 31);
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][ConvertAudioRouteNodeToHAL]:Unknown node Type", LEVEL_DEBUG));
    EXPECT_TRUE(Logged("[DAudioAdapterInternal][ConvertAudioRouteNodeToHAL]:Convert audio route node To HAL, [Mix] "
                       "moduleId: 21 streamId: 22.",
                       LEVEL_DEBUG));

    // Empty lists still reach the remote side, and the handle is written
    // whatever the result.
    ::AudioRoute empty = {0, nullptr, 0, nullptr};
    remote_->routeHandleAnswer = 5;
    remote_->results["UpdateAudioRoute"] = -8;
    EXPECT_EQ(adapter_->UpdateAudioRoute(adapter_, &empty, &handle), -8);
    EXPECT_EQ(handle, 5);
    EXPECT_EQ(remote_->Calls("UpdateAudioRoute"), 2);
}

// The terminator counts towards the length: 11 characters fail in 10 bytes, while 10 characters
// fit in 11. Lengths of 0 and -4 fail as well. Unlike the stream slots, this one does not shorten
// the answer.
TEST_F(AdapterTest, ExtraParamsFailWhenTheAnswerDoesNotFit)
{
    struct Case {
        std::string answer;
        int32_t length;
        int32_t result;
    } cases[] = {{"abcdefghijk", 10, DAUDIO_HDF_FAILURE}, {"abcdefghij", 11, 0}, {"a", 0, DAUDIO_HDF_FAILURE},
                 {"a", -4, DAUDIO_HDF_FAILURE}};
    for (const Case& c : cases) {
        remote_->extraAnswer = c.answer;
        char buffer[16];
        // The fill character makes stray writes visible, which the check for lengths of 0 and
        // below depends on.
        std::memset(buffer, '#', sizeof(buffer));
        EXPECT_EQ(adapter_->GetExtraParams(adapter_, AUDIO_EXT_PARAM_KEY_VOLUME, "query", buffer, c.length), c.result)
            << c.answer << " in " << c.length;
        if (c.result == 0) {
            EXPECT_STREQ(buffer, c.answer.c_str());
        }
        if (c.length <= 0) {
            EXPECT_EQ(buffer[0], '#') << "nothing is written for a length of " << c.length;
        }
    }
    EXPECT_EQ(remote_->lastCondition, "query");
    // Earlier cases also logged failures, so the log is emptied to make the search below see only
    // the next call.
    ForgetLogs();
    remote_->extraAnswer = "abcdefghijk";
    char buffer[10];
    adapter_->GetExtraParams(adapter_, AUDIO_EXT_PARAM_KEY_VOLUME, "query", buffer, sizeof(buffer));
    bool found = false;
    for (const auto& record : logs_.Take()) {
        // Only the start of the message is compared, because it ends with the error number
        // returned by the copy function. A result of 0 from rfind with position 0 means that the
        // message begins with this text.
        found = found || (record.message.rfind("[DAudioAdapterInternal][GetExtraParamsInternal]:Strcpy_s failed!, ret: ", 0) == 0 &&
                          record.level == LEVEL_ERROR);
    }
    EXPECT_TRUE(found);
}

struct ParamCall {
    int calls = 0;
    AudioExtParamKey key = AUDIO_EXT_PARAM_KEY_NONE;
    std::string condition;
    std::string value;
    void* cookie = nullptr;
};
// The observer is a plain function without captures, and its cookie is itself under test, so the
// calls are recorded in a global. The test resets it before use.
ParamCall g_paramCall;

int32_t ParamObserver(AudioExtParamKey key, const char* condition, const char* value, void*, void* cookie)
{
    ++g_paramCall.calls;
    g_paramCall.key = key;
    g_paramCall.condition = condition;
    g_paramCall.value = value;
    g_paramCall.cookie = cookie;
    // The failure value is deliberate: the test expects the callback to return 0 anyway, so the
    // observer's result must not reach the remote side.
    return -1;
}

// Registering the same observer again succeeds without a remote call, and the first cookie stays
// in force even though the second call passed another one.
TEST_F(AdapterTest, ParamObserverRegistersOnceAndHidesTheResult)
{
    int firstCookie = 0;
    int secondCookie = 0;
    ASSERT_EQ(adapter_->RegExtraParamObserver(adapter_, ParamObserver, &firstCookie), 0);
    ASSERT_EQ(adapter_->RegExtraParamObserver(adapter_, ParamObserver, &secondCookie), 0);
    EXPECT_EQ(remote_->Calls("RegExtraParamObserver"), 1);
    // The cookie is an address in this process, so it stays local. The remote side receives 0 and
    // the callback object supplies the real pointer later.
    EXPECT_EQ(remote_->lastCookie, 0);
    sptr<HAL::IAudioCallback> callback = remote_->lastCallback;
    ASSERT_NE(callback, nullptr);
    EXPECT_FALSE(callback->IsProxy());
    EXPECT_EQ(callback->GetDesc(), u"mivo.zoqa.distributed_audio.audio.v1_0.IAudioCallback");
    // The starting values differ from the expected 1 and 0, so both outputs are shown to be
    // written.
    uint32_t major = 0;
    uint32_t minor = 9;
    EXPECT_EQ(callback->GetVersion(major, minor), 0);
    EXPECT_EQ(major, 1u);
    EXPECT_EQ(minor, 0u);

    int8_t reserved = 0;
    int8_t cookie = 0;
    g_paramCall = {};
    // The cookie passed here is a plain number from the remote side. The observer must get the
    // address registered locally, which is checked against firstCookie below.
    EXPECT_EQ(callback->ParamCallback(AUDIO_EXT_PARAM_KEY_STATUS, "cond", "val", reserved, cookie), 0);
    EXPECT_EQ(g_paramCall.calls, 1);
    EXPECT_EQ(g_paramCall.key, AUDIO_EXT_PARAM_KEY_STATUS);
    EXPECT_EQ(g_paramCall.condition, "cond");
    EXPECT_EQ(g_paramCall.value, "val");
    EXPECT_EQ(g_paramCall.cookie, &firstCookie);
    // A render event on a parameter callback is accepted with 0 but must not reach the observer,
    // so the call count stays at 1.
    EXPECT_EQ(callback->RenderCallback(AUDIO_RENDER_FULL, reserved, cookie), 0);
    EXPECT_EQ(g_paramCall.calls, 1);

    // A refused registration leaves none behind.
    remote_->results["RegExtraParamObserver"] = -6;
    // A different observer is not treated as a repeat, so it goes to the remote side and is
    // refused there.
    auto other = [](AudioExtParamKey, const char*, const char*, void*, void*) { return 0; };
    EXPECT_EQ(adapter_->RegExtraParamObserver(adapter_, other, nullptr), -6);
    remote_->results["RegExtraParamObserver"] = 0;
    EXPECT_EQ(adapter_->RegExtraParamObserver(adapter_, ParamObserver, &secondCookie), 0);
    // The three calls are the first registration, the refused one and the last one. Had the first
    // registration survived the refusal, the last would have counted as a repeat and the total
    // would be 2.
    EXPECT_EQ(remote_->Calls("RegExtraParamObserver"), 3);
}

// Null arguments are refused with the parameter error. The complete SetExtraParams call in between
// shows that the slot works once its condition is given.
TEST_F(AdapterTest, MissingArgumentsAndProxy)
{
    EXPECT_EQ(adapter_->InitAllPorts(nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
    EXPECT_EQ(adapter_->SetExtraParams(adapter_, AUDIO_EXT_PARAM_KEY_VOLUME, nullptr, "v"),
              DAUDIO_HDF_ERR_INVALID_PARAM);
    ASSERT_EQ(adapter_->SetExtraParams(adapter_, AUDIO_EXT_PARAM_KEY_VOLUME, "c", "v"), 0);
    EXPECT_EQ(remote_->lastValue, "v");
    EXPECT_EQ(adapter_->RegExtraParamObserver(adapter_, nullptr, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
    ::AudioRoute route = {0, nullptr, 0, nullptr};
    // The route itself is valid though empty, so the missing handle output alone causes the
    // refusal.
    EXPECT_EQ(adapter_->UpdateAudioRoute(adapter_, &route, nullptr), DAUDIO_HDF_ERR_INVALID_PARAM);
}

}  // namespace
}  // namespace fake

// daudio_hal_sim --config FILE: serves "daudio_primary_service" from the
// adapters of a configuration file. Renders write their PCM into a WAV
// file, captures read one (or make a sine), render callbacks come from a
// thread of the simulator, and fault switches make operations fail. Every
// call it serves is logged on standard output, one line each.
//
// Configuration, one directive a line ('#' starts a comment):
//   adapter NAME PORTS            an adapter with PORTS ports "NAME_p<i>"
//   adapter_long LENGTH PORTS     an adapter whose name is LENGTH 'a's
//   render_out PATH               the WAV file renders write (else none)
//   capture_in PATH               the WAV file captures read (else a sine)
//   fail OPERATION CODE           OPERATION returns CODE
//   short_capture BYTES           capture frames carry BYTES bytes
//   extra_answer LENGTH           GetExtraParams answers LENGTH 'x's
//   callback_delay_ms N           a render callback N ms after registration
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "ipc_skeleton.h"
#include "ipc_types.h"
#include "v1_0/iaudio_manager.h"
#include "wav_file.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace {
using namespace MIVO;
using namespace MIVO::ZOQA;
using namespace MIVO::ZOQA::DistributedAudio::Audio::V1_0;

// Parses a configuration file into one SimConfig, gives it to a manager object, registers that
// object as a service and then lends the main thread to IPC. From there the manager makes
// adapters, and an adapter makes render and capture streams. All of them read the manager's single
// configuration through references, so the manager must outlive them. An operation looks up a
// fault code under its own name and returns it, 0 meaning success. Stream maps and byte counters
// sit behind a mutex because calls can come in on several IPC threads, while callbacks run on
// detached threads that hold no pointer to simulator objects.
constexpr int32_t SAMGR_ERR_ID_IN_USE = 17;
// Length of a captured buffer unless short_capture is set. With 4-byte frames (16-bit stereo) it
// holds 480 frames, which is 10 ms at 48000 Hz.
constexpr uint32_t CAPTURE_FRAME_BYTES = 1920;

std::mutex g_outMutex;
// Declared apart from the definition because GCC does not accept the attribute in this position on
// a definition. It makes the compiler check the arguments against the format string.
void LogLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void LogLine(const char* fmt, ...)
{
    // Held over all the printing calls, so that lines from IPC threads and callback threads do not
    // mix. Callers may hold their own mutex here, since LogLine takes no other lock.
    std::lock_guard<std::mutex> lock(g_outMutex);
    va_list args;
    va_start(args, fmt);
    vprintf(fmt, args);
    va_end(args);
    printf("\n");
    // Standard output is block-buffered when it is a pipe or a file; without the flush a reader
    // there would see lines late, and _exit on SIGTERM would drop them.
    fflush(stdout);
}

struct SimConfig {
    std::vector<AudioAdapterDescriptor> adapters;
    std::string renderOut;  // empty: rendered bytes are counted, not kept
    std::string captureIn;
    // Operation name to return code. Names are not checked, so a misspelt one is accepted and has
    // no effect.
    std::map<std::string, int32_t> failures;
    // -1 means not set and gives CAPTURE_FRAME_BYTES; 0 is a real setting and gives empty frames.
    int64_t shortCapture = -1;
    // -1 means not set; the answer is then an empty string, the same as for 0.
    int64_t extraAnswer = -1;
    int64_t callbackDelayMs = 50;

    // Gives 0 for an operation without a fail line. The lookup is by bare name, so "fail
    // GetExtraParams -3" hits the adapter's operation and the streams' operation alike. It uses
    // find because operator[] cannot be called on a const map.
    int32_t Fault(const std::string& operation) const
    {
        auto it = failures.find(operation);
        return it == failures.end() ? 0 : it->second;
    }
};

// Reads the text line by line and stops at the first bad one, returning false with error set;
// config then keeps what the earlier lines put in it. Words after the ones a directive needs are
// ignored.
bool ParseConfig(const std::string& text, SimConfig& config, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Without a '#', find gives npos and substr keeps the whole line. A '#' cuts the line
        // wherever it stands, even inside a path or a name.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string directive;
        // Blank lines and pure comment lines hold no word and are skipped, but they have been
        // counted, so error messages name the true line.
        if (!(words >> directive)) {
            continue;
        }
        bool ok = true;
        if (directive == "adapter" || directive == "adapter_long") {
            std::string name;
            long long length = 0;
            long long ports = 0;
            if (directive == "adapter") {
                ok = static_cast<bool>(words >> name >> ports);
            } else {
                ok = static_cast<bool>(words >> length >> ports) && length > 0 && length <= 100000;
                // A rejected length gives an empty name: a negative one, cast to size_t, would ask
                // for a huge string.
                name.assign(ok ? static_cast<size_t>(length) : 0, 'a');
            }
            // The range check comes after ok, so ports is judged only when it was really read.
            // Zero ports is valid and gives an adapter with an empty port list.
            ok = ok && ports >= 0 && ports <= 1000;
            if (ok) {
                AudioAdapterDescriptor desc;
                desc.adapterName = name;
                for (long long i = 0; i < ports; ++i) {
                    // "adapter mic 2" gives port 0 "mic_p0" and port 1 "mic_p1". For adapter_long
                    // the ports are "long_p0" and so on, so that only the adapter name is long.
                    desc.ports.push_back({1, static_cast<uint32_t>(i), (directive == "adapter" ? name : "long") + "_p" +
                                                                           std::to_string(i)});
                }
                config.adapters.push_back(std::move(desc));
            }
        } else if (directive == "render_out") {
            // Reading stops at white space, so a path cannot contain a blank. A repeated directive
            // replaces the earlier path.
            ok = static_cast<bool>(words >> config.renderOut);
        } else if (directive == "capture_in") {
            ok = static_cast<bool>(words >> config.captureIn);
        } else if (directive == "fail") {
            std::string operation;
            int32_t code = 0;
            ok = static_cast<bool>(words >> operation >> code);
            // The last line for an operation wins, and code 0 cancels an earlier fault.
            config.failures[operation] = code;
        } else if (directive == "short_capture") {
            ok = static_cast<bool>(words >> config.shortCapture) && config.shortCapture >= 0;
        } else if (directive == "extra_answer") {
            // The upper bound limits the string that each GetExtraParams call builds.
            ok = static_cast<bool>(words >> config.extraAnswer) && config.extraAnswer >= 0 &&
                 config.extraAnswer <= 1000000;
        } else if (directive == "callback_delay_ms") {
            ok = static_cast<bool>(words >> config.callbackDelayMs) && config.callbackDelayMs >= 0;
        } else {
            ok = false;
        }
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

// Stream operations shared by renders and captures: logged and answered
// from the sample attributes.
template <typename Interface>
class SimStream : public Interface {
public:
    // Keeps a reference to config but a copy of attrs, since attrs belongs to the call that
    // creates the stream.
    SimStream(const SimConfig& config, const AudioSampleAttributes& attrs) : config_(config), attrs_(attrs) {}

    int32_t CheckSceneCapability(const AudioSceneDescriptor& scene, bool& supported) override
    {
        LogLine("check_scene %u desc=%s", scene.scene, scene.desc.desc.c_str());
        supported = true;
        // Outputs are filled before the fault is looked up, here and in the getters below, so a
        // caller sees them set even when the status is an error.
        return config_.Fault("CheckSceneCapability");
    }
    int32_t SelectScene(const AudioSceneDescriptor& scene) override
    {
        LogLine("select_scene %u", scene.scene);
        return config_.Fault("SelectScene");
    }
    int32_t SetMute(bool mute) override
    {
        // The value is stored even when a fault is configured, so GetMute then gives the new value
        // although SetMute reported an error. Volume and gain work the same way.
        mute_ = mute;
        return config_.Fault("SetMute");
    }
    int32_t GetMute(bool& mute) override
    {
        mute = mute_;
        return config_.Fault("GetMute");
    }
    int32_t SetVolume(float volume) override
    {
        volume_ = volume;
        return config_.Fault("SetVolume");
    }
    int32_t GetVolume(float& volume) override
    {
        volume = volume_;
        return config_.Fault("GetVolume");
    }
    int32_t GetGainThreshold(float& min, float& max) override
    {
        min = 0.0f;
        max = 1.0f;
        return config_.Fault("GetGainThreshold");
    }
    int32_t GetGain(float& gain) override
    {
        gain = gain_;
        return config_.Fault("GetGain");
    }
    int32_t SetGain(float gain) override
    {
        gain_ = gain;
        return config_.Fault("SetGain");
    }
    int32_t GetFrameSize(uint64_t& size) override
    {
        size = Format().FrameBytes();
        return config_.Fault("GetFrameSize");
    }
    int32_t GetFrameCount(uint64_t& count) override
    {
        // Always counts from the default buffer size, whatever short_capture says: 1920 bytes in
        // 4-byte frames give 480.
        count = CAPTURE_FRAME_BYTES / Format().FrameBytes();
        return config_.Fault("GetFrameCount");
    }
    int32_t SetSampleAttributes(const AudioSampleAttributes& attrs) override
    {
        // The request is logged and attrs_ stays as it was at creation, so the frame size used for
        // positions and the WAV header cannot change in mid-stream.
        LogLine("set_sample_attributes type=%d format=%u rate=%u channels=%u period=%u stream=%d", attrs.type,
                attrs.format, attrs.sampleRate, attrs.channelCount, attrs.period, attrs.streamId);
        return config_.Fault("SetSampleAttributes");
    }
    int32_t GetSampleAttributes(AudioSampleAttributes& attrs) override
    {
        attrs = attrs_;
        return config_.Fault("GetSampleAttributes");
    }
    int32_t GetCurrentChannelId(uint32_t& channelId) override
    {
        channelId = 0;
        return config_.Fault("GetCurrentChannelId");
    }
    int32_t SetExtraParams(const std::string& keyValueList) override
    {
        LogLine("stream_set_extra_params %s", keyValueList.c_str());
        return config_.Fault("SetExtraParams");
    }
    int32_t GetExtraParams(std::string& keyValueList) override
    {
        // The cast is reached only for values of 0 or more; -1 would otherwise turn into a huge
        // length.
        keyValueList = config_.extraAnswer >= 0 ? std::string(static_cast<size_t>(config_.extraAnswer), 'x') : "";
        return config_.Fault("GetExtraParams");
    }
    int32_t ReqMmapBuffer(int32_t, AudioMmapBufferDescriptor&) override { return config_.Fault("ReqMmapBuffer"); }
    int32_t GetMmapPosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        frames = 0;
        time = {};
        return config_.Fault("GetMmapPosition");
    }
    int32_t Start() override
    {
        LogLine("start");
        return config_.Fault("Start");
    }
    int32_t Stop() override
    {
        LogLine("stop");
        return config_.Fault("Stop");
    }
    int32_t Pause() override { return config_.Fault("Pause"); }
    int32_t Resume() override { return config_.Fault("Resume"); }
    int32_t Flush() override { return config_.Fault("Flush"); }
    int32_t TurnStandbyMode() override { return config_.Fault("TurnStandbyMode"); }
    int32_t AudioDevDump(int32_t, int32_t) override { return config_.Fault("AudioDevDump"); }

protected:
    // Turns the creation attributes into a WAV format, replacing what is not usable. All zeros
    // become 48000 Hz, 2 channels, 16 bits; format 3 becomes 24 bits, while format 9 falls back to
    // 16. Frame sizes and positions are computed from this result, so both streams count in the
    // same way.
    daudio_sim::WavFormat Format() const
    {
        daudio_sim::WavFormat format;
        format.sampleRate = attrs_.sampleRate == 0 ? 48000 : attrs_.sampleRate;
        format.channels = static_cast<uint16_t>(attrs_.channelCount == 0 ? 2 : attrs_.channelCount);
        // AudioFormat: 1 8-bit, 2 16-bit, 3 24-bit, 4 32-bit PCM.
        format.bitsPerSample = static_cast<uint16_t>(attrs_.format >= 1 && attrs_.format <= 4 ? attrs_.format * 8 : 16);
        return format;
    }
    static AudioTimeStamp Now()
    {
        timespec now = {};
        // The monotonic clock does not jump when the wall time is set, so differences between two
        // positions stay meaningful. It is not a time of day.
        clock_gettime(CLOCK_MONOTONIC, &now);
        return {now.tv_sec, now.tv_nsec};
    }

    // Refers to the configuration inside SimManager; a stream must not be used after the manager
    // is gone.
    const SimConfig& config_;
    const AudioSampleAttributes attrs_;
    bool mute_ = false;
    float volume_ = 1.0f;
    float gain_ = 1.0f;
};

// Playback stream that appends each frame to the WAV file, or just counts bytes when no file is
// configured. mutex_ guards the file and the counters.
class SimRender : public SimStream<IAudioRender> {
public:
    SimRender(const SimConfig& config, const AudioSampleAttributes& attrs) : SimStream(config, attrs)
    {
        if (!config.renderOut.empty()) {
            // Opening with "wb" empties an existing file. The header is written at once, so a
            // stream that never gets a frame still leaves a header with a data size of 0. If the
            // open fails, creation still succeeds and RenderFrame reports the error.
            file_ = fopen(config.renderOut.c_str(), "wb");
            WriteHeader();
        }
    }
    ~SimRender() override
    {
        if (file_ != nullptr) {
            fclose(file_);
        }
    }

    int32_t GetLatency(uint32_t& ms) override
    {
        ms = 20;
        return config_.Fault("GetLatency");
    }
    int32_t RenderFrame(const std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        // Checked first, so a faulted call writes nothing, counts nothing and leaves replyBytes
        // untouched.
        int32_t fault = config_.Fault("RenderFrame");
        if (fault != 0) {
            return fault;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // With a configured path, a file that did not open or a short write gives -1, and the
        // frame is not counted. Without a path the whole test is skipped.
        if (!config_.renderOut.empty() &&
            (file_ == nullptr || fwrite(frame.data(), 1, frame.size(), file_) != frame.size())) {
            return -1;
        }
        dataBytes_ += frame.size();
        // The header always names the bytes written so far.
        WriteHeader();
        replyBytes = frame.size();
        ++frames_;
        return 0;
    }
    int32_t GetRenderPosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Derived from accepted bytes and not from elapsed time: two buffers of 1920 bytes in
        // 4-byte frames give 960.
        frames = dataBytes_ / Format().FrameBytes();
        time = Now();
        LogLine("render_position %llu", static_cast<unsigned long long>(frames));
        return config_.Fault("GetRenderPosition");
    }
    int32_t SetRenderSpeed(float) override { return config_.Fault("SetRenderSpeed"); }
    int32_t GetRenderSpeed(float& speed) override
    {
        speed = 1.0f;
        return config_.Fault("GetRenderSpeed");
    }
    int32_t SetChannelMode(AudioChannelMode) override { return config_.Fault("SetChannelMode"); }
    int32_t GetChannelMode(AudioChannelMode& mode) override
    {
        mode = 0;
        return config_.Fault("GetChannelMode");
    }
    int32_t RegCallback(const sptr<IAudioCallback>& callback, int8_t cookie) override
    {
        LogLine("reg_callback cookie=%d", cookie);
        int32_t fault = config_.Fault("RegCallback");
        if (fault != 0) {
            return fault;
        }
        // Copied to a local so that the thread does not need this object, which may be destroyed
        // before the delay has passed.
        int64_t delay = config_.callbackDelayMs;
        // The sptr is captured by value and keeps the callback alive until the thread ends. The
        // thread is detached, so registration returns without waiting for the delay or for the
        // callback's answer.
        std::thread([callback, delay] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            int8_t reserved = 0;
            int8_t cookieByte = 0;
            int32_t result = callback->RenderCallback(0, reserved, cookieByte);
            LogLine("render_callback result=%d", result);
        }).detach();
        return 0;
    }
    int32_t DrainBuffer(AudioDrainNotifyType& type) override
    {
        type = 0;
        return config_.Fault("DrainBuffer");
    }

private:
    // Rewrites the header in place at the start of the file, which relies on its length being the
    // same each time. RenderFrame calls this with mutex_ held, so it must not lock the mutex
    // itself.
    void WriteHeader()
    {
        if (file_ == nullptr) {
            return;
        }
        std::vector<uint8_t> header = daudio_sim::WavHeader(Format(), static_cast<uint32_t>(dataBytes_));
        fseek(file_, 0, SEEK_SET);
        fwrite(header.data(), 1, header.size(), file_);
        // Back to the end, or the next frame would be written over the audio already there. The
        // flush then brings header and data to the file after each frame, so it stays readable if
        // the process is ended by a signal.
        fseek(file_, 0, SEEK_END);
        fflush(file_);
    }

    std::mutex mutex_;
    FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
    uint64_t frames_ = 0;
};

class SimCapture : public SimStream<IAudioCapture> {
public:
    SimCapture(const SimConfig& config, const AudioSampleAttributes& attrs) : SimStream(config, attrs)
    {
        std::string error;
        daudio_sim::WavFormat format;
        // A source that cannot be read is logged and does not stop creation; while source_ is
        // empty, CaptureFrame makes the sine. The format found in the file stays in a local and is
        // not compared with the attributes.
        if (!config.captureIn.empty() && !daudio_sim::ReadWav(config.captureIn, format, source_, error)) {
            LogLine("capture_source_error %s", error.c_str());
        }
    }

    int32_t CaptureFrame(std::vector<int8_t>& frame, uint64_t& replyBytes) override
    {
        int32_t fault = config_.Fault("CaptureFrame");
        if (fault != 0) {
            return fault;
        }
        size_t bytes = config_.shortCapture >= 0 ? static_cast<size_t>(config_.shortCapture) : CAPTURE_FRAME_BYTES;
        std::lock_guard<std::mutex> lock(mutex_);
        frame.resize(bytes);
        // offset_ runs on from call to call, so consecutive frames join without a gap. Past the
        // end of the source it keeps growing and the bytes are 0: the file is not looped, and
        // silence follows it.
        for (size_t i = 0; i < bytes; ++i, ++offset_) {
            frame[i] = static_cast<int8_t>(source_.empty() ? SineByte(offset_)
                                                           : (offset_ < source_.size() ? source_[offset_] : 0));
        }
        replyBytes = bytes;
        return 0;
    }
    int32_t GetCapturePosition(uint64_t& frames, AudioTimeStamp& time) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counts every byte handed out, including the silence after the source's end.
        frames = offset_ / Format().FrameBytes();
        time = Now();
        return config_.Fault("GetCapturePosition");
    }

private:
    // 16-bit stereo 440 Hz.
    uint8_t SineByte(uint64_t offset) const
    {
        // Four bytes make one stereo frame, so both channels get the same sample, low byte first.
        // Frame 27 covers offsets 108 to 111: the sine gives 7999, which is 0x1F3F, and the bytes
        // are 3F 1F 3F 1F.
        uint64_t frameIndex = offset / 4;
        auto sample = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440.0 * frameIndex / 48000.0));
        return static_cast<uint8_t>(offset % 2 == 0 ? sample & 0xFF : (sample >> 8) & 0xFF);
    }

    std::mutex mutex_;
    std::vector<uint8_t> source_;
    uint64_t offset_ = 0;
};

// Creates the streams and owns them by id. mutex_ guards the two maps and the id counter.
class SimAdapter : public IAudioAdapter {
public:
    SimAdapter(const SimConfig& config, std::string name) : config_(config), name_(std::move(name)) {}

    int32_t InitAllPorts() override
    {
        LogLine("init_all_ports %s", name_.c_str());
        return config_.Fault("InitAllPorts");
    }
    int32_t CreateRender(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                         sptr<IAudioRender>& render, uint32_t& renderId) override
    {
        // A faulted create returns before an id is taken, so ids stay consecutive over the creates
        // that succeed.
        int32_t fault = config_.Fault("CreateRender");
        if (fault != 0) {
            return fault;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        renderId = nextId_++;
        sptr<IAudioRender> made(new SimRender(config_, attrs));
        // The map holds one reference and the caller gets another, so the stream lives on until
        // DestroyRender has been called and the caller's reference is gone as well.
        renders_[renderId] = made;
        render = made;
        LogLine("create_render id=%u desc=%s rate=%u channels=%u format=%u", renderId, desc.desc.c_str(),
                attrs.sampleRate, attrs.channelCount, attrs.format);
        return 0;
    }
    int32_t DestroyRender(uint32_t renderId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LogLine("destroy_render id=%u", renderId);
        // Erasing an unknown id does nothing and is not reported. The entry is removed even when a
        // fault code is returned.
        renders_.erase(renderId);
        return config_.Fault("DestroyRender");
    }
    int32_t CreateCapture(const AudioDeviceDescriptor& desc, const AudioSampleAttributes& attrs,
                          sptr<IAudioCapture>& capture, uint32_t& captureId) override
    {
        int32_t fault = config_.Fault("CreateCapture");
        if (fault != 0) {
            return fault;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        captureId = nextId_++;
        sptr<IAudioCapture> made(new SimCapture(config_, attrs));
        captures_[captureId] = made;
        capture = made;
        LogLine("create_capture id=%u desc=%s", captureId, desc.desc.c_str());
        return 0;
    }
    int32_t DestroyCapture(uint32_t captureId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        LogLine("destroy_capture id=%u", captureId);
        captures_.erase(captureId);
        return config_.Fault("DestroyCapture");
    }
    int32_t GetPortCapability(const AudioPort& port, AudioPortCapability& capability) override
    {
        LogLine("get_port_capability %u %s", port.portId, port.portName.c_str());
        capability.deviceType = 1;
        // Has to match the length of the formats list below. The answer is the same whichever port
        // is asked about.
        capability.formatNum = 2;
        capability.formats = {1, 2};
        capability.channelCount = 2;
        return config_.Fault("GetPortCapability");
    }
    int32_t SetPassthroughMode(const AudioPort&, AudioPortPassthroughMode mode) override
    {
        // One mode is kept for the whole adapter; the port is ignored, so a value set for one port
        // is read back for another.
        mode_ = mode;
        return config_.Fault("SetPassthroughMode");
    }
    int32_t GetPassthroughMode(const AudioPort&, AudioPortPassthroughMode& mode) override
    {
        mode = mode_;
        return config_.Fault("GetPassthroughMode");
    }
    int32_t UpdateAudioRoute(const AudioRoute& route, int32_t& routeHandle) override
    {
        // Walks through pointers to avoid copying the lists: sources are logged first, then sinks.
        // Empty lists log nothing.
        for (const auto* list : {&route.sources, &route.sinks}) {
            for (const AudioRouteNode& node : *list) {
                LogLine("route_node port=%d role=%d type=%d device=%d/%d/%s mix=%d/%d session=%d", node.portId,
                        node.role, node.type, node.device.moduleId, node.device.type, node.device.desc.c_str(),
                        node.mix.moduleId, node.mix.streamId, node.session.sessionType);
            }
        }
        // Every route gets this same handle, and ReleaseAudioRoute does not look at the one it is
        // given.
        routeHandle = 1;
        return config_.Fault("UpdateAudioRoute");
    }
    int32_t ReleaseAudioRoute(int32_t) override { return config_.Fault("ReleaseAudioRoute"); }
    int32_t SetExtraParams(AudioExtParamKey key, const std::string& condition, const std::string& value) override
    {
        LogLine("set_extra_params %d %s %s", key, condition.c_str(), value.c_str());
        return config_.Fault("SetExtraParams");
    }
    int32_t GetExtraParams(AudioExtParamKey, const std::string&, std::string& value) override
    {
        value = config_.extraAnswer >= 0 ? std::string(static_cast<size_t>(config_.extraAnswer), 'x') : "";
        return config_.Fault("GetExtraParams");
    }
    int32_t RegExtraParamObserver(const sptr<IAudioCallback>& callback, int8_t cookie) override
    {
        LogLine("reg_extra_param_observer cookie=%d", cookie);
        int32_t fault = config_.Fault("RegExtraParamObserver");
        if (fault == 0) {
            // Starts at once, without the configured delay, so the callback can arrive before the
            // registering call has returned. The captured sptr keeps the callback alive.
            std::thread([callback] {
                int8_t reserved = 0;
                int8_t cookieByte = 0;
                // The callback is evaluated as an argument, before LogLine takes its lock, so a
                // slow answer does not hold up other log lines.
                LogLine("param_callback result=%d", callback->ParamCallback(1, "sim", "changed", reserved, cookieByte));
            }).detach();
        }
        return fault;
    }

private:
    const SimConfig& config_;
    const std::string name_;
    std::mutex mutex_;
    // Shared by renders and captures, so an id is unique within the adapter: a render gets 100 and
    // a capture made next gets 101. Destroyed ids are not used again.
    uint32_t nextId_ = 100;
    std::map<uint32_t, sptr<IAudioRender>> renders_;
    std::map<uint32_t, sptr<IAudioCapture>> captures_;
    AudioPortPassthroughMode mode_ = 1;
};

class SimManager : public IAudioManager {
public:
    explicit SimManager(SimConfig config) : config_(std::move(config)) {}

    int32_t GetAllAdapters(std::vector<AudioAdapterDescriptor>& descs) override
    {
        LogLine("get_all_adapters");
        int32_t fault = config_.Fault("GetAllAdapters");
        if (fault == 0) {
            // Filled only on success; a faulted call leaves the caller's list as it was.
            descs = config_.adapters;
        }
        return fault;
    }
    int32_t LoadAdapter(const AudioAdapterDescriptor& desc, sptr<IAudioAdapter>& adapter) override
    {
        LogLine("load_adapter %s ports=%zu", desc.adapterName.c_str(), desc.ports.size());
        int32_t fault = config_.Fault("LoadAdapter");
        if (fault != 0) {
            return fault;
        }
        // Each load makes a new adapter with its own maps and its ids starting at 100. The name is
        // not looked up in the configured list, so any name loads.
        adapter = new SimAdapter(config_, desc.adapterName);
        return 0;
    }
    int32_t UnloadAdapter(const std::string& adapterName) override
    {
        LogLine("unload_adapter %s", adapterName.c_str());
        // The manager keeps no list of loaded adapters, so there is nothing to remove; an adapter
        // lives as long as references to it do.
        return config_.Fault("UnloadAdapter");
    }

private:
    // Const and never replaced, so adapters and streams can read it from several threads without a
    // lock.
    const SimConfig config_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]) != "--config") {
        fprintf(stderr, "usage: daudio_hal_sim --config FILE\n");
        return 2;
    }
    std::ifstream file(argv[2]);
    std::stringstream text;
    // Reads through the stream buffer, which leaves the state of file alone, so the test below
    // still tells whether the open worked. An empty file is valid and gives a service without
    // adapters.
    text << file.rdbuf();
    SimConfig config;
    std::string error;
    if (!file || !ParseConfig(text.str(), config, error)) {
        fprintf(stderr, "daudio_hal_sim: %s: %s\n", argv[2], file ? error.c_str() : "cannot read");
        return 2;
    }
    // This local reference lasts until main returns and keeps alive the configuration that the
    // other objects refer to.
    sptr<IAudioManager> manager(new SimManager(std::move(config)));
    sptr<IRemoteObject> stub = ZoqaObjCast<IAudioManager>(manager);
    // Registration comes after the whole configuration has been read, so a bad file ends with code
    // 2 before a service appears. A refused registration ends with code 1.
    int32_t added = ZoqaServiceManager::AddServiceWhenFree("daudio_primary_service", stub);
    if (added != 0) {
        fprintf(stderr, "daudio_hal_sim: cannot register: %d\n", added);
        return 1;
    }
    // Logged only after registration has succeeded, so a script can wait for this line before it
    // connects.
    LogLine("registered pid %d", static_cast<int>(getpid()));
    // _exit may be called from a signal handler, which exit may not. It runs no destructors and
    // flushes nothing, which is bearable because log lines and WAV data are flushed as they are
    // written.
    signal(SIGTERM, [](int) { _exit(0); });
    // Makes the main thread an IPC worker and blocks here, which keeps the process and the manager
    // alive.
    IPCSkeleton::JoinWorkThread();
    return 0;
}

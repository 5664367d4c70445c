// daudio_play FILE --adapter NAME: plays a PCM WAV file through the remote
// audio library in 1920-byte frames and reports the render position and
// the render callbacks it receives.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "hal_host.h"
#include "wav_file.h"

namespace {
// Pushes the samples of a WAV file into a render stream and prints what comes back. The steps of
// main depend on each other in order: read the file, load the adapter, create the render, register
// the callback, start, send frames, query the position, then tear down. OnRenderEvent shares only
// g_callbacks and the address of g_cookie with main. The exit code is 2 for bad arguments or an
// unreadable file, and 1 when the adapter, the render or a frame fails.
constexpr size_t FRAME_BYTES = 1920;
// Only its address is used: main registers it and OnRenderEvent checks that the same pointer comes
// back.
int g_cookie = 0;
// Atomic, so that main can poll it while a callback on another thread increments it.
std::atomic<int> g_callbacks{0};

int32_t OnRenderEvent(AudioCallbackType type, void*, void* cookie)
{
    printf("render_callback type=%d cookie=%s\n", static_cast<int>(type), cookie == &g_cookie ? "ok" : "wrong");
    // Without the flush the line could sit in the buffer when stdout is a pipe or a file.
    fflush(stdout);
    ++g_callbacks;
    return -1;  // the remote side is never told
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || strcmp(argv[2], "--adapter") != 0) {
        fprintf(stderr, "usage: daudio_play FILE --adapter NAME\n");
        return 2;
    }
    daudio_sim::WavFormat format;
    std::vector<uint8_t> pcm;
    std::string error;
    if (!daudio_sim::ReadWav(argv[1], format, pcm, error)) {
        fprintf(stderr, "daudio_play: %s\n", error.c_str());
        return 2;
    }
    AudioManager* manager = hal_host::OpenManager();
    AudioAdapter* adapter = manager != nullptr ? hal_host::LoadAdapter(manager, argv[3]) : nullptr;
    if (adapter == nullptr) {
        return 1;
    }
    AudioDeviceDescriptor device = {0, 1, "daudio_play"};
    AudioSampleAttributes attrs = hal_host::Attributes(format.sampleRate, format.channels, format.bitsPerSample);
    AudioRender* render = nullptr;
    int32_t ret = adapter->CreateRender(adapter, &device, &attrs, &render);
    if (ret != 0) {
        fprintf(stderr, "CreateRender: %d\n", ret);
        return 1;
    }
    ret = render->RegCallback(render, OnRenderEvent, &g_cookie);
    if (ret != 0) {
        // Not fatal: the file is still played, and only the wait for a callback further down is
        // affected.
        fprintf(stderr, "RegCallback: %d\n", ret);
    }
    render->control.Start(render);
    // The last frame is shortened, not padded: 5000 bytes go out as 1920, 1920 and 1160.
    for (size_t at = 0; at < pcm.size(); at += FRAME_BYTES) {
        uint64_t reply = 0;
        size_t bytes = std::min(FRAME_BYTES, pcm.size() - at);
        ret = render->RenderFrame(render, pcm.data() + at, bytes, &reply);
        // A reply smaller than the request counts as a failure even when the call returns 0.
        if (ret != 0 || reply != bytes) {
            fprintf(stderr, "RenderFrame at %zu: %d, reply %llu\n", at, ret, static_cast<unsigned long long>(reply));
            return 1;
        }
    }
    uint64_t position = 0;
    AudioTimeStamp time = {};
    ret = render->GetRenderPosition(render, &position, &time);
    printf("render_position %llu result=%d\n", static_cast<unsigned long long>(position), ret);
    // A callback registered just now may still be on its way.
    for (int wait = 0; wait < 200 && g_callbacks == 0; ++wait) {
        // At most 200 rounds of 10 ms, so the wait ends after about two seconds or at the first
        // callback.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    render->control.Stop(render);
    // The render goes before the adapter that created it.
    adapter->DestroyRender(adapter, render);
    manager->UnloadAdapter(manager, adapter);
    printf("done\n");
    return 0;
}

// Shared steps of the test hosts: load libremote_audio_hal with dlopen
// (MIVO_AUDIO_HAL_LIB names it), list the adapters and load one.
#ifndef MIVO_DISTRIBUTED_AUDIO_TOOLS_HAL_HOST_H
#define MIVO_DISTRIBUTED_AUDIO_TOOLS_HAL_HOST_H

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "audio_hal_abi.h"

namespace hal_host {

// Takes a tool from nothing to a loaded adapter and describes the stream it will open. The table
// from OpenManager is passed to LoadAdapter, and Attributes fills the format for a stream created
// on that adapter. Failures are printed to stderr and returned as null, so callers check each
// pointer before the next step. The library handle is not closed, so the code behind the returned
// tables stays loaded.
inline AudioManager* OpenManager()
{
    const char* path = getenv("MIVO_AUDIO_HAL_LIB");
    void* library = dlopen(path != nullptr ? path : "libremote_audio_hal.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "cannot load the audio library: %s\n", dlerror());
        return nullptr;
    }
    auto entry = reinterpret_cast<AudioManager* (*)(void)>(dlsym(library, "GetAudioManagerFuncs"));
    AudioManager* manager = entry != nullptr ? entry() : nullptr;
    if (manager == nullptr) {
        fprintf(stderr, "no audio manager\n");
    }
    return manager;
}

// Lists the adapters and loads name (the first one when empty).
inline AudioAdapter* LoadAdapter(AudioManager* manager, const std::string& name)
{
    AudioAdapterDescriptor* descs = nullptr;
    int32_t size = 0;
    int32_t ret = manager->GetAllAdapters(manager, &descs, &size);
    if (ret != 0) {
        fprintf(stderr, "GetAllAdapters: %d\n", ret);
        return nullptr;
    }
    const AudioAdapterDescriptor* chosen = nullptr;
    for (int32_t i = 0; i < size; ++i) {
        printf("adapter %s ports=%u\n", descs[i].adapterName, descs[i].portNum);
        // The first match is kept while the loop runs on, so the remaining adapters are still
        // printed.
        if (chosen == nullptr && (name.empty() || name == descs[i].adapterName)) {
            chosen = &descs[i];
        }
    }
    if (chosen == nullptr) {
        fprintf(stderr, "no adapter %s\n", name.c_str());
        return nullptr;
    }
    AudioAdapter* adapter = nullptr;
    // chosen points into the list that GetAllAdapters returned, not at a copy.
    ret = manager->LoadAdapter(manager, chosen, &adapter);
    if (ret != 0) {
        fprintf(stderr, "LoadAdapter: %d\n", ret);
        return nullptr;
    }
    return adapter;
}

// Fields not assigned here stay zero. For 48000 Hz, 2 channels and 16 bits, format becomes 2 and
// frameSize 4.
inline AudioSampleAttributes Attributes(uint32_t rate, uint32_t channels, uint32_t bits)
{
    AudioSampleAttributes attrs = {};
    attrs.type = AUDIO_IN_MEDIA;
    attrs.interleaved = true;
    // Uses the sample width in bytes as the enumerator's value, so this holds only for widths
    // where AudioFormat numbers them that way.
    attrs.format = static_cast<AudioFormat>(bits / 8);
    attrs.sampleRate = rate;
    attrs.channelCount = channels;
    attrs.frameSize = channels * bits / 8;
    attrs.isSignedData = true;
    return attrs;
}

}  // namespace hal_host

#endif

/*
 * Backs the code under test with scripted devices: IAudioManager::Get hands out the manager last
 * given to SetManager, its LoadAdapter makes a FakeAdapter, and that adapter makes the streams.
 * Each object created on this path is also kept in a public container, so a test can reach it
 * afterwards. SetManager must come before the lookup, or Get returns null. One mutex guards the
 * shared manager slot and the lookup counter.
 */
#include "fake_daudio.h"

namespace fake {
namespace {
std::mutex g_mutex;
sptr<FakeManager> g_manager;
// Runs on across SetManager calls, so a test compares the value before and after.
int g_getCalls = 0;
}  // namespace

int32_t FakeAdapter::CreateRender(const HAL::AudioDeviceDescriptor& desc, const HAL::AudioSampleAttributes& attrs,
                                  sptr<HAL::IAudioRender>& render, uint32_t& renderId)
{
    lastDesc = desc;
    lastAttrs = attrs;
    int32_t result = Count("CreateRender");
    // On failure render and renderId stay untouched and no id is used up. Renders and captures
    // draw on the same nextId: a first render gets 7, a capture after it 8.
    if (result == 0) {
        sptr<FakeRender> made(new FakeRender());
        renders.push_back(made);
        render = made;
        renderId = nextId++;
    }
    return result;
}

int32_t FakeAdapter::DestroyRender(uint32_t renderId)
{
    destroyedIds.push_back(renderId);
    return Count("DestroyRender");
}

int32_t FakeAdapter::CreateCapture(const HAL::AudioDeviceDescriptor& desc, const HAL::AudioSampleAttributes& attrs,
                                   sptr<HAL::IAudioCapture>& capture, uint32_t& captureId)
{
    lastDesc = desc;
    lastAttrs = attrs;
    int32_t result = Count("CreateCapture");
    if (result == 0) {
        sptr<FakeCapture> made(new FakeCapture());
        captures.push_back(made);
        capture = made;
        captureId = nextId++;
    }
    return result;
}

int32_t FakeAdapter::DestroyCapture(uint32_t captureId)
{
    destroyedIds.push_back(captureId);
    return Count("DestroyCapture");
}

int32_t FakeManager::LoadAdapter(const HAL::AudioAdapterDescriptor& desc, sptr<HAL::IAudioAdapter>& adapter)
{
    std::lock_guard<std::mutex> lock(loadMutex_);
    loadRequests.push_back(desc);
    int32_t result = Count("LoadAdapter");
    if (result == 0) {
        sptr<FakeAdapter> made(new FakeAdapter());
        // A second load of the same name replaces this entry, while loadRequests keeps both
        // requests.
        loaded[desc.adapterName] = made;
        adapter = made;
    }
    return result;
}

void SetManager(const sptr<FakeManager>& manager)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_manager = manager;
}

int GetCalls()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_getCalls;
}

HAL::AudioAdapterDescriptor Descriptor(const std::string& name, size_t ports)
{
    HAL::AudioAdapterDescriptor desc;
    desc.adapterName = name;
    for (size_t i = 0; i < ports; ++i) {
        desc.ports.push_back({1, static_cast<uint32_t>(i), name + "_port" + std::to_string(i)});
    }
    return desc;
}

}  // namespace fake

namespace MIVO {
namespace ZOQA {
namespace DistributedAudio {
namespace Audio {
namespace V1_0 {

sptr<IAudioManager> IAudioManager::Get(const std::string& serviceName, bool isStub)
{
    std::lock_guard<std::mutex> lock(fake::g_mutex);
    // Counted before the checks, so refused lookups show in GetCalls too.
    ++fake::g_getCalls;
    if (isStub || serviceName != "daudio_primary_service") {
        return nullptr;
    }
    return fake::g_manager;
}

}  // namespace V1_0
}  // namespace Audio
}  // namespace DistributedAudio
}  // namespace ZOQA
}  // namespace MIVO

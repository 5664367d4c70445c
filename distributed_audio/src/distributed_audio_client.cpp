/*
 * Serves the audio manager table to C callers and keeps what stands behind it in one global
 * context. GetAudioManagerFuncs resets that context, looks up the remote service and returns the
 * embedded table, whose slots turn the table pointer back into the context. Listing adapters
 * converts the remote answer into C records cached in the context, loading stores one adapter
 * context per name, and unloading removes it once the remote side agrees. The context's mutex
 * guards the proxy, the adapters and the cache. Pointers handed out belong to the context and die
 * when their entry is cleared.
 */
#include "distributed_audio_client.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#include "bounds_checked.h"
#include "daudio_log.h"

namespace MIVO {
namespace DistributedHardware {
namespace {
#define CLIENT_TAG "DAudioAudioClient"

// The cast relies on instance_ sitting at offset 0 of the context, which the static_assert near
// the end of this file enforces.
AudioManagerContext* ContextOf(::AudioManager* manager)
{
    return reinterpret_cast<AudioManagerContext*>(manager);
}

// The two STOP values stay apart because the caller maps them to different codes: a missing array
// becomes DAUDIO_HDF_ERR_MALLOC_FAIL and a missing name becomes DAUDIO_HDF_FAILURE.
enum class PortsResult { OK, SKIP, STOP_NO_ARRAY, STOP_NO_NAME };

// Fills desc's port array from ports; names too long or failing to copy
// are left out and portNum counts what was copied.
PortsResult InitDescriptorPort(const std::vector<HAL::AudioPort>& ports, ::AudioAdapterDescriptor& desc)
{
    DAUDIO_LOGI(CLIENT_TAG, "InitDescriptorPort", "Init audio adapter descriptor port.");
    // The array has room for all received ports, although some may be skipped later. The caller
    // has already excluded an empty list, so a null result here means that memory ran out and not
    // that zero elements were requested.
    auto* array = static_cast<::AudioPort*>(calloc(ports.size(), sizeof(::AudioPort)));
    if (array == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "InitDescriptorPort", "Address pointer is null");
        return PortsResult::STOP_NO_ARRAY;
    }
    uint32_t filled = 0;
    for (const HAL::AudioPort& port : ports) {
        // A name of 999 characters is kept and one of 1000 is skipped. Skipping does not advance
        // filled, so the array has no gaps.
        if (port.portName.length() >= AUDIO_NAME_LENGTH_MAX) {
            DAUDIO_LOGE(CLIENT_TAG, "InitDescriptorPort", "Audio port name length is too long.");
            continue;
        }
        auto* name = static_cast<char*>(calloc(port.portName.length() + 1, sizeof(char)));
        if (name == nullptr) {
            DAUDIO_LOGE(CLIENT_TAG, "InitDescriptorPort", "Calloc failed.");
            // desc has not been touched yet, so what was built so far is released here and the
            // caller is left with only the adapter name to free.
            for (uint32_t i = 0; i < filled; ++i) {
                free(const_cast<char*>(array[i].portName));
            }
            free(array);
            return PortsResult::STOP_NO_NAME;
        }
        if (strcpy_s(name, port.portName.length() + 1, port.portName.c_str()) != EOK) {
            DAUDIO_LOGD(CLIENT_TAG, "InitDescriptorPort", "Strcpy_s port name failed.");
            free(name);
            continue;
        }
        // Entries are written at filled and not at the port's source position. If the second of
        // three ports is skipped, the third lands at index 1 and portNum becomes 2.
        array[filled].dir = static_cast<::AudioPortDirection>(port.dir);
        array[filled].portId = port.portId;
        array[filled].portName = name;
        ++filled;
    }
    // From here on the record owns the array and the names in it. They are released by
    // ClearDescriptors, or by the caller if the record cannot be stored.
    desc.ports = array;
    desc.portNum = filled;
    return PortsResult::OK;
}

// Lists the remote adapters as C records. The returned array belongs to the context and must not
// be freed by the caller. It stays valid until a later listing gets a successful remote answer, or
// until GetAudioManagerFuncs runs again.
int32_t GetAllAdaptersInternal(::AudioManager* manager, ::AudioAdapterDescriptor** descs, int32_t* size)
{
    DAUDIO_LOGI(CLIENT_TAG, "GetAllAdaptersInternal", "Get all adapters.");
    if (manager == nullptr || descs == nullptr || size == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "GetAllAdaptersInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    AudioManagerContext* context = ContextOf(manager);
    // The reference is read under the lock: GetAudioManagerFuncs replaces it under the same lock.
    std::lock_guard<std::mutex> lock(context->mtx_);
    sptr<HAL::IAudioManager> proxy = context->proxy_;
    if (proxy == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "GetAllAdaptersInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    std::vector<HAL::AudioAdapterDescriptor> received;
    // The lock is held during this remote call, so other slots that need the context wait for it.
    // LoadAdapterInternal releases the lock before its own remote call.
    int32_t ret = proxy->GetAllAdapters(received);
    if (ret != DAUDIO_HDF_SUCCESS) {
        *descs = nullptr;
        *size = 0;
        DAUDIO_LOGE(CLIENT_TAG, "GetAllAdaptersInternal", "Failed to get all adapters.");
        return ret;
    }
    // The old cache is dropped only after the remote side has answered. From this point, pointers
    // from an earlier listing are dangling.
    context->ClearDescriptors();
    DAUDIO_LOGI(CLIENT_TAG, "InitAudioAdapterDescriptor", "Init audio adapters descriptor, size is: %zu.",
                received.size());
    for (const HAL::AudioAdapterDescriptor& desc : received) {
        // Lists of 1 to 100 ports pass, while 0 or 101 ports drop the adapter. Dropped adapters do
        // not fail the call, so the reported size can be smaller than the number received.
        if (desc.ports.empty() || desc.ports.size() > ADAPTER_PORTS_MAX) {
            DAUDIO_LOGE(CLIENT_TAG, "InitAudioAdapterDescriptor", "The descriptor ports size: %zu.", desc.ports.size());
            continue;
        }
        if (desc.adapterName.length() >= AUDIO_NAME_LENGTH_MAX) {
            DAUDIO_LOGE(CLIENT_TAG, "InitAudioAdapterDescriptor", "Audio adapter name length is too long.");
            continue;
        }
        auto* name = static_cast<char*>(calloc(desc.adapterName.length() + 1, sizeof(char)));
        if (name == nullptr) {
            DAUDIO_LOGE(CLIENT_TAG, "InitAudioAdapterDescriptor", "Address pointer is null");
            return DAUDIO_HDF_ERR_MALLOC_FAIL;
        }
        if (strcpy_s(name, desc.adapterName.length() + 1, desc.adapterName.c_str()) != EOK) {
            DAUDIO_LOGD(CLIENT_TAG, "InitAudioAdapterDescriptor", "Strcpy_s adapter name failed.");
            free(name);
            continue;
        }
        ::AudioAdapterDescriptor record = {};
        record.adapterName = name;
        PortsResult ports = InitDescriptorPort(desc.ports, record);
        if (ports != PortsResult::OK) {
            if (ports == PortsResult::STOP_NO_ARRAY) {
                DAUDIO_LOGE(CLIENT_TAG, "InitDescriptorPort", "Init audio adapter descriptor port fail.");
            } else {
                DAUDIO_LOGE(CLIENT_TAG, "InitAudioAdapterDescriptor", "Init audio adapter descriptor port fail.");
            }
            // InitDescriptorPort has already released its own allocations when it reports a stop,
            // so only the adapter name is left to free.
            free(name);
            return ports == PortsResult::STOP_NO_ARRAY ? DAUDIO_HDF_ERR_MALLOC_FAIL : DAUDIO_HDF_FAILURE;
        }
        // Growing the vector can throw. The record's buffers are raw pointers that the vector does
        // not hold yet, so the handler has to free them one by one.
        try {
            context->descriptors_.push_back(record);
        } catch (const std::bad_alloc&) {
            for (uint32_t i = 0; i < record.portNum; ++i) {
                free(const_cast<char*>(record.ports[i].portName));
            }
            free(record.ports);
            free(name);
            DAUDIO_LOGE(CLIENT_TAG, "InitAudioAdapterDescriptor", "Address pointer is null");
            return DAUDIO_HDF_ERR_MALLOC_FAIL;
        }
    }
    *descs = context->descriptors_.data();
    *size = static_cast<int32_t>(context->descriptors_.size());
    return DAUDIO_HDF_SUCCESS;
}

// Returns the table of the named adapter, loading it on first use. The work is split into two
// locked sections with the remote call between them, so a slow load does not block the other
// slots.
int32_t LoadAdapterInternal(::AudioManager* manager, const ::AudioAdapterDescriptor* desc, ::AudioAdapter** adapter)
{
    DAUDIO_LOGI(CLIENT_TAG, "LoadAdapterInternal", "Load adapter.");
    if (manager == nullptr || desc == nullptr || desc->adapterName == nullptr || adapter == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "LoadAdapterInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_INVALID_PARAM;
    }
    AudioManagerContext* context = ContextOf(manager);
    std::string name(desc->adapterName);
    sptr<HAL::IAudioManager> proxy;
    {
        std::lock_guard<std::mutex> lock(context->mtx_);
        // A repeated load returns the stored table without asking the remote side. Loads are not
        // counted, so a single unload ends the adapter for all holders of that pointer.
        auto loaded = context->adapters_.find(name);
        if (loaded != context->adapters_.end()) {
            DAUDIO_LOGD(CLIENT_TAG, "LoadAdapterInternal", "Adapter already has been load.");
            *adapter = &loaded->second->instance_;
            return DAUDIO_HDF_SUCCESS;
        }
        // Copied under the lock: GetAudioManagerFuncs replaces it under the same lock.
        proxy = context->proxy_;
    }
    if (proxy == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "LoadAdapterInternal", "Address pointer is null");
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    // Only the name is sent. The ports in the caller's descriptor play no part in the load.
    HAL::AudioAdapterDescriptor descHal;
    descHal.adapterName = name;
    sptr<HAL::IAudioAdapter> adapterProxy;
    int32_t ret = proxy->LoadAdapter(descHal, adapterProxy);
    if (ret != DAUDIO_HDF_SUCCESS) {
        DAUDIO_LOGE(CLIENT_TAG, "LoadAdapterInternal", "Failed to load the adapter.");
        *adapter = nullptr;
        return ret;
    }
    std::unique_ptr<AudioAdapterContext> adapterContext(new (std::nothrow) AudioAdapterContext());
    if (adapterContext == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "LoadAdapterInternal", "Address pointer is null");
        *adapter = nullptr;
        return DAUDIO_HDF_ERR_MALLOC_FAIL;
    }
    // The context is completed before it enters the map, because another thread can obtain it as
    // soon as it is stored. The name is kept for the unload call, which receives only a table
    // pointer.
    adapterContext->proxy_ = adapterProxy;
    adapterContext->adpName_ = name;
    std::lock_guard<std::mutex> lock(context->mtx_);
    // A concurrent load of the same name may have finished first: every
    // caller gets the table that stays stored.
    auto inserted = context->adapters_.emplace(name, std::move(adapterContext));
    *adapter = &inserted.first->second->instance_;
    return DAUDIO_HDF_SUCCESS;
}

// Has no return value, so a failure shows up only in the log and the adapter simply stays loaded.
void UnloadAdapterInternal(::AudioManager* manager, ::AudioAdapter* adapter)
{
    DAUDIO_LOGI(CLIENT_TAG, "UnloadAdapterInternal", "Unload adapter.");
    if (manager == nullptr || adapter == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "UnloadAdapterInternal", "Address pointer is null");
        return;
    }
    AudioManagerContext* context = ContextOf(manager);
    std::lock_guard<std::mutex> lock(context->mtx_);
    if (context->proxy_ == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "UnloadAdapterInternal", "Address pointer is null");
        return;
    }
    // The entry is found by comparing table addresses, which never dereferences adapter. A pointer
    // that matches nothing changes nothing and still reaches the success line below.
    for (auto it = context->adapters_.begin(); it != context->adapters_.end(); ++it) {
        if (&it->second->instance_ != adapter) {
            continue;
        }
        if (context->proxy_->UnloadAdapter(it->second->adpName_) != DAUDIO_HDF_SUCCESS) {
            DAUDIO_LOGE(CLIENT_TAG, "UnloadAdapterInternal", "Failed to unload adapter.");
            return;
        }
        // Erasing destroys the adapter context, so the caller's table pointer is dead afterwards.
        // It also invalidates the iterator, which is why the loop must end right here.
        context->adapters_.erase(it);
        break;
    }
    DAUDIO_LOGI(CLIENT_TAG, "UnloadAdapterInternal", "Unload adapter success.");
}
}  // namespace

AudioManagerContext::AudioManagerContext()
{
    instance_ = {};
    instance_.GetAllAdapters = GetAllAdaptersInternal;
    instance_.LoadAdapter = LoadAdapterInternal;
    instance_.UnloadAdapter = UnloadAdapterInternal;
}

AudioManagerContext::~AudioManagerContext()
{
    // The adapter contexts go first, while the manager proxy is still held.
    adapters_.clear();
    ClearDescriptors();
    std::vector<::AudioAdapterDescriptor>().swap(descriptors_);
    proxy_ = nullptr;
}

void AudioManagerContext::ClearDescriptors()
{
    DAUDIO_LOGI(CLIENT_TAG, "ClearDescriptors", "Clear descriptors enter.");
    for (::AudioAdapterDescriptor& desc : descriptors_) {
        // portNum counts only the filled entries, so the loop stays clear of the unused tail of
        // the array. The names must be freed before the array that points to them.
        for (uint32_t i = 0; i < desc.portNum; ++i) {
            free(const_cast<char*>(desc.ports[i].portName));
        }
        free(desc.ports);
        free(const_cast<char*>(desc.adapterName));
    }
    descriptors_.clear();
    DAUDIO_LOGI(CLIENT_TAG, "ClearDescriptors", "Clear descriptors end.");
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(AudioManagerContext, instance_) == 0, "the table is the context's first member");
#pragma GCC diagnostic pop

AudioManagerContext g_AudioManagerContext;

}  // namespace DistributedHardware
}  // namespace MIVO

// Each call starts over: adapter tables and descriptor lists from earlier calls become invalid.
// The clearing happens before the service lookup, so this also holds when the call returns null.
extern "C" __attribute__((visibility("default"))) struct AudioManager* GetAudioManagerFuncs(void)
{
    using namespace MIVO::DistributedHardware;
    std::lock_guard<std::mutex> lock(g_AudioManagerContext.mtx_);
    g_AudioManagerContext.adapters_.clear();
    g_AudioManagerContext.ClearDescriptors();
    MIVO::sptr<HAL::IAudioManager> proxy = HAL::IAudioManager::Get(DAUDIO_SERVICE_NAME, false);
    if (proxy == nullptr) {
        DAUDIO_LOGE(CLIENT_TAG, "AudioManagerInit", "Address pointer is null");
        return nullptr;
    }
    g_AudioManagerContext.proxy_ = proxy;
    return &g_AudioManagerContext.instance_;
}

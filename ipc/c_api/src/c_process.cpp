#include <new>
#include <string>

#include "c_hand_out.h"
#include "c_holders.h"
#include "c_log.h"
#include "ipc_skeleton.h"
#include "ipc_thread_skeleton.h"

using namespace MIVO;
using namespace MIVO::capi;

namespace {

bool HandOutString(const char* name, const std::string& text, void* value, CParcelBytesAllocFn allocator)
{
    if (allocator == nullptr) {
        CAPI_LOGE_AS(LABEL_PROCESS, name, "%{public}s: allocator is null\n", name);
        return false;
    }
    return HandOut({LABEL_PROCESS, name, name, "allocate string buffer is null\n", "memcpy string failed\n"}, value,
                   allocator, text.data(), text.size());
}

}  // namespace

extern "C" {

CRemoteObject* GetContextManager(void)
{
    sptr<IRemoteObject> context = IPCSkeleton::GetContextObject();
    if (context == nullptr) {
        return nullptr;
    }
    auto* holder = new (std::nothrow) CRemoteObjectHolder();
    if (holder == nullptr) {
        CAPI_LOGE(LABEL_PROCESS, "%{public}s: create orvix proxy holder failed\n", __func__);
        return nullptr;
    }
    holder->IncStrongRef(nullptr);
    holder->remoteObject_ = context;
    return holder;
}

void JoinWorkThread(void)
{
    IPCSkeleton::JoinWorkThread();
}

void StopWorkThread(void)
{
    IPCSkeleton::StopWorkThread();
}

uint64_t GetCallingTokenId(void)
{
    return IPCSkeleton::GetCallingFullTokenID();
}

uint64_t GetFirstToekenId(void)
{
    return IPCSkeleton::GetFirstFullTokenID();
}

uint64_t GetSelfToekenId(void)
{
    return IPCSkeleton::GetSelfTokenID();
}

uint64_t GetCallingPid(void)
{
    return static_cast<uint64_t>(static_cast<int64_t>(IPCSkeleton::GetCallingPid()));
}

uint64_t GetCallingUid(void)
{
    return static_cast<uint64_t>(static_cast<int64_t>(IPCSkeleton::GetCallingUid()));
}

bool SetMaxWorkThreadNum(int32_t maxThreadNum)
{
    return IPCSkeleton::SetMaxWorkThreadNum(maxThreadNum);
}

bool IsLocalCalling(void)
{
    return IPCSkeleton::IsLocalCalling();
}

bool GetLocalDeviceID(void* value, CParcelBytesAllocFn allocator)
{
    return HandOutString(__func__, IPCSkeleton::GetLocalDeviceID(), value, allocator);
}

bool GetCallingDeviceID(void* value, CParcelBytesAllocFn allocator)
{
    return HandOutString(__func__, IPCSkeleton::GetCallingDeviceID(), value, allocator);
}

bool SetCallingIdentity(const char* identity)
{
    if (identity == nullptr) {
        return false;
    }
    std::string text(identity);
    return IPCSkeleton::SetCallingIdentity(text);
}

bool ResetCallingIdentity(void* value, CParcelBytesAllocFn allocator)
{
    if (allocator == nullptr) {
        CAPI_LOGE(LABEL_PROCESS, "%{public}s: allocator is null\n", __func__);
        return false;
    }
    return HandOutString(__func__, IPCSkeleton::ResetCallingIdentity(), value, allocator);
}

bool IsHandlingTransaction(void)
{
    return IPC_SINGLE::IPCThreadSkeleton::GetActiveInvoker() != nullptr;
}

CAshmem* CreateCAshmem(const char* name, int32_t size)
{
    sptr<Ashmem> region = Ashmem::CreateAshmem(name, size);
    if (region == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: create native ashmem failed\n", __func__);
        return nullptr;
    }
    CAshmem* ashmem = new (std::nothrow) CAshmem(region);
    if (ashmem == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: create cashmem failed\n", __func__);
        region->CloseAshmem();
        return nullptr;
    }
    ashmem->IncStrongRef(nullptr);
    return ashmem;
}

void CAshmemIncStrongRef(CAshmem* ashmem)
{
    if (ashmem == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: ashmem is nullptr\n", __func__);
        return;
    }
    ashmem->IncStrongRef(nullptr);
}

void CAshmemDecStrongRef(CAshmem* ashmem)
{
    if (ashmem == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: ashmem is nullptr\n", __func__);
        return;
    }
    ashmem->DecStrongRef(nullptr);
}

void CloseCAshmem(CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return;
    }
    ashmem->region_->CloseAshmem();
}

bool MapCAshmem(CAshmem* ashmem, int32_t mapType)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return ashmem->region_->MapAshmem(mapType);
}

bool MapReadAndWriteCAshmem(CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return ashmem->region_->MapReadAndWriteAshmem();
}

bool MapReadOnlyCAshmem(CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return ashmem->region_->MapReadOnlyAshmem();
}

void UnmapCAshmem(CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return;
    }
    ashmem->region_->UnmapAshmem();
}

bool SetCAshmemProtection(CAshmem* ashmem, int32_t protectionType)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return ashmem->region_->SetProtection(protectionType);
}

int32_t GetCAshmemProtection(const CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return -1;
    }
    return ashmem->region_->GetProtection();
}

int32_t GetCAshmemSize(const CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return 0;
    }
    return ashmem->region_->GetAshmemSize();
}

bool WriteToCAshmem(CAshmem* ashmem, const uint8_t* data, int32_t size, int32_t offset)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return ashmem->region_->WriteToAshmem(data, size, offset);
}

const uint8_t* ReadFromCAshmem(const CAshmem* ashmem, int32_t size, int32_t offset)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(ashmem->region_->ReadFromAshmem(size, offset));
}

int32_t GetCAshmemFd(const CAshmem* ashmem)
{
    if (!IsValidCAshmem(ashmem, __func__)) {
        return -1;
    }
    return ashmem->region_->GetAshmemFd();
}

}  // extern "C"

#include "c_holders.h"

#include <new>

#include "c_log.h"
#include "ipc_thread_skeleton.h"

using namespace MIVO;
using namespace MIVO::capi;

MessageParcelHolder::MessageParcelHolder(MessageParcel* parcel)
{
    if (parcel == nullptr) {
        msgParcel_ = new (std::nothrow) MessageParcel();
        borrowed_ = false;
    } else {
        msgParcel_ = parcel;
        borrowed_ = true;
    }
}

MessageParcelHolder::~MessageParcelHolder()
{
    if (!borrowed_ && msgParcel_ != nullptr) {
        delete msgParcel_;
        msgParcel_ = nullptr;
    }
}

CRemoteObjectHolder::CRemoteObjectHolder() = default;

CRemoteObjectHolder::~CRemoteObjectHolder()
{
    remoteObject_ = nullptr;
}

CDeathRecipient::CDeathRecipient(DeathNotifyFn onDeathRecipient, DeathRecipientDestroyFn onDestroy,
                                 const void* userData)
    : context_(userData), diedCallback_(onDeathRecipient), destroyCallback_(onDestroy)
{
}

CDeathRecipient::~CDeathRecipient()
{
    if (destroyCallback_ != nullptr) {
        destroyCallback_(context_);
    }
    destroyCallback_ = nullptr;
    diedCallback_ = nullptr;
}

void CDeathRecipient::OnRemoteDied(const wptr<IRemoteObject>&)
{
    if (diedCallback_ != nullptr) {
        diedCallback_(context_);
    }
}

CAshmem::CAshmem(sptr<Ashmem> ashmem) : region_(ashmem) {}

CAshmem::~CAshmem()
{
    if (region_ != nullptr) {
        // Nobody can reach a mapping left behind any more: release it too.
        region_->UnmapAshmem();
        region_->CloseAshmem();
        region_ = nullptr;
    }
}

bool IsValidParcel(const CParcel* parcel, const char* promot)
{
    if (parcel == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: parcel is null\n", promot);
        return false;
    }
    if (parcel->msgParcel_ == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: wrapper parcel is null\n", promot);
        return false;
    }
    return true;
}

bool IsValidCAshmem(const CAshmem* ashmem, const char* promot)
{
    if (ashmem == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: cashmem is null\n", promot);
        return false;
    }
    if (ashmem->region_ == nullptr) {
        CAPI_LOGE(LABEL_ASHMEM, "%{public}s: wrapper ashmem is null\n", promot);
        return false;
    }
    return true;
}

bool IsValidRemoteObject(const CRemoteObjectHolder* object, const char* promot)
{
    if (object == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "[%{public}s] RemoteObject is null\n", promot);
        return false;
    }
    if (object->remoteObject_ == nullptr) {
        CAPI_LOGE(LABEL_REMOTE, "[%{public}s]wrapper RemoteObject is null\n", promot);
        return false;
    }
    return true;
}

namespace {
// Protocol 0 of the IPC library: requests over local sockets.
struct InvokerRegistration {
    InvokerRegistration()
    {
        IPC_SINGLE::InvokerFactory::Get().Register(
            0, []() -> IPC_SINGLE::IRemoteInvoker* { return new (std::nothrow) IPC_SINGLE::BinderInvoker(); });
    }
};
InvokerRegistration g_invokerRegistration;
}  // namespace

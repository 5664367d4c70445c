#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {

ZoqaStubBase::ZoqaStubBase(const std::u16string& descriptor, const sptr<ZoqaBase>& impl)
    : IPCObjectStub(descriptor), impl_(impl)
{
}

ZoqaStubBase::~ZoqaStubBase()
{
    ObjectCollector::GetInstance().RemoveStub(impl_.GetRefPtr(), this);
}

ObjectCollector& ObjectCollector::GetInstance()
{
    // Never destroyed: stubs may go after static destruction began.
    static ObjectCollector* collector = new ObjectCollector();
    return *collector;
}

sptr<IRemoteObject> ObjectCollector::GetOrNewStub(ZoqaBase* impl, const StubFactory& factory)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = stubs_.find(impl);
        if (it != stubs_.end()) {
            sptr<IRemoteObject> stub = it->second.promote();
            if (stub != nullptr) {
                return stub;
            }
        }
    }
    // Made outside the lock: a stub that is dropped at once removes its
    // entry, which takes the lock.
    sptr<IRemoteObject> fresh = factory();
    if (fresh == nullptr) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = stubs_.find(impl);
    if (it != stubs_.end()) {
        sptr<IRemoteObject> raced = it->second.promote();
        if (raced != nullptr) {
            // fresh goes after the lock (lock is declared first).
            return raced;
        }
    }
    stubs_[impl] = wptr<IRemoteObject>(fresh);
    return fresh;
}

void ObjectCollector::RemoveStub(ZoqaBase* impl, IRemoteObject* stub)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = stubs_.find(impl);
    // A stub being destroyed may already read as gone through its weak
    // handle: an entry that no longer promotes is dropped as well.
    if (it != stubs_.end() && (it->second.GetRefPtr() == stub || it->second.promote() == nullptr)) {
        stubs_.erase(it);
    }
}

}  // namespace ZOQA
}  // namespace MIVO

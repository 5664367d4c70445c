// Lookup of hardware interfaces by name through the IPC registry (its
// named entries, which go when the registering process dies).
//
// Test switch: with MIVO_ZOQA_LOOKUP_FAILURES=N in the environment the
// first N lookups of the process fail without asking the registry (only
// lookups made while the variable is set are counted).
#ifndef MIVO_PLATFORM_ZOQA_SERVICE_MANAGER_H
#define MIVO_PLATFORM_ZOQA_SERVICE_MANAGER_H

#include <chrono>
#include <string>

#include "iremote_object.h"
#include "string_ex.h"
#include "zoqa/zoqa_object.h"

namespace MIVO {
namespace ZOQA {

constexpr const char* ZOQA_LOOKUP_FAILURES_ENV = "MIVO_ZOQA_LOOKUP_FAILURES";

class ZoqaServiceManager {
public:
    // The service registered under name; null when no registry answers,
    // the name has no live entry, or the test switch fails the lookup.
    static sptr<IRemoteObject> GetService(const std::string& name);
    // GetService that waits up to patience for name to be registered; an
    // entry of gone's process (an interface that just died) does not count.
    // Not a lookup: the test switch leaves it alone. Null when the wait
    // ends, or when no registry answers.
    static sptr<IRemoteObject> WaitForService(const std::string& name, std::chrono::milliseconds patience,
                                              const sptr<IRemoteObject>& gone);
    // 0 when registered; the registry's refusal (17: another live process
    // holds the name) or an IPC error code otherwise.
    static int32_t AddService(const std::string& name, const sptr<IRemoteObject>& service);
    // AddService, tried again every 10 ms for up to patience while it fails:
    // a restarted simulator may find its predecessor's entry until the
    // registry has seen that process die, or the registry not answering yet.
    static int32_t AddServiceWhenFree(const std::string& name, const sptr<IRemoteObject>& service,
                                      std::chrono::milliseconds patience = std::chrono::seconds(3));
};

// The interface T registered under its descriptor. isStub asks for an
// implementation in this process, which this platform does not load:
// null.
template <typename T>
sptr<T> GetZoqaInterface(bool isStub)
{
    if (isStub) {
        return nullptr;
    }
    std::u16string descriptor = T::GetDescriptor();
    return ZoqaFaceCast<T>(ZoqaServiceManager::GetService(Str16ToStr8(descriptor)));
}

}  // namespace ZOQA
}  // namespace MIVO

#endif

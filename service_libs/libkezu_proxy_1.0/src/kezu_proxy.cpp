/*
 * Turns the C entries into calls of the platform loader, with one fixed descriptor and an instance
 * name. The entries without a name go through the named ones, using the default instance.
 */
#include <cstring>

#include "ikezu.h"
#include "zoqa/zoqa_load.h"

namespace {
const char* KEZU_DESCRIPTOR = "mivo.zoqa.kezu.v1_0.IKezu";
const char* DEFAULT_INSTANCE = "service";

// Used for both loading and unloading, so an object obtained under the alias can be released under
// either name. A null name skips strcmp and is passed on as null.
const char* InstanceName(const char* serviceName)
{
    return serviceName != nullptr && std::strcmp(serviceName, "kezu_service") == 0 ? DEFAULT_INSTANCE : serviceName;
}
}  // namespace

extern "C" struct IKezu* IKezuGet(bool useImpl)
{
    return IKezuGetInstance(DEFAULT_INSTANCE, useImpl);
}

extern "C" struct IKezu* IKezuGetInstance(const char* serviceName, bool useImpl)
{
    if (!useImpl) {
        return nullptr;
    }
    return static_cast<struct IKezu*>(LoadZoqaImpl(KEZU_DESCRIPTOR, InstanceName(serviceName)));
}

extern "C" void IKezuRelease(struct IKezu* instance, bool useImpl)
{
    IKezuReleaseInstance(DEFAULT_INSTANCE, instance, useImpl);
}

extern "C" void IKezuReleaseInstance(const char* serviceName, struct IKezu* instance, bool useImpl)
{
    if (instance == nullptr || !useImpl) {
        return;
    }
    UnloadZoqaImpl(KEZU_DESCRIPTOR, InstanceName(serviceName), instance);
}

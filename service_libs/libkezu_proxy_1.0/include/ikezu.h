// The C entries that obtain and release the in-process implementation of
// the keystore interface IKezu 1.0 through the platform's loader. The
// instance name "kezu_service" is another name of "service".
#ifndef MIVO_SERVICE_LIBS_IKEZU_H
#define MIVO_SERVICE_LIBS_IKEZU_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

struct IKezu;

// Null without useImpl, or when the loader has no implementation.
struct IKezu* IKezuGet(bool useImpl);
struct IKezu* IKezuGetInstance(const char* serviceName, bool useImpl);
// Nothing happens for a null instance or without useImpl.
void IKezuRelease(struct IKezu* instance, bool useImpl);
void IKezuReleaseInstance(const char* serviceName, struct IKezu* instance, bool useImpl);

#ifdef __cplusplus
}
#endif

#endif

// C interface of remote objects, stubs and death recipients.
#ifndef MIVO_IPC_C_REMOTE_OBJECT_H
#define MIVO_IPC_C_REMOTE_OBJECT_H

#include "c_parcel.h"

#ifdef __cplusplus
// A declaration is enough, since recipients are handled only through pointers.
class CDeathRecipient;
extern "C" {
#else
typedef struct CDeathRecipient CDeathRecipient;
#endif

// Returns 0 for success. code is an int here but a uint32_t when sent, so codes above INT32_MAX
// arrive as negative numbers.
typedef int32_t (*RemoteRequestFn)(const void* userData, int code, const CParcel* data, CParcel* reply);
// There is no reply parcel: output goes to the descriptor that comes first in data, ahead of the
// arguments.
typedef int32_t (*RemoteDumpFn)(const void* userData, const CParcel* data);
typedef void (*RemoteObjectDestroyFn)(const void* userData);
// Not told which object died, so one recipient shared by several objects cannot tell them apart.
typedef void (*DeathNotifyFn)(const void* userData);
typedef void (*DeathRecipientDestroyFn)(const void* userData);

// Requests run on IPC threads; onRemoteObjectDestroy runs once when the
// stub goes. The dump callback may be null.
CRemoteObject* CreateRemoteStub(const char* descriptor, RemoteRequestFn callback,
                                RemoteObjectDestroyFn destroy, const void* userData, RemoteDumpFn dumpCallback);
// Every increment needs its own RemoteObjectDecStrongRef.
void RemoteObjectIncStrongRef(CRemoteObject* object);
void RemoteObjectDecStrongRef(CRemoteObject* object);
// 0 on success; -22 for a bad argument; -32 when the peer died.
int RemoteObjectSendRequest(const CRemoteObject* object, uint32_t code, const CParcel* data, CParcel* reply,
                            bool isAsync);
bool RemoteObjectLessThan(const CRemoteObject* lhs, const CRemoteObject* rhs);
bool IsProxyObject(CRemoteObject* object);
bool IsObjectDead(CRemoteObject* object);
// The allocator receives UTF-16 units, so a C caller wanting narrow text converts them.
bool GetInterfaceDescriptor(CRemoteObject* object, void* value, CParcelU16AllocFn allocator);
int Dump(CRemoteObject* object, int32_t fd, const CParcel* parcel);

// The returned reference is given back with DeathRecipientDecStrongRef.
CDeathRecipient* CreateDeathRecipient(DeathNotifyFn onDeathRecipient, DeathRecipientDestroyFn onDestroy,
                                      const void* userData);
void DeathRecipientIncStrongRef(CDeathRecipient* recipient);
void DeathRecipientDecStrongRef(CDeathRecipient* recipient);
bool AddDeathRecipient(CRemoteObject* object, CDeathRecipient* recipient);
bool RemoveDeathRecipient(CRemoteObject* object, CDeathRecipient* recipient);

CRemoteObject* CreateCRemoteObject(void* object);
// The void pointer hides a C++ type from C; the echo service casts it to IRemoteObject* to publish
// its stub.
void* GetCIRemoteObject(CRemoteObject* object);

#ifdef __cplusplus
}
#endif

#endif

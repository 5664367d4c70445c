// C interface of the process's IPC context and of shared memory.
#ifndef MIVO_IPC_C_PROCESS_H
#define MIVO_IPC_C_PROCESS_H

#include "c_parcel.h"

#ifdef __cplusplus
extern "C" {
#endif

// Returns the registry's handle, or null; the caller releases it with RemoteObjectDecStrongRef.
CRemoteObject* GetContextManager(void);
void JoinWorkThread(void);
void StopWorkThread(void);
uint64_t GetCallingTokenId(void);
uint64_t GetFirstToekenId(void);
uint64_t GetSelfToekenId(void);
// Ids come back 64 bits wide; the echo service narrows them to int32 for ECHO_TEXT and sends them
// whole for ECHO_IDENTITY.
uint64_t GetCallingPid(void);
uint64_t GetCallingUid(void);
bool SetMaxWorkThreadNum(int32_t maxThreadNum);
bool IsLocalCalling(void);
bool GetLocalDeviceID(void* value, CParcelBytesAllocFn allocator);
bool GetCallingDeviceID(void* value, CParcelBytesAllocFn allocator);
bool SetCallingIdentity(const char* identity);
// Passes the identity being replaced to the allocator as text. Keep that text, because
// SetCallingIdentity needs it to restore the caller.
bool ResetCallingIdentity(void* value, CParcelBytesAllocFn allocator);
bool IsHandlingTransaction(void);

// The handle is released with CAshmemDecStrongRef.
CAshmem* CreateCAshmem(const char* name, int32_t size);
void CAshmemIncStrongRef(CAshmem* ashmem);
void CAshmemDecStrongRef(CAshmem* ashmem);
void CloseCAshmem(CAshmem* ashmem);
bool MapCAshmem(CAshmem* ashmem, int32_t mapType);
bool MapReadAndWriteCAshmem(CAshmem* ashmem);
bool MapReadOnlyCAshmem(CAshmem* ashmem);
void UnmapCAshmem(CAshmem* ashmem);
bool SetCAshmemProtection(CAshmem* ashmem, int32_t protectionType);
int32_t GetCAshmemProtection(const CAshmem* ashmem);
int32_t GetCAshmemSize(const CAshmem* ashmem);
bool WriteToCAshmem(CAshmem* ashmem, const uint8_t* data, int32_t size, int32_t offset);
// Returns a pointer into the mapping, so map the region first and copy the bytes before
// UnmapCAshmem.
const uint8_t* ReadFromCAshmem(const CAshmem* ashmem, int32_t size, int32_t offset);
int32_t GetCAshmemFd(const CAshmem* ashmem);

#ifdef __cplusplus
}
#endif

#endif

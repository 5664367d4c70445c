// Process-wide IPC state. The calling-identity queries answer for the
// request the calling thread serves, and for the process itself outside one.
#ifndef MIVO_PLATFORM_IPC_SKELETON_H
#define MIVO_PLATFORM_IPC_SKELETON_H

#include <cstdint>
#include <string>

#include "iremote_object.h"

namespace MIVO {

class IPCSkeleton {
public:
    // The registry's root object, or null when no registry answers.
    static sptr<IRemoteObject> GetContextObject();
    // The calling thread serves requests until StopWorkThread.
    static void JoinWorkThread();
    static void StopWorkThread();

    static int32_t GetCallingPid();
    static int32_t GetCallingUid();
    static uint32_t GetCallingTokenID();
    static uint64_t GetCallingFullTokenID();
    static uint64_t GetFirstFullTokenID();
    static uint64_t GetSelfTokenID();

    // At most maxThreadNum threads serve requests (1 to 64).
    static bool SetMaxWorkThreadNum(int maxThreadNum);
    // Every peer is on this device.
    static bool IsLocalCalling();
    static std::string GetLocalDeviceID();
    static std::string GetCallingDeviceID();

    // Replaces the thread's calling identity by the process's own and
    // returns the previous one for SetCallingIdentity.
    static std::string ResetCallingIdentity();
    // Restores an identity from ResetCallingIdentity; false for a text it
    // did not produce.
    static bool SetCallingIdentity(std::string& identity);
    static bool SetCallingIdentity(const std::string& identity);
};

}  // namespace MIVO

#endif

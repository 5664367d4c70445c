// Stand-in for the distributed-input kit: preparing a device pair for
// forwarded input, starting and stopping the forwarding of input devices,
// the key-filter query and session-state reports. Answers come later on
// the kit's thread ("dinput_ipc") through the callback object of each
// request. How the kit answers is programmed (dinput_kit_program.h).
#ifndef MIVO_PLATFORM_DISTRIBUTED_INPUT_KIT_H
#define MIVO_PLATFORM_DISTRIBUTED_INPUT_KIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "refbase.h"

namespace MIVO {
namespace DistributedHardware {
namespace DistributedInput {

class IStartDInputCallback : public virtual RefBase {
public:
    virtual void OnResult(const std::string& devId, const uint32_t& inputTypes, const int32_t& status) = 0;
};

class IStopDInputCallback : public virtual RefBase {
public:
    virtual void OnResult(const std::string& devId, const uint32_t& inputTypes, const int32_t& status) = 0;
};

class IStartStopDInputsCallback : public virtual RefBase {
public:
    virtual void OnResultDhids(const std::string& devId, const int32_t& status) = 0;
};

class IPrepareDInputCallback : public virtual RefBase {
public:
    virtual void OnResult(const std::string& devId, const int32_t& status) = 0;
};

class IUnprepareDInputCallback : public virtual RefBase {
public:
    virtual void OnResult(const std::string& devId, const int32_t& status) = 0;
};

class ISessionStateCallback : public virtual RefBase {
public:
    virtual void OnResult(const std::string& devId, const uint32_t status) = 0;
};

// The stubs callback classes derive from (the IPC side of the platform's).
class StartDInputCallbackStub : public IStartDInputCallback {};
class StopDInputCallbackStub : public IStopDInputCallback {};
class StartStopDInputsCallbackStub : public IStartStopDInputsCallback {};
class PrepareDInputCallbackStub : public IPrepareDInputCallback {};
class UnprepareDInputCallbackStub : public IUnprepareDInputCallback {};
class RegisterSessionStateCallbackStub : public ISessionStateCallback {};

// The key event a filter-out query is about.
struct BusinessEvent {
    std::vector<int32_t> pressedKeys;
    int32_t keyCode = 0;
    int32_t keyAction = 0;
};

class DistributedInputKit {
public:
    // Each returns 0 when the request was taken, else an error code; a taken
    // request is answered once through callback (or never, as programmed).
    static int32_t PrepareRemoteInput(const std::string& sinkId, const std::string& srcId,
                                      sptr<IPrepareDInputCallback> callback);
    static int32_t PrepareRemoteInput(const std::string& srcId, sptr<IPrepareDInputCallback> callback);
    static int32_t UnprepareRemoteInput(const std::string& sinkId, const std::string& srcId,
                                        sptr<IUnprepareDInputCallback> callback);
    static int32_t UnprepareRemoteInput(const std::string& srcId, sptr<IUnprepareDInputCallback> callback);
    static int32_t StartRemoteInput(const std::string& sinkId, const std::string& srcId,
                                    const std::vector<std::string>& dhIds, sptr<IStartStopDInputsCallback> callback);
    static int32_t StopRemoteInput(const std::string& sinkId, const std::string& srcId,
                                   const std::vector<std::string>& dhIds, sptr<IStartStopDInputsCallback> callback);
    static int32_t StopRemoteInput(const std::string& srcId, const std::vector<std::string>& dhIds,
                                   sptr<IStartStopDInputsCallback> callback);
    // True when a rule of the filter file matches the device and key.
    static bool IsNeedFilterOut(const std::string& sinkId, const BusinessEvent& event);
    static int32_t RegisterSessionStateCb(sptr<ISessionStateCallback> callback);
    static int32_t UnregisterSessionStateCb();
};

}  // namespace DistributedInput
}  // namespace DistributedHardware
}  // namespace MIVO

#endif

// A process that receives buffer handles over IPC and reports what it got.
#include <sys/stat.h>
#include <unistd.h>

#include "buffer_handle_utils.h"
#include "handle_stub_protocol.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "message_parcel.h"

namespace {

// Gives 0 for a negative or unusable descriptor. The inode lets the test compare files across
// processes, where descriptor numbers mean nothing.
uint64_t Inode(int fd)
{
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

class HandleStub : public MIVO::IPCObjectStub {
public:
    HandleStub() : IPCObjectStub(u"mivo.test.BufferHandleStub") {}
    int OnRemoteRequest(uint32_t code, MIVO::MessageParcel& data, MIVO::MessageParcel& reply,
                        MIVO::MessageOption& option) override
    {
        if (code != HANDLE_STUB_CHECK) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        BufferHandle* handle = MIVO::ReadBufferHandle(data);
        if (handle == nullptr) {
            // The failure travels as a status in the reply, while the request itself still counts
            // as handled.
            reply.WriteInt32(-1);
            return 0;
        }
        // The test reads the reply in this same order: status, null check, inode of fd, inodes of
        // the extra descriptors, integers.
        reply.WriteInt32(0);
        reply.WriteBool(handle->mappedAddress == nullptr);
        reply.WriteUint64(Inode(handle->fd));
        for (uint32_t i = 0; i < handle->reserveFds; ++i) {
            reply.WriteUint64(Inode(handle->reserve[i]));
        }
        for (uint32_t i = 0; i < handle->reserveInts; ++i) {
            reply.WriteInt32(handle->reserve[handle->reserveFds + i]);
        }
        // Freed only after the reply is filled, since fstat needs the descriptors open.
        FreeBufferHandle(handle);
        return 0;
    }
};

}  // namespace

int main()
{
    MIVO::sptr<HandleStub> stub(new HandleStub());
    auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (registry == nullptr || registry->AddSystemAbility(HANDLE_STUB_SERVICE_ID, stub) != 0) {
        return 1;
    }
    // Blocks to serve requests, so registration has to come first.
    MIVO::IPCSkeleton::JoinWorkThread();
    return 0;
}

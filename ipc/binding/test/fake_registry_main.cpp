// ipc_binding_fake_registry FILE: a registry that answers every
// registration with the integer written in FILE (read per request) and
// every lookup with an empty reply.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ipc_object_stub.h"
#include "ipc_runtime.h"
#include "message_parcel.h"
#include "stop_signals.h"

namespace {

class FakeRegistry : public MIVO::IPCObjectStub {
public:
    explicit FakeRegistry(std::string file) : IPCObjectStub(u"mivo.test.FakeRegistry"), file_(std::move(file)) {}
    int OnRemoteRequest(uint32_t code, MIVO::MessageParcel&, MIVO::MessageParcel& reply,
                        MIVO::MessageOption&) override
    {
        if (code != 3) {
            return 0;
        }
        int32_t answer = 0;
        std::ifstream in(file_);
        in >> answer;
        return reply.WriteInt32(answer) ? 0 : 1;
    }

private:
    std::string file_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    MIVO::ipc::StopSignals stop;
    auto& runtime = MIVO::ipc::Runtime::Get();
    runtime.SetContextObject(MIVO::sptr<MIVO::IRemoteObject>(new FakeRegistry(argv[1])));
    if (!runtime.Start() || !runtime.ListenAt(MIVO::ipc::REGISTRY_SOCKET)) {
        return 1;
    }
    stop.Wait();
    unlink(runtime.SocketPath(MIVO::ipc::REGISTRY_SOCKET).c_str());
    _exit(0);
}

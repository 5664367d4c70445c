// ipc_binding_peer ID: registers an echo stub under ID through the typed
// binding and serves it. Request 1 carries a String16 and answers it back
// twice: as itself and as the one element of a String16 array.
#include <cstdio>
#include <cstdlib>

#include "c_process.h"
#include "ipc_binding/process.h"

using namespace MIVO::ipc_binding;

namespace {

int32_t OnRequest(const void*, int code, const CParcel* data, CParcel* reply)
{
    if (code != 1) {
        return 22;
    }
    auto in = parcel::BorrowedMsgParcel::from_raw(const_cast<CParcel*>(data));
    auto out = parcel::BorrowedMsgParcel::from_raw(reply);
    if (!in || !out) {
        return 22;
    }
    IpcOutcome<parcel::String16> text = in->read<parcel::String16>();
    if (!text) {
        return 22;
    }
    if (!out->write(text.value()) ||
        !parcel::Parcelable<parcel::String16>::ser_array(&text.value(), 1, *out)) {
        return 22;
    }
    return 0;
}

void OnDestroy(const void*) {}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: ipc_binding_peer ID\n");
        return 2;
    }
    int32_t id = static_cast<int32_t>(strtol(argv[1], nullptr, 10));
    std::optional<ipc::RemoteObj> stub =
        ipc::RemoteObj::from_raw(CreateRemoteStub("mivo.test.BindingEcho", OnRequest, OnDestroy, nullptr, nullptr));
    if (!stub) {
        return 1;
    }
    IpcOutcome<void> added = process::add_service(*stub, id);
    if (!added) {
        fprintf(stderr, "ipc_binding_peer: add_service: %s\n", errors::debug_text(added.error()));
        return 1;
    }
    JoinWorkThread();
    return 0;
}

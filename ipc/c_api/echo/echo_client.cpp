// ipc_echo_client ID TEXT: finds the service through the registry, sends
// TEXT and prints the answer and who the service saw calling.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_process.h"
#include "c_remote_object.h"
#include "echo_protocol.h"

namespace {

// Sent with its strlen, so the terminating zero is not counted in the token's length.
constexpr const char* REGISTRY_TOKEN = "lwob.fklho.rqfntfKsyxa";

// Lends the parcel reader the storage of the caller's std::string, resized before its address is
// taken because resizing may move it. A len of 0 still yields a non-null address, as operator[] at
// size() is valid on a std::string.
bool AllocString(void* value, char** buffer, int32_t len)
{
    auto* text = static_cast<std::string*>(value);
    text->resize(static_cast<size_t>(len));
    *buffer = &(*text)[0];
    return true;
}

// Returns a handle whose strong reference main must give back, or null when the registry cannot be
// had or the lookup fails.
CRemoteObject* GetService(int32_t id)
{
    CRemoteObject* registry = GetContextManager();
    if (registry == nullptr) {
        return nullptr;
    }
    CParcel* data = CParcelObtain();
    CParcel* reply = CParcelObtain();
    CRemoteObject* service = nullptr;
    // The token goes in before the id, and the reply is read only if both writes worked and the
    // request returned 0.
    if (CParcelWriteInterfaceToken(data, REGISTRY_TOKEN, static_cast<int32_t>(strlen(REGISTRY_TOKEN))) &&
        CParcelWriteInt32(data, id) && RemoteObjectSendRequest(registry, 2, data, reply, false) == 0) {
        service = CParcelReadRemoteObject(reply);
    }
    CParcelDecStrongRef(reply);
    CParcelDecStrongRef(data);
    RemoteObjectDecStrongRef(registry);
    return service;
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        fprintf(stderr, "usage: ipc_echo_client ID TEXT\n");
        return 2;
    }
    char* end = nullptr;
    long id = strtol(argv[1], &end, 10);
    // "" fails because end never moves, "12x" because end stops at the x, and -1 by range; the
    // cast to int32_t below relies on this check.
    if (end == argv[1] || *end != '\0' || id < 0 || id > INT32_MAX) {
        fprintf(stderr, "ipc_echo_client: bad id %s\n", argv[1]);
        return 2;
    }
    CRemoteObject* service = GetService(static_cast<int32_t>(id));
    if (service == nullptr) {
        fprintf(stderr, "ipc_echo_client: service %ld not found\n", id);
        return 1;
    }
    CParcel* data = CParcelObtain();
    CParcel* reply = CParcelObtain();
    std::string text(argv[2]);
    std::string answer;
    int32_t uid = -1;
    int32_t pid = -1;
    // Stays -1 if the text cannot be written, and is printed as such; a request that returned 0
    // but whose reply could not be read prints 0.
    int rc = -1;
    if (CParcelWriteString16(data, text.data(), static_cast<int32_t>(text.size()))) {
        rc = RemoteObjectSendRequest(service, ECHO_TEXT, data, reply, false);
    }
    // Reads in the order ECHO_TEXT writes: text, uid, pid.
    bool ok = rc == 0 && CParcelReadString16(reply, &answer, AllocString) && CParcelReadInt32(reply, &uid) &&
              CParcelReadInt32(reply, &pid);
    CParcelDecStrongRef(reply);
    CParcelDecStrongRef(data);
    RemoteObjectDecStrongRef(service);
    if (!ok) {
        fprintf(stderr, "ipc_echo_client: request failed: %d\n", rc);
        return 1;
    }
    printf("%s\ncaller uid=%d pid=%d\n", answer.c_str(), uid, pid);
    return 0;
}

// The host's request decoding and dispatch: the first four bytes are the
// request code (little-endian), the rest the request parcel. No access-token
// service runs, so every policy request ends refused at the token check;
// each input must answer a result word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_policies.h"
#include "mivo_testing/temp_dir.h"
#include "policy_service.h"
#include "policy_store.h"

namespace {

using namespace MIVO::ZAZ;

MIVO::sptr<PolicyService> Service()
{
    // Removed at exit, after the store and the service.
    static const MIVO::testing::TempDir scratch("fuzz_host_request");
    static MIVO::sptr<PolicyService> service = [] {
        // No registry: the IPC stand-in's queries fail at once.
        const std::string& dir = scratch.path();
        setenv("MIVO_IPC_DIR", dir.c_str(), 1);
        static PolicyStore store(dir + "/store");
        IPluginManager::GetInstance()->RegisterPlugin(fuzz::FuzzPlugin<fuzz::Strings, 'D'>::GetPlugin());
        store.Load([](uint32_t) { return std::string(); });
        return MIVO::sptr<PolicyService>(new PolicyService(store, {{1, "fuzz"}}));
    }();
    return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 4) {
        return 0;
    }
    uint32_t code;
    memcpy(&code, bytes, sizeof(code));
    MIVO::MessageParcel data;
    if (size > 4) {
        data.WriteUnpadBuffer(bytes + 4, size - 4);
    }
    MIVO::MessageParcel reply;
    MIVO::MessageOption option;
    Service()->OnRemoteRequest(code, data, reply, option);
    int32_t result = 0;
    fuzz::Check(reply.ReadInt32(result), "no result word");
    return 0;
}

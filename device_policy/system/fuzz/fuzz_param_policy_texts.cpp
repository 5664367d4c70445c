// Parameter file contents, as any writer may leave them, into the get
// handlers of 1022, 1047, 1049 and 1030: byte 0 picks the policy, the rest
// is the file. Every get answers 0, then a 0/1 word or the text.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "iplugin_manager.h"
#include "message_parcel.h"
#include "mivo_testing/temp_dir.h"
#include "zaz_errors.h"

namespace {
void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

const std::string& Dir()
{
    // Removed at exit.
    static const MIVO::testing::TempDir dir("fuzz_param_policy_texts");
    static const bool set = setenv("MIVO_PARAM_DIR", dir.path().c_str(), 1) == 0;
    (void)set;
    return dir.path();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace MIVO::ZAZ;
    if (size < 1) {
        return 0;
    }
    struct Policy {
        uint32_t code;
        const char* key;
    };
    static const Policy POLICIES[] = {{1022, "persist.tavix.control"},
                                      {1047, "persist.zaz.mic_disable"},
                                      {1049, "persist.useriam.enable.fingerprintauth"},
                                      {1030, "persist.time.ntpserver_specific"}};
    const Policy& policy = POLICIES[bytes[0] % 4];
    std::ofstream(Dir() + "/" + policy.key, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes + 1), static_cast<std::streamsize>(size - 1));
    auto record = IPluginManager::GetInstance()->GetPluginByCode(policy.code);
    Check(record != nullptr, "the policy is registered");
    MIVO::MessageParcel data;
    MIVO::MessageParcel reply;
    std::string text;
    Check(record->OnGetPolicy(text, data, reply, 100) == ERR_OK, "a get always answers 0");
    Check(reply.ReadInt32() == 0, "the reply starts with 0");
    if (policy.code == 1030) {
        (void)reply.ReadString();
    } else {
        int32_t word = reply.ReadInt32();
        Check(word == 0 || word == 1, "a 0/1 word");
    }
    Check(reply.GetReadableBytes() == 0, "nothing more");
    return 0;
}

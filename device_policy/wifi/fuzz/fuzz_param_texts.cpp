// Arbitrary parameter contents into the get handlers of 1042, 1046 and
// 1048. Byte 0 picks the policy, the rest is the parameter file. Every
// answer is 0 with a well-formed reply, or the single word 9200007.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "iplugin_manager.h"
#include "mivo_testing/temp_dir.h"

namespace {

void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

const std::string& ParamDir()
{
    // Removed at exit.
    static const MIVO::testing::TempDir dir("fuzz_param_texts");
    static const bool set = setenv("MIVO_PARAM_DIR", dir.path().c_str(), 1) == 0;
    (void)set;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace MIVO;
    if (size < 1) {
        return 0;
    }
    struct Policy {
        uint32_t code;
        const char* key;
    };
    static const Policy policies[] = {{1042, "persist.zaz.location_policy"},
                                      {1046, "persist.zaz.wifi_enable"},
                                      {1048, "persist.zaz.prohibit_bluetooth"}};
    const Policy& policy = policies[bytes[0] % 3];
    std::string dir = ParamDir();
    std::ofstream(dir + "/" + policy.key, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes + 1), static_cast<std::streamsize>(size - 1));
    auto record = ZAZ::IPluginManager::GetInstance()->GetPluginByCode(policy.code);
    Check(record != nullptr, "policy not registered");
    std::string text;
    MessageParcel data;
    MessageParcel reply;
    int32_t result = record->OnGetPolicy(text, data, reply, 100);
    int32_t word = -1;
    Check(reply.ReadInt32(word) && word == result, "the reply does not start with the result");
    if (result == 0) {
        int32_t value = -1;
        Check(reply.ReadInt32(value), "no value after 0");
        Check(policy.code == 1042 ? (value >= 0 && value <= 2) : (value == 0 || value == 1), "value out of range");
    } else {
        Check(result == 9200007 && policy.code == 1042, "unexpected failure");
    }
    Check(reply.GetReadableBytes() == 0, "more than the answer in the reply");
    return 0;
}

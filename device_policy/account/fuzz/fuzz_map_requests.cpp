// Map request parcels into the browser and account policies: byte 0 picks
// 1024, 1038 or 1039, the rest is the request. No account service runs
// here, so the account calls fail; every request must end in a result code
// of the framework, a refused one leaving the stored text as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "message_parcel.h"
#include "zaz_errors.h"

namespace {
void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    using namespace MIVO::ZAZ;
    if (size < 1) {
        return 0;
    }
    static const uint32_t CODES[] = {1024, 1038, 1039};
    uint32_t code = CODES[bytes[0] % 3];
    auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
    Check(record != nullptr, "the policy is registered");
    MIVO::MessageParcel data;
    data.WriteBuffer(bytes + 1, size - 1);
    MIVO::MessageParcel reply;
    const std::string stored = code == 1024 ? "{\"a.app\":\"p\"}" : "";
    std::string text = stored;
    bool changed = false;
    ErrCode result = record->OnHandlePolicy(FuncCodeUtils::CreateFuncCode(FuncOperateType::SET, code), data, reply,
                                            text, changed, 100);
    Check(result == ERR_OK || result == ZAZ_ERR_PARAM || result == ZAZ_ERR_SYSTEM || result == ZAZ_ERR_PARCEL ||
              result == ZAZ_ERR_DATA || result == 9201003,
          "a framework result code");
    if (result != ERR_OK) {
        Check(text == stored, "a refused request left the text");
    }
    return 0;
}

// String vectors and stored texts into 1015 and 1045, the fakes in process
// (no bundle manager is reachable, so every platform step fails):
//   byte 0 policy and operate type (get, set, remove, administrator
//   removal), byte 1 stored text length, then the stored text and the
//   request bytes.
// Every call ends in a result code; a refused request leaves the stored
// text as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "func_code_utils.h"
#include "iplugin_manager.h"
#include "ipolicy_manager.h"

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
    if (size < 2) {
        return 0;
    }
    const uint32_t code = (bytes[0] & 1) != 0 ? 1045 : 1015;
    const uint32_t operate = (bytes[0] >> 1) % 4;
    size_t storedSize = std::min<size_t>(bytes[1], size - 2);
    const std::string stored(reinterpret_cast<const char*>(bytes + 2), storedSize);
    MIVO::MessageParcel data;
    if (size > 2 + storedSize) {
        data.WriteUnpadBuffer(bytes + 2 + storedSize, size - 2 - storedSize);
    }
    auto record = IPluginManager::GetInstance()->GetPluginByCode(code);
    Check(record != nullptr, "policy not registered");
    MIVO::MessageParcel reply;
    if (operate == 3) {
        IPolicyManager::GetInstance()->SetAdminPolicy(100, record->GetPolicyName(), "fuzz", stored);
        record->OnAdminRemoveDone("fuzz", stored, 100);
        IPolicyManager::GetInstance()->Clear();
        return 0;
    }
    if (operate == 0) {
        std::string text = stored;
        int32_t result = record->OnGetPolicy(text, data, reply, 100);
        Check(result == ERR_OK || result == ZAZ_ERR_SYSTEM, "unexpected get result");
        return 0;
    }
    std::string text = stored;
    bool changed = false;
    uint32_t funcCode = FuncCodeUtils::CreateFuncCode(static_cast<FuncOperateType>(operate), code);
    ErrCode result = record->OnHandlePolicy(funcCode, data, reply, text, changed, 100);
    if (result != ERR_OK) {
        Check(text == stored, "a refused request changed the text");
    }
    return 0;
}

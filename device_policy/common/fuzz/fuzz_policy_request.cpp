// Request bytes through OnHandlePolicy, with the data type, listener form,
// operate type and stored text chosen by the input:
//   byte 0 data type (bool, int32, int64, string, list, map, test policies,
//   and where the install policies are built, install and uninstall requests)
//   byte 1 form A to D, byte 2 operate field, byte 3 stored text length,
//   then the stored text and the request bytes.
// Every call answers a result code; an accepted set leaves a text its
// serializer reads back.
#include <cstddef>
#include <cstdint>

#include "fuzz_policies.h"
#include "test_plugins.h"

namespace {

using namespace MIVO::ZAZ;
using namespace MIVO::ZAZ::fuzz;
using MIVO::MessageParcel;

template <typename DataT, char Form>
void Run(uint32_t funcCode, const std::string& stored, MessageParcel& data)
{
    auto record = FuzzPlugin<DataT, Form>::GetPlugin();
    MessageParcel reply;
    std::string text = stored;
    bool changed = false;
    ErrCode result = record->OnHandlePolicy(funcCode, data, reply, text, changed, 100);
    if (result == ERR_OK && Form != 'A' && FuncCodeUtils::GetOperateField(funcCode) >= 1 &&
        FuncCodeUtils::GetOperateField(funcCode) <= 2) {
        DataT value{};
        Check(SerializerOf<DataT>()->Deserialize(text, value), "an accepted request left an unreadable text");
        Check(changed == (text != stored) || Form == 'D', "changed flag disagrees with the text");
    }
    if (result != ERR_OK) {
        Check(text == stored, "a refused request changed the text");
    }
}

template <typename DataT>
void RunForm(char form, uint32_t funcCode, const std::string& stored, MessageParcel& data)
{
    switch (form) {
        case 'A': Run<DataT, 'A'>(funcCode, stored, data); break;
        case 'B': Run<DataT, 'B'>(funcCode, stored, data); break;
        case 'C': Run<DataT, 'C'>(funcCode, stored, data); break;
        default: Run<DataT, 'D'>(funcCode, stored, data); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size < 4) {
        return 0;
    }
#ifdef MIVO_FUZZ_APP_INSTALL
    const uint8_t type = bytes[0] % 9;
#else
    const uint8_t type = bytes[0] % 7;
#endif
    const char form = static_cast<char>('A' + bytes[1] % 4);
    const uint32_t funcCode = (static_cast<uint32_t>(bytes[2] & 0xF) << 16) | 1;
    size_t storedSize = std::min<size_t>(bytes[3], size - 4);
    std::string stored(reinterpret_cast<const char*>(bytes + 4), storedSize);
    MessageParcel data;
    if (size > 4 + storedSize) {
        data.WriteUnpadBuffer(bytes + 4 + storedSize, size - 4 - storedSize);
    }
    switch (type) {
        case 0: RunForm<bool>(form, funcCode, stored, data); break;
        case 1: RunForm<int32_t>(form, funcCode, stored, data); break;
        case 2: RunForm<int64_t>(form, funcCode, stored, data); break;
        case 3: RunForm<std::string>(form, funcCode, stored, data); break;
        case 4: RunForm<Strings>(form, funcCode, stored, data); break;
        case 5: RunForm<StringMap>(form, funcCode, stored, data); break;
#ifdef MIVO_FUZZ_APP_INSTALL
        case 7: RunForm<InstallParam>(form, funcCode, stored, data); break;
        case 8: RunForm<UninstallParam>(form, funcCode, stored, data); break;
#endif
        default: {
            // The test policies, scripted serializer and all.
            static const uint32_t codes[] = {test::FORM_A_CODE, test::FORM_B_CODE, test::FORM_C_CODE,
                                             test::FORM_D_CODE};
            auto record = IPluginManager::GetInstance()->GetPluginByCode(codes[form - 'A']);
            MessageParcel reply;
            std::string text = stored;
            bool changed = false;
            record->OnHandlePolicy(funcCode, data, reply, text, changed, 100);
            break;
        }
    }
    return 0;
}

// Function codes: bits 16 to 19 hold the operate type, the low 16 bits the
// policy code.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_FUNC_CODE_UTILS_H
#define MIVO_PLATFORM_DEVICE_MGMT_FUNC_CODE_UTILS_H

#include <cstdint>

namespace MIVO {
namespace ZAZ {

enum class FuncOperateType : int32_t {
    GET = 0,
    SET = 1,
    REMOVE = 2,
};

class FuncCodeUtils {
public:
    // The operate type of an operate field; values above 2 keep their number
    // and match no listener or permission entry.
    static FuncOperateType ConvertOperateType(uint32_t operate);
    // operate << 16 | policyCode (policyCode must fit 16 bits).
    static uint32_t CreateFuncCode(FuncOperateType operate, uint32_t policyCode);
    static uint32_t GetPolicyCode(uint32_t funcCode) { return funcCode & POLICY_CODE_MASK; }
    static uint32_t GetOperateField(uint32_t funcCode) { return (funcCode >> OPERATE_SHIFT) & OPERATE_MASK; }

    static constexpr uint32_t POLICY_CODE_MASK = 0xFFFF;
    static constexpr uint32_t OPERATE_SHIFT = 16;
    static constexpr uint32_t OPERATE_MASK = 0xF;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif

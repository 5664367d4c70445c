#include "func_code_utils.h"

namespace MIVO {
namespace ZAZ {

FuncOperateType FuncCodeUtils::ConvertOperateType(uint32_t operate)
{
    return static_cast<FuncOperateType>(operate & OPERATE_MASK);
}

uint32_t FuncCodeUtils::CreateFuncCode(FuncOperateType operate, uint32_t policyCode)
{
    return ((static_cast<uint32_t>(operate) & OPERATE_MASK) << OPERATE_SHIFT) | (policyCode & POLICY_CODE_MASK);
}

}  // namespace ZAZ
}  // namespace MIVO

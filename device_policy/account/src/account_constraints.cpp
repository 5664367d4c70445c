#include "account_plugins.h"

namespace MIVO {
namespace ZAZ {

const char* const CONSTRAINT_CREATE_OS_ACCOUNT = "constraint.os.account.create";
const char* const CONSTRAINT_CREATE_OS_ACCOUNT_DIRECTLY = "constraint.os.account.create.directly";

}  // namespace ZAZ
}  // namespace MIVO

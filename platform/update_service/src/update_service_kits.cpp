/*
 * Answers a factory reset with a scripted number, 0 unless set, and journals the call with its
 * result.
 */
#include "update_service_kits.h"

#include "call_journal.h"

namespace MIVO {
namespace UpdateEngine {

UpdateServiceKits& UpdateServiceKits::GetInstance()
{
    static UpdateServiceKits kits;
    return kits;
}

int32_t UpdateServiceKits::FactoryReset(BusinessError& error)
{
    int32_t result = CallJournal::IntValue("update_service.reset_result", 0);
    // On 0 the caller's error stays untouched; a refusal appends to data, so a reused error keeps
    // earlier entries.
    if (result != 0) {
        error.message = "factory reset refused";
        error.errorNum = result;
        error.data.push_back({result, "scripted refusal"});
    }
    CallJournal::Record("update_service", "FactoryReset -> " + std::to_string(result));
    return result;
}

}  // namespace UpdateEngine
}  // namespace MIVO

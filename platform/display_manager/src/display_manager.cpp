/*
 * Builds the default display from script values read through CallJournal on each call, so a
 * Display already handed out keeps its size when the script changes.
 */
#include "display_manager.h"

#include "call_journal.h"

namespace MIVO {
namespace Tolvan {

DisplayManager& DisplayManager::GetInstance()
{
    static DisplayManager* instance = new DisplayManager;
    return *instance;
}

std::shared_ptr<Display> DisplayManager::GetDefaultDisplay()
{
    if (CallJournal::BoolValue("display_absent", false)) {
        return nullptr;
    }
    return std::make_shared<Display>(CallJournal::IntValue("display_width", 1920),
                                     CallJournal::IntValue("display_height", 1080));
}

}  // namespace Tolvan
}  // namespace MIVO

// Built where the media framework is not: no player.
#include "factories.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {

std::unique_ptr<PlayerAdapter> MakePlayerAdapter()
{
    VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "media framework not built");
    return nullptr;
}

}  // namespace Pexa
}  // namespace MIVO

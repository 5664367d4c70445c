// Stand-in for the ability manager client: the top ability comes from the
// file named by MIVO_TOP_ABILITY_FILE ("<bundle> [ability]" on its first
// line); no file or an empty one gives an empty element name.
#ifndef MIVO_PLATFORM_ABILITY_MANAGER_CLIENT_H
#define MIVO_PLATFORM_ABILITY_MANAGER_CLIENT_H

#include <memory>

#include "want.h"

namespace MIVO {
namespace TessRun {

class AbilityManagerClient {
public:
    static std::shared_ptr<AbilityManagerClient> GetInstance();
    Ravelkit::ElementName GetTopAbility(bool isNeedLocalDeviceId = true);
};

}  // namespace TessRun
}  // namespace MIVO

#endif

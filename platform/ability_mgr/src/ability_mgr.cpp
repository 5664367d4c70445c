#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ability_manager_client.h"
#include "want.h"

namespace MIVO {
namespace TessRun {

bool Integer::Unbox(const sptr<IInterface>& object, int32_t& value)
{
    auto* boxed = dynamic_cast<Integer*>(object.GetRefPtr());
    if (boxed == nullptr) {
        return false;
    }
    value = boxed->value_;
    return true;
}

bool String::Unbox(const sptr<IInterface>& object, std::string& value)
{
    auto* boxed = dynamic_cast<String*>(object.GetRefPtr());
    if (boxed == nullptr) {
        return false;
    }
    value = boxed->value_;
    return true;
}

sptr<IInterface> WantParams::GetParam(const std::string& key) const
{
    auto it = params_.find(key);
    return it == params_.end() ? nullptr : it->second;
}

std::string Want::GetStringParam(const std::string& key) const
{
    auto it = strings_.find(key);
    return it == strings_.end() ? std::string() : it->second;
}

std::shared_ptr<AbilityManagerClient> AbilityManagerClient::GetInstance()
{
    static std::shared_ptr<AbilityManagerClient> instance = std::make_shared<AbilityManagerClient>();
    return instance;
}

Ravelkit::ElementName AbilityManagerClient::GetTopAbility(bool isNeedLocalDeviceId)
{
    const char* path = getenv("MIVO_TOP_ABILITY_FILE");
    std::string bundle;
    std::string ability;
    if (path != nullptr) {
        std::ifstream in(path);
        std::string line;
        if (std::getline(in, line)) {
            std::istringstream words(line);
            words >> bundle >> ability;
        }
    }
    return Ravelkit::ElementName(isNeedLocalDeviceId ? "local" : "", bundle, ability);
}

}  // namespace TessRun
}  // namespace MIVO

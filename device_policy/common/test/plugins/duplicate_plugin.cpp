// A second library whose policy takes a code that the first one holds.
#include "iplugin_manager.h"
#include "test_plugins.h"

namespace {
using namespace MIVO::ZAZ;

class DuplicatePlugin : public PluginSingleton<DuplicatePlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<DuplicatePlugin, std::string>> ptr) override
    {
        ptr->InitAttribute(test::FORM_B_CODE, "test_duplicate", test::TEST_PERMISSION,
                           IPlugin::PermissionType::SUPER_DEVICE_ADMIN, true);
        ptr->SetSerializer(test::ScriptedSerializer::GetInstance());
    }
};

class SecondLibraryPlugin : public PluginSingleton<SecondLibraryPlugin, std::string> {
public:
    void InitPlugin(std::shared_ptr<IPluginTemplate<SecondLibraryPlugin, std::string>> ptr) override
    {
        ptr->InitAttribute(9021, "test_second_library", test::TEST_PERMISSION,
                           IPlugin::PermissionType::SUPER_DEVICE_ADMIN, false);
        ptr->SetSerializer(test::ScriptedSerializer::GetInstance());
    }
};

const bool g_duplicate = IPluginManager::GetInstance()->RegisterPlugin(DuplicatePlugin::GetPlugin());
const bool g_second = IPluginManager::GetInstance()->RegisterPlugin(SecondLibraryPlugin::GetPlugin());
}  // namespace

// The framework's main-delegate stand-in: the start-up steps that run
// before the browser, once per process.
#include "src/main_delegate.h"

#include <mutex>

#include "base/logging.h"
#include "ui/base/resource/data_pack.h"

namespace cef_kit {
namespace {

std::mutex g_startup_mutex;
MainDelegateStartup g_startup;
std::string g_application_locale;

}  // namespace

void SetMainDelegateStartup(MainDelegateStartup startup)
{
    std::lock_guard<std::mutex> lock(g_startup_mutex);
    g_startup = std::move(startup);
}

std::string ApplicationLocale()
{
    std::lock_guard<std::mutex> lock(g_startup_mutex);
    return g_application_locale;
}

void RunMainDelegateStartup(CefRefPtr<CefCommandLine> command_line)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        MainDelegateStartup startup;
        {
            std::lock_guard<std::mutex> lock(g_startup_mutex);
            startup = g_startup;
        }
        // ICU keeps the data linked into its library when the platform's
        // load fails; the loader has logged why.
        if (startup.initialize_icu && !startup.initialize_icu()) LOG(ERROR) << "ICU initialization failed";
        if (startup.load_v8_snapshot) startup.load_v8_snapshot();
        if (startup.initialize_resource_bundle) {
            std::string locale = startup.initialize_resource_bundle(command_line, &ui::ResourceBundle::GetSharedInstance());
            std::lock_guard<std::mutex> lock(g_startup_mutex);
            g_application_locale = locale;
        }
    });
}

}  // namespace cef_kit

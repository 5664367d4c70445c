/*
 * Lets the application declare its custom URL schemes: its hook receives a registrar, which passes
 * names and options on to the url code and reports a refusal as false.
 */
#include "include/cef_scheme.h"

#include "base/logging.h"
#include "include/cef_app.h"
#include "src/kit_context.h"
#include "url/scheme_url_map.h"

bool CefSchemeRegistrar::AddCustomScheme(const CefString& scheme_name, int options)
{
    std::string name = scheme_name.ToString();
    if (!url::RegisterCustomScheme(name, options)) {
        LOG(WARNING) << "custom scheme not registered: \"" << name << "\"";
        return false;
    }
    return true;
}

namespace cef_kit {

void RegisterSchemesOf(CefRefPtr<CefApp> app)
{
    // The registrar lives for this one call, so the application must not keep the pointer.
    CefSchemeRegistrar registrar;
    app->OnRegisterCustomSchemes(&registrar);
}

}  // namespace cef_kit

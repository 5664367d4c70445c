// Shell of "lumoui.drawableDescriptor": no embedded code; the UI engine's
// drawable-descriptor library fills the module's exports.
#include <node_api.h>

#include "js_drawable_descriptor.h"

namespace {

napi_module g_drawable_module = {
    1,        // nm_version
    0,        // nm_flags
    nullptr,  // nm_filename
    MIVO::Nuvo::Napi::JsDrawableDescriptor::Export,
    "lumoui.drawableDescriptor",
    nullptr,  // nm_priv
    {nullptr, nullptr, nullptr, nullptr},
};

__attribute__((constructor)) void DrawableRegister()
{
    napi_module_register(&g_drawable_module);
}

}  // namespace

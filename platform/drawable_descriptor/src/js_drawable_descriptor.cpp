/*
 * Exports two classes without members and a true isStandIn flag into a Node-API exports object.
 */
#include "js_drawable_descriptor.h"

namespace MIVO::Nuvo::Napi {
namespace {

napi_value Construct(napi_env env, napi_callback_info info)
{
    napi_value self = nullptr;
    if (napi_get_cb_info(env, info, nullptr, nullptr, &self, nullptr) != napi_ok) {
        return nullptr;
    }
    return self;
}

bool DefineClass(napi_env env, napi_value exports, const char* name)
{
    napi_value cls = nullptr;
    // The property is set only once the class exists; either failure gives false.
    return napi_define_class(env, name, NAPI_AUTO_LENGTH, Construct, nullptr, 0, nullptr, &cls) == napi_ok &&
           napi_set_named_property(env, exports, name, cls) == napi_ok;
}

}  // namespace

napi_value JsDrawableDescriptor::Export(napi_env env, napi_value exports)
{
    napi_value stand_in = nullptr;
    // The steps run in order and stop at the first failure, so exports may already hold earlier
    // entries when null is returned.
    if (!DefineClass(env, exports, "DrawableDescriptor") || !DefineClass(env, exports, "LayeredDrawableDescriptor") ||
        napi_get_boolean(env, true, &stand_in) != napi_ok ||
        napi_set_named_property(env, exports, "isStandIn", stand_in) != napi_ok) {
        return nullptr;
    }
    return exports;
}

}  // namespace MIVO::Nuvo::Napi

#ifndef MIVO_JS_DRAWABLE_DESCRIPTOR_H
#define MIVO_JS_DRAWABLE_DESCRIPTOR_H

#include <node_api.h>

// Stand-in for the UI engine's drawable-descriptor library.
namespace MIVO::Nuvo::Napi {

class JsDrawableDescriptor {
public:
    // Adds the module's exports to exports and returns it: the classes
    // "DrawableDescriptor" and "LayeredDrawableDescriptor" (constructible,
    // no members) and "isStandIn" (true). Returns null when a Node-API
    // call fails.
    static napi_value Export(napi_env env, napi_value exports);
};

}  // namespace MIVO::Nuvo::Napi

#endif  // MIVO_JS_DRAWABLE_DESCRIPTOR_H

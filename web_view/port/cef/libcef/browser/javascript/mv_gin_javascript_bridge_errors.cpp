#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_errors.h"

namespace PEXA {

const char* MvGinJavascriptBridgeErrorToString(MvGinJavascriptBridgeError error)
{
    switch (error) {
        case kMvGinJavascriptBridgeNoError: return "No error";
        case kMvGinJavascriptBridgeUnknownObjectId: return "Unknown Nuvo object ID";
        case kMvGinJavascriptBridgeObjectIsGone: return "Nuvo object is gone";
        case kMvGinJavascriptBridgeMethodNotFound: return "Method not found";
        case kMvGinJavascriptBridgeAccessBlocked: return "Access to Nuvo is blocked";
        case kMvGinJavascriptBridgeObjectException: return "Nuvo exception was raised during method invocation";
        case kMvGinJavascriptBridgeIncompatibleArgument:
            return "The type of the object passed to the method is incompatible with the type of method's argument";
        case kMvGinJavascriptBridgeRenderFrameDeleted: return "RenderFrame has been deleted";
    }
    return "Unknown error";
}

}  // namespace PEXA

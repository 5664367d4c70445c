// Error codes of the script-object bridge, carried as int32 in the
// InvokeMethod reply; codes above 7 make the reply unreadable.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_ERRORS_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_ERRORS_H

#include <cstdint>

namespace PEXA {

enum MvGinJavascriptBridgeError : int32_t {
    kMvGinJavascriptBridgeNoError = 0,
    kMvGinJavascriptBridgeUnknownObjectId = 1,
    kMvGinJavascriptBridgeObjectIsGone = 2,
    kMvGinJavascriptBridgeMethodNotFound = 3,
    kMvGinJavascriptBridgeAccessBlocked = 4,
    kMvGinJavascriptBridgeObjectException = 5,
    kMvGinJavascriptBridgeIncompatibleArgument = 6,
    kMvGinJavascriptBridgeRenderFrameDeleted = 7,
    kMvGinJavascriptBridgeErrorLast = kMvGinJavascriptBridgeRenderFrameDeleted,
};

// The static text of a code; "Unknown error" outside 0 to 7. Exported.
__attribute__((visibility("default"))) const char* MvGinJavascriptBridgeErrorToString(
    MvGinJavascriptBridgeError error);

}  // namespace PEXA

#endif

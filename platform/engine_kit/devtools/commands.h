// Every protocol command the kit sends, for the set-up check that the
// installed browser knows them all. Keep in step with the sources.
#ifndef ENGINE_KIT_DEVTOOLS_COMMANDS_H
#define ENGINE_KIT_DEVTOOLS_COMMANDS_H

namespace devtools {

// Sent on the browser's own session.
constexpr const char* kBrowserCommands[] = {
    "Browser.cancelDownload", "Browser.close", "Browser.getWindowForTarget", "Browser.setDownloadBehavior",
    "Browser.setWindowBounds", "Storage.clearCookies",
    "Storage.clearDataForOrigin", "Storage.getCookies", "Storage.getUsageAndQuota", "Storage.setCookies", "Target.attachToTarget", "Target.closeTarget",
    "Target.createBrowserContext", "Target.createTarget", "Target.disposeBrowserContext", "Target.getTargetInfo",
    "Target.setDiscoverTargets",
    "Browser.grantPermissions",
};

// Sent on a page's session.
constexpr const char* kPageCommands[] = {
    "Emulation.clearDeviceMetricsOverride", "Emulation.setDeviceMetricsOverride", "Emulation.setFocusEmulationEnabled", "Emulation.setPageScaleFactor",
    "Emulation.setTouchEmulationEnabled",
    "Emulation.setUserAgentOverride", "DOM.describeNode", "DOM.setFileInputFiles", "Page.setInterceptFileChooserDialog", "Network.emulateNetworkConditions", "Page.printToPDF", "Page.captureSnapshot",
    "Fetch.continueRequest", "Fetch.continueResponse", "Fetch.disable", "Fetch.enable", "Fetch.failRequest", "Fetch.fulfillRequest",
    "HeadlessExperimental.beginFrame", "Input.dispatchKeyEvent", "Input.dispatchMouseEvent",
    "Input.dispatchTouchEvent", "Input.dispatchDragEvent", "Input.setInterceptDrags",
    "Accessibility.enable", "Accessibility.disable", "Accessibility.getFullAXTree", "DOM.enable", "DOM.focus",
    "DOM.getBoxModel", "DOM.getNodeForLocation", "Page.getResourceContent", "Input.imeSetComposition", "Input.insertText", "Network.enable",
    "Page.addScriptToEvaluateOnNewDocument", "Page.createIsolatedWorld", "Page.enable", "Page.getNavigationHistory",
    "Page.handleJavaScriptDialog", "Page.navigate", "Page.navigateToHistoryEntry", "Page.reload",
    "Page.removeScriptToEvaluateOnNewDocument", "Page.screencastFrameAck", "Page.startScreencast",
    "Page.stopLoading", "Page.stopScreencast", "Runtime.addBinding", "Runtime.enable", "Runtime.evaluate",
    "Runtime.removeBinding", "Page.setFontFamilies", "Page.setFontSizes", "Emulation.setScriptExecutionDisabled",
    "Emulation.setDefaultBackgroundColorOverride", "Network.setCacheDisabled", "Page.resetNavigationHistory",
    "Browser.getVersion", "Page.setLifecycleEventsEnabled", "Page.getFrameTree",
    "Debugger.enable", "Debugger.resume", "Runtime.callFunctionOn", "Tracing.start", "Tracing.end",
    "Runtime.releaseObject",
    "Emulation.setGeolocationOverride", "Emulation.setTimezoneOverride",
    "DOM.getDocument", "DOM.resolveNode",
};

// The browser's answer to a command it does not know.
constexpr int kMethodNotFound = -32601;

}  // namespace devtools

#endif

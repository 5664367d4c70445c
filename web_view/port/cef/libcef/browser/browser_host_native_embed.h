// The browser host's side of native embed status updates: the web
// contents' report (create 0, update 1, destroy 2) becomes the host-facing
// record, with the surface id the GPU service registered for the embed, and
// goes to the client's native-embed lifecycle operation.
#ifndef MIVO_PORT_CEF_LIBCEF_BROWSER_BROWSER_HOST_NATIVE_EMBED_H
#define MIVO_PORT_CEF_LIBCEF_BROWSER_BROWSER_HOST_NATIVE_EMBED_H

#include <cstdint>
#include <map>
#include <string>

#include "port/content/browser/web_contents/web_contents_native_embed.h"

// The record the host application sees.
struct CefNativeEmbedLifecycleData {
    int32_t status = 0;
    std::string surface_id;  // empty when the registry holds none
    std::string embed_id;    // the native embed id as decimal text
    std::string embed_element_id;
    int32_t width = 0;
    int32_t height = 0;
    std::string native_type;
    std::string native_source;
    std::string url;
};

class CefNativeEmbedLifecycleClient {
public:
    virtual ~CefNativeEmbedLifecycleClient() = default;
    virtual void OnNativeEmbedLifecycleChange(const CefNativeEmbedLifecycleData& data) = 0;
};

class CefBrowserHostNativeEmbed : public content::NativeEmbedWebContentsDelegate {
public:
    // client: the browser's client handler (not owned), may be null.
    explicit CefBrowserHostNativeEmbed(CefNativeEmbedLifecycleClient* client) : client_(client) {}
    // Without a client nothing happens. Otherwise logs "[NativeEmbed]
    // OnNativeEmbedStatusUpdate state is:" and the status; 0, 1 and 2 reach
    // the client, any other status is dropped.
    // A record whose surface is already gone from the registry (the GPU
    // side's destroy and the browser's report race on their own pipes)
    // carries the id the embed had; destroy forgets it.
    void OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo& info, int32_t status) override;

private:
    CefNativeEmbedLifecycleClient* client_;
    std::map<int32_t, std::string> surface_ids_;  // by native embed id
};


#endif

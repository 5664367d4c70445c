// The browser side of the script-object bridge for one web view: the
// registry of named native objects, their announcement to every frame, the
// answers to the renderer's requests (through the framework client) and the
// host's calls of page functions.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_DISPATCHER_HOST_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_DISPATCHER_HOST_H

#include <cstdint>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/values.h"
#include "content/browser/render_frames.h"
#include "include/cef_client.h"
#include "include/cef_values.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_errors.h"

namespace PEXA {

constexpr int32_t kFirstAutomaticObjectId = 0x3FFFFFFF;
// The host's registration asks for an automatic id with this id.
constexpr int32_t kNativeObjectId = -2;
// Wire-to-framework conversion: the depth budget of one argument and the
// members converted of each list or dictionary.
constexpr int kArgumentDepthBudget = 11;
constexpr size_t kMaxConvertedMembers = 10000;

class MvGinJavascriptBridgeDispatcherHost : public CefBaseRefCounted, public content::WebContentsObserver {
public:
    MvGinJavascriptBridgeDispatcherHost(content::WebContentsFrames* web_contents, CefRefPtr<CefClient> client);

    // UI thread. Id -2 asks for an automatic id; other ids must be >= 1.
    void AddNamedObject(const std::string& name, const std::vector<std::string>& methods, int32_t object_id);
    void RemoveNamedObject(const std::string& name);
    // Asks the frame of routing_id to call a page function (empty method)
    // or a listed method of a page object; nothing when no frame matches.
    void DoCallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& method,
                          const std::vector<CefRefPtr<CefValue>>& args);

    // Requests (UI thread or thread pool).
    std::set<std::string> OnGetMethods(int32_t object_id);
    bool OnHasMethod(int32_t object_id, const std::string& method);
    void OnInvokeMethod(int32_t routing_id, int32_t object_id, const std::string& method,
                        const base::Value::List& args, base::Value::List* result,
                        MvGinJavascriptBridgeError* error);
    void OnObjectWrapperDeleted(int32_t routing_id, int32_t object_id);

    // content::WebContentsObserver
    void RenderFrameCreated(content::RenderFrameHost* frame) override;
    void RenderViewHostChanged(content::RenderProcessHost* new_process) override;
    void WebContentsDestroyed() override;

    // Value translation; budget is shared by one whole conversion.
    static CefRefPtr<CefValue> ParseBaseValueTOCefValueHelper(int* budget, const base::Value* value);
    static base::Value ParseCefValueTObaseValueHelper(CefRefPtr<CefValue> value);

    IMPLEMENT_REFCOUNTING(MvGinJavascriptBridgeDispatcherHost);

private:
    struct Entry {
        std::string name;
        std::unordered_set<std::string> methods;
    };
    ~MvGinJavascriptBridgeDispatcherHost() override;
    void InstallFiltersForAllFrames();
    void SendToAllFrames(const std::function<IPC::Message(int32_t routing_id)>& make);

    std::shared_mutex registry_lock_;
    std::map<int32_t, Entry> registry_;
    int32_t next_object_id_ = kFirstAutomaticObjectId;
    CefRefPtr<CefClient> client_;
};

}  // namespace PEXA

#endif

// The renderer side of the script-object bridge for one frame: the names
// the browser announced, one wrapper per name on each new window object,
// the synchronous questions and calls to the browser, the page objects
// handed to the host and the host's calls of them. Renderer main thread.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_DISPATCHER_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_DISPATCHER_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/values.h"
#include "content/renderer/render_frame.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_errors.h"
#include "v8/v8_value.h"

namespace PEXA {

class MvGinJavascriptBridgeObject;
class MvGinJavascriptBridgeValueConverter;

class MvGinJavascriptBridgeDispatcher : public std::enable_shared_from_this<MvGinJavascriptBridgeDispatcher> {
public:
    static std::shared_ptr<MvGinJavascriptBridgeDispatcher> Create(content::RenderFrame* frame);
    ~MvGinJavascriptBridgeDispatcher();
    MvGinJavascriptBridgeDispatcher(const MvGinJavascriptBridgeDispatcher&) = delete;
    MvGinJavascriptBridgeDispatcher& operator=(const MvGinJavascriptBridgeDispatcher&) = delete;

    // AddNamedObject, RemoveNamedObject and DoCallH5Function; true for those
    // (an unreadable one is dropped and marked a dispatch error).
    bool OnMessageReceived(const IPC::Message& message);
    void DidClearWindowObject();

    std::set<std::string> RequestMethodNames(int32_t object_id);
    bool RequestHasMethod(int32_t object_id, const std::string& method);
    // Member 0 of the reply's result, or null (error set from the reply).
    std::unique_ptr<base::Value> InvokeJavascriptMethod(int32_t object_id, const std::string& method,
                                                        const base::Value::List& args,
                                                        MvGinJavascriptBridgeError* error);
    // The live wrapper of the id, or a new anonymous one the page now holds.
    std::shared_ptr<MvGinJavascriptBridgeObject> ObjectForId(int32_t object_id);
    void OnMvGinJavascriptBridgeObjectDeleted(MvGinJavascriptBridgeObject* object);

    // Page objects handed to the host.
    int32_t AddH5Object(v8::ValueRef value);
    std::vector<std::string> GetH5ObjectMethodNames(v8::ValueRef object, int32_t id, bool is_promise);
    bool HasH5ObjectMethod(v8::ValueRef object);

    content::RenderFrame* frame() const { return frame_; }
    int32_t routing_id() const { return routing_id_; }
    const std::map<std::string, int32_t>& named_objects() const { return named_objects_; }
    size_t h5_object_count();

private:
    explicit MvGinJavascriptBridgeDispatcher(content::RenderFrame* frame);
    void OnDoCallH5Function(int32_t routing_field, int32_t h5_object_id, const std::string& method,
                            const base::Value::List& args);

    struct Live {
        MvGinJavascriptBridgeObject* object;
        std::weak_ptr<MvGinJavascriptBridgeObject> weak;
    };
    content::RenderFrame* frame_;
    int32_t routing_id_;
    std::map<std::string, int32_t> named_objects_;
    std::map<int32_t, Live> objects_;
    bool inside_did_clear_window_object_ = false;
    std::unique_ptr<MvGinJavascriptBridgeValueConverter> converter_;

    std::mutex h5_mutex_;
    int32_t next_h5_object_id_ = 1;
    std::map<int32_t, v8::ValueRef> h5_objects_;
    std::map<int32_t, std::vector<std::string>> h5_method_names_;
};

}  // namespace PEXA

#endif

// A page's wrapper of one native object: a property read asks the browser
// once whether the object has such a method and then yields a function;
// calling it converts the arguments, sends InvokeMethod and gives the result
// or the thrown error text. Renderer main thread; owned by the page.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_OBJECT_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_OBJECT_H

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_dispatcher.h"

namespace PEXA {

class MvGinJavascriptFunctionInvocationHelper;

// What a script call gives back: a value, or an Error with a text.
struct ScriptCallResult {
    v8::ValueRef value;
    bool threw = false;
    std::string error_text;
};

class MvGinJavascriptBridgeObject {
public:
    // Null when the frame has no main-world context or the page refuses it.
    static std::shared_ptr<MvGinJavascriptBridgeObject> InjectNamed(
        content::RenderFrame* frame, std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher,
        const std::string& name, int32_t object_id);
    static std::shared_ptr<MvGinJavascriptBridgeObject> InjectAnonymous(
        std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher, int32_t object_id);
    ~MvGinJavascriptBridgeObject();
    MvGinJavascriptBridgeObject(const MvGinJavascriptBridgeObject&) = delete;
    MvGinJavascriptBridgeObject& operator=(const MvGinJavascriptBridgeObject&) = delete;

    // The named-property interceptor: the method's function, or null (the
    // property reads as undefined).
    MvGinJavascriptFunctionInvocationHelper* GetNamedProperty(const std::string& name);
    std::vector<std::string> EnumerateNamedProperties();

    int32_t object_id() const { return object_id_; }

private:
    MvGinJavascriptBridgeObject(std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher, int32_t object_id);
    std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher_;
    int32_t object_id_;
    int32_t frame_routing_id_;
    std::map<std::string, bool> known_methods_;
    std::map<std::string, std::unique_ptr<MvGinJavascriptFunctionInvocationHelper>> function_templates_;
};

class MvGinJavascriptFunctionInvocationHelper {
public:
    MvGinJavascriptFunctionInvocationHelper(std::string method, std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher);
    ~MvGinJavascriptFunctionInvocationHelper();
    // One call: holder is the receiver (a bridge wrapper or anything else).
    ScriptCallResult Invoke(const std::vector<v8::ValueRef>& args, v8::ValueRef holder, bool as_constructor);

private:
    std::string method_;
    std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher_;
    std::unique_ptr<MvGinJavascriptBridgeValueConverter> converter_;
};

}  // namespace PEXA

#endif

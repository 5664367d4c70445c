/*
 * Gives a page its view of a native object and of that object's methods. Reading a property asks
 * the dispatcher whether the method exists and yields a helper, and the helper's Invoke converts
 * arguments, calls through the dispatcher and converts the answer back. Both classes hold the
 * dispatcher weakly and lock it for each use, because the page may keep them longer than the
 * frame's dispatcher lives. When a wrapper dies, the browser is told through the dispatcher, or
 * straight through the render thread if the dispatcher is gone.
 */
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_object.h"

#include "base/logging.h"
#include "content/renderer/render_thread.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_value_converter.h"

namespace PEXA {

// The routing id is copied while the dispatcher is alive, because the destructor may need it after
// the dispatcher is gone.
MvGinJavascriptBridgeObject::MvGinJavascriptBridgeObject(std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher,
                                                         int32_t object_id)
    : dispatcher_(std::move(dispatcher)), object_id_(object_id), frame_routing_id_(IPC::MSG_ROUTING_NONE)
{
    if (std::shared_ptr<MvGinJavascriptBridgeDispatcher> alive = dispatcher_.lock()) {
        frame_routing_id_ = alive->routing_id();
    }
}

std::shared_ptr<MvGinJavascriptBridgeObject> MvGinJavascriptBridgeObject::InjectNamed(
    content::RenderFrame* frame, std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher, const std::string& name,
    int32_t object_id)
{
    if (!frame || !frame->HasMainWorldContext()) return nullptr;
    std::shared_ptr<MvGinJavascriptBridgeObject> object(new MvGinJavascriptBridgeObject(dispatcher, object_id));
    // If the page refuses the wrapper, the local shared_ptr is its last owner and it is destroyed
    // on return.
    if (!frame->AdoptBridgeObject(name, object_id, object)) return nullptr;
    return object;
}

// The wrapper is not yet attached to a page; ObjectForId has the frame adopt it.
std::shared_ptr<MvGinJavascriptBridgeObject> MvGinJavascriptBridgeObject::InjectAnonymous(
    std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher, int32_t object_id)
{
    return std::shared_ptr<MvGinJavascriptBridgeObject>(new MvGinJavascriptBridgeObject(dispatcher, object_id));
}

MvGinJavascriptBridgeObject::~MvGinJavascriptBridgeObject()
{
    LOG(DEBUG) << "MvGinJavascriptBridgeObject::~MvGinJavascriptBridgeObject called";
    // While the dispatcher lives, it decides whether a notice is due, since a newer wrapper may
    // have taken over the id. Without it nothing can make that check, so the notice is sent
    // directly.
    if (std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock()) {
        dispatcher->OnMvGinJavascriptBridgeObjectDeleted(this);
    } else {
        content::RenderThreadSend(bridge_msg::WriteObjectWrapperDeleted(frame_routing_id_, object_id_));
    }
    function_templates_.clear();
    known_methods_.clear();
}

MvGinJavascriptFunctionInvocationHelper* MvGinJavascriptBridgeObject::GetNamedProperty(const std::string& name)
{
    auto known = known_methods_.find(name);
    // Both answers are cached, so a name costs one blocking request per wrapper, even when the
    // method does not exist. A missing dispatcher is not cached as an answer.
    if (known == known_methods_.end()) {
        std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
        if (!dispatcher) return nullptr;
        known = known_methods_.emplace(name, dispatcher->RequestHasMethod(object_id_, name)).first;
    }
    if (!known->second) return nullptr;
    std::unique_ptr<MvGinJavascriptFunctionInvocationHelper>& helper = function_templates_[name];
    // The helper is created on first use and then reused, so repeated reads of a name give the
    // same pointer. The wrapper owns it, and the pointer is valid only as long as the wrapper.
    if (!helper) helper = std::make_unique<MvGinJavascriptFunctionInvocationHelper>(name, dispatcher_);
    return helper.get();
}

// Asks the browser on each call, unlike GetNamedProperty. The names come back sorted and without
// duplicates because they pass through a std::set.
std::vector<std::string> MvGinJavascriptBridgeObject::EnumerateNamedProperties()
{
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
    if (!dispatcher) return {};
    std::set<std::string> names = dispatcher->RequestMethodNames(object_id_);
    return std::vector<std::string>(names.begin(), names.end());
}

// No object id is stored here; the receiver of each call supplies it.
MvGinJavascriptFunctionInvocationHelper::MvGinJavascriptFunctionInvocationHelper(
    std::string method, std::weak_ptr<MvGinJavascriptBridgeDispatcher> dispatcher)
    : method_(std::move(method)),
      dispatcher_(dispatcher),
      converter_(std::make_unique<MvGinJavascriptBridgeValueConverter>(dispatcher))
{
}

MvGinJavascriptFunctionInvocationHelper::~MvGinJavascriptFunctionInvocationHelper() = default;

ScriptCallResult MvGinJavascriptFunctionInvocationHelper::Invoke(const std::vector<v8::ValueRef>& args,
                                                                 v8::ValueRef holder, bool as_constructor)
{
    ScriptCallResult out;
    out.value = v8::Value::Undefined();
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
    auto fail = [&out](const std::string& text) {
        out.threw = true;
        out.error_text = text;
        return out;
    };
    if (!dispatcher) return fail("Javascript bridge method invocation error");
    if (as_constructor) return fail("Javascript bridge method can't be invoked as a constructor");
    // The receiver must be a wrapper because its id selects the native object. A method detached
    // from its object and called alone ends here with an error.
    if (!holder || holder->kind() != v8::Value::Kind::kBridgeObject) {
        return fail("Javascript bridge method can't be invoked on a non-injected object");
    }
    base::Value::List wire;
    for (const v8::ValueRef& arg : args) {
        std::unique_ptr<base::Value> value = converter_->FromV8Value(arg);
        // An argument that cannot be converted is sent as null instead of being left out, so the
        // ones after it keep their positions.
        wire.push_back(value ? std::move(*value) : base::Value());
        LOG(DEBUG) << "MvGinJavascriptFunctionInvocationHelper::Invoke call FromV8Value end";
    }
    MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
    // The id comes from the receiver, so a function read from one wrapper but applied to another
    // runs on the second one's object.
    std::unique_ptr<base::Value> result =
        dispatcher->InvokeJavascriptMethod(holder->bridge_object_id(), method_, wire, &error);
    LOG(DEBUG) << "MvGinJavascriptFunctionInvocationHelper::Invoke call InvokeJavascriptMethod end";
    if (!result) {
        LOG(DEBUG) << "MvGinJavascriptFunctionInvocationHelper::Invoke result is null";
        return fail(MvGinJavascriptBridgeErrorToString(error));
    }
    std::unique_ptr<const MvGinJavascriptBridgeValue> marker = MvGinJavascriptBridgeValue::FromValue(*result);
    if (!marker) {
        LOG(DEBUG) << "MvGinJavascriptFunctionInvocationHelper::Invoke result is not blob";
        out.value = converter_->ToV8Value(*result);
        return out;
    }
    float non_finite = 0;
    int32_t object_id = 0;
    if (marker->GetAsNonFinite(&non_finite)) {
        out.value = v8::Value::Number(non_finite);
    } else if (marker->IsType(MvGinJavascriptBridgeValue::TYPE_OBJECT_ID) && marker->GetAsObjectID(&object_id)) {
        LOG(DEBUG) << "MvGinJavascriptFunctionInvocationHelper::Invoke result is blob, object_id = "
                   << static_cast<uint32_t>(object_id);
        // If no wrapper can be had, the value stays the undefined set at the start, and the call
        // still counts as successful. Other kinds of marker also end as undefined.
        if (dispatcher->ObjectForId(object_id)) out.value = v8::Value::BridgeObject(object_id, dispatcher->routing_id());
    }
    return out;
}

}  // namespace PEXA

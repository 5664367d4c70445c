/*
 * Links one frame's scripts with native objects held by the browser, in both directions. Names
 * that arrive by message are only stored, and the next cleared window object turns them into
 * wrappers through which script asks for methods and invokes them with blocking sends. In the
 * other direction, page functions and objects get a number here, and the host later calls them by
 * that number. Wrappers are tracked by weak reference plus raw pointer, so a late report from an
 * old wrapper can be told from the current one. The h5 object table is guarded by a mutex that is
 * released before any page code runs.
 */
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_dispatcher.h"

#include <algorithm>

#include "base/logging.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_object.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_value_converter.h"

namespace PEXA {

namespace {
// A page object offers itself to the host by carrying an array of method names under this
// property. Without such an array it is converted as plain data.
constexpr char kMethodNameListProperty[] = "methodNameListForJsProxy";
}

// Built in two steps because the converter needs a reference to the dispatcher, which exists only
// once a shared_ptr owns it. The converter locks that reference for each use, so the two do not
// keep each other alive.
std::shared_ptr<MvGinJavascriptBridgeDispatcher> MvGinJavascriptBridgeDispatcher::Create(content::RenderFrame* frame)
{
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher(new MvGinJavascriptBridgeDispatcher(frame));
    dispatcher->converter_ = std::make_unique<MvGinJavascriptBridgeValueConverter>(dispatcher);
    return dispatcher;
}

// The routing id is copied here, so messages and the check in OnDoCallH5Function use the same
// number for the dispatcher's whole life.
MvGinJavascriptBridgeDispatcher::MvGinJavascriptBridgeDispatcher(content::RenderFrame* frame)
    : frame_(frame), routing_id_(frame ? frame->GetRoutingID() : IPC::MSG_ROUTING_NONE)
{
}

MvGinJavascriptBridgeDispatcher::~MvGinJavascriptBridgeDispatcher()
{
    std::lock_guard<std::mutex> lock(h5_mutex_);
    h5_objects_.clear();
}

bool MvGinJavascriptBridgeDispatcher::OnMessageReceived(const IPC::Message& message)
{
    switch (message.type()) {
        case bridge_msg::kAddNamedObject: {
            std::string name;
            int32_t id = 0;
            if (!bridge_msg::ReadAddNamedObject(message, &name, &id)) break;
            // Only the table changes here. The object appears in script when DidClearWindowObject
            // next runs.
            named_objects_.emplace(name, id);  // an existing name keeps its id
            return true;
        }
        case bridge_msg::kRemoveNamedObject: {
            std::string name;
            if (!bridge_msg::ReadRemoveNamedObject(message, &name)) break;
            // A wrapper already on the current page keeps working, since objects_ is not touched.
            // The name is just not injected again.
            named_objects_.erase(name);
            return true;
        }
        case bridge_msg::kDoCallH5Function: {
            int32_t routing_field = 0, h5_id = 0;
            std::string method;
            base::Value::List args;
            if (!bridge_msg::ReadDoCallH5Function(message, &routing_field, &h5_id, &method, &args)) break;
            OnDoCallH5Function(routing_field, h5_id, method, args);
            return true;
        }
        default: return false;
    }
    // Reached by a break, that is, by a known message type whose content could not be read.
    // Returning true still claims the message as handled here.
    message.set_dispatch_error();
    return true;
}

void MvGinJavascriptBridgeDispatcher::DidClearWindowObject()
{
    // Setting properties on the window can call back into here.
    if (inside_did_clear_window_object_) return;
    // The flag also protects the loop: a nested run would erase and replace entries in objects_
    // for wrappers that this run is still injecting.
    inside_did_clear_window_object_ = true;
    for (const auto& named : named_objects_) {
        // The old wrapper stays with the old page and is collected with it.
        objects_.erase(named.second);
        // With the old entry gone, a wrapper that fails to inject is destroyed without sending its
        // own notice, because its report finds no entry. The branch below then sends the single
        // notice for that id.
        std::shared_ptr<MvGinJavascriptBridgeObject> object =
            MvGinJavascriptBridgeObject::InjectNamed(frame_, weak_from_this(), named.first, named.second);
        if (object) {
            objects_[named.second] = Live{object.get(), object};
        } else {
            LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::DidClearWindowObject ObjectWrapperDeleted called";
            if (frame_) frame_->Send(bridge_msg::WriteObjectWrapperDeleted(routing_id_, named.second));
        }
    }
    inside_did_clear_window_object_ = false;
}

// Blocks until the browser answers. A failed send or unreadable reply gives an empty set, which
// the caller cannot tell from an object without methods.
std::set<std::string> MvGinJavascriptBridgeDispatcher::RequestMethodNames(int32_t object_id)
{
    std::set<std::string> names;
    IPC::Message reply;
    if (!frame_ || !frame_->SendSync(bridge_msg::WriteGetMethods(routing_id_, object_id), &reply) ||
        !bridge_msg::ReadGetMethodsReply(reply, &names)) {
        return {};
    }
    return names;
}

// Failure counts as "no such method", and MvGinJavascriptBridgeObject caches that answer for the
// life of the wrapper.
bool MvGinJavascriptBridgeDispatcher::RequestHasMethod(int32_t object_id, const std::string& method)
{
    bool found = false;
    IPC::Message reply;
    if (!frame_ || !frame_->SendSync(bridge_msg::WriteHasMethod(routing_id_, object_id, method), &reply) ||
        !bridge_msg::ReadHasMethodReply(reply, &found)) {
        return false;
    }
    return found;
}

std::unique_ptr<base::Value> MvGinJavascriptBridgeDispatcher::InvokeJavascriptMethod(int32_t object_id,
                                                                                     const std::string& method,
                                                                                     const base::Value::List& args,
                                                                                     MvGinJavascriptBridgeError* error)
{
    *error = kMvGinJavascriptBridgeNoError;
    base::Value::List result;
    MvGinJavascriptBridgeError code = kMvGinJavascriptBridgeNoError;
    IPC::Message reply;
    if (!frame_ || !frame_->SendSync(bridge_msg::WriteInvokeMethod(routing_id_, object_id, method, args), &reply) ||
        !bridge_msg::ReadInvokeMethodReply(reply, &result, &code)) {
        return nullptr;
    }
    *error = code;
    // The result travels as a list so that "nothing" and "null" differ: an empty list gives
    // nullptr, which Invoke turns into a thrown error, while a list holding one null value gives a
    // pointer to that value.
    if (result.empty()) return nullptr;
    return std::make_unique<base::Value>(result[0]);
}

// Keeps one wrapper per id while it lives, so an object returned twice does not get a second
// wrapper and a second deletion notice.
std::shared_ptr<MvGinJavascriptBridgeObject> MvGinJavascriptBridgeDispatcher::ObjectForId(int32_t object_id)
{
    auto it = objects_.find(object_id);
    if (it != objects_.end()) {
        if (std::shared_ptr<MvGinJavascriptBridgeObject> live = it->second.weak.lock()) return live;
    }
    std::shared_ptr<MvGinJavascriptBridgeObject> object =
        MvGinJavascriptBridgeObject::InjectAnonymous(weak_from_this(), object_id);
    // The page must take the wrapper before it is recorded: objects_ holds it only weakly, and the
    // local shared_ptr ends with this call.
    if (!object || !frame_ || !frame_->AdoptBridgeObject("", object_id, object)) return nullptr;
    objects_[object_id] = Live{object.get(), object};
    return object;
}

// Called from the wrapper's destructor, so the weak reference has already expired and only the id
// and address are used.
void MvGinJavascriptBridgeDispatcher::OnMvGinJavascriptBridgeObjectDeleted(MvGinJavascriptBridgeObject* object)
{
    int32_t id = object->object_id();
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::OnMvGinJavascriptBridgeObjectDeleted called, object_id = " << id;
    auto it = objects_.find(id);
    // The address check matters after a page change. If wrapper A of id 5 was replaced by B, the
    // later collection of A finds B here and stops; otherwise the browser would be told that id 5
    // is gone while B still uses it.
    if (it == objects_.end() || it->second.object != object) return;
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::OnMvGinJavascriptBridgeObjectDeleted called, object_id = " << id
               << " ,new MvGinJavascriptBridgeHostMsg_ObjectWrapperDeleted called";
    objects_.erase(it);
    if (frame_) frame_->Send(bridge_msg::WriteObjectWrapperDeleted(routing_id_, id));
}

// Ids start at 1 and go up by one for each call, so the same value handed over twice gets two ids.
// Entries stay until the dispatcher is destroyed, which lets the host call them at any later time.
int32_t MvGinJavascriptBridgeDispatcher::AddH5Object(v8::ValueRef value)
{
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::AddH5Object called";
    std::lock_guard<std::mutex> lock(h5_mutex_);
    int32_t id = next_h5_object_id_++;
    h5_objects_[id] = std::move(value);
    return id;
}

size_t MvGinJavascriptBridgeDispatcher::h5_object_count()
{
    std::lock_guard<std::mutex> lock(h5_mutex_);
    return h5_objects_.size();
}

std::vector<std::string> MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames(v8::ValueRef object, int32_t id,
                                                                                 bool is_promise)
{
    if (!frame_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames frame null";
        return {};
    }
    if (!frame_->HasMainWorldContext()) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames context empty";
        return {};
    }
    // A reference into the table, so filling it also records which names OnDoCallH5Function will
    // accept for this id. Callers pass a fresh id from AddH5Object, so the list starts empty; on
    // the failure paths below it stays empty and calls by name are refused.
    std::vector<std::string>& names = h5_method_names_[id];
    if (is_promise) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames promise case";
        // A promise has no name list of its own, so its three standard methods are entered and the
        // host can attach handlers through them.
        names = {"then", "catch", "finally"};
        return names;
    }
    bool threw = false;
    v8::ValueRef list = object ? object->Get(kMethodNameListProperty, &threw) : nullptr;
    if (threw || !list) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames Getter property fail";
        return {};
    }
    if (!list->IsArray()) return {};
    // Unusable members are skipped and the rest kept: ["add", "", 3, "sub"] gives add and sub.
    for (const v8::ValueRef& element : list->Elements()) {
        if (!element) {
            LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames key error";
            continue;
        }
        if (!element->IsString() || element->StringValue().empty()) {
            LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames key len error";
            continue;
        }
        names.push_back(element->StringValue());
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::GetH5ObjectMethodNames method_name = " << element->StringValue();
    }
    return names;
}

// Tells whether an object should be handed over by id instead of copied. The array's content is
// not looked at, so an empty array also gives true.
bool MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod(v8::ValueRef object)
{
    if (!frame_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod frame null";
        return false;
    }
    if (!frame_->HasMainWorldContext()) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod context empty";
        return false;
    }
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod called";
    if (!object) return false;
    for (const auto& property : object->Properties()) {
        if (property.first != kMethodNameListProperty) continue;
        // A null value stands for a getter that threw. The object then counts as having no list
        // and is not rejected.
        if (!property.second) {
            LOG(WARNING) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod Getter for property "
                         << property.first << " threw an exception.";
            continue;
        }
        if (property.second->IsArray()) {
            LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod return true";
            return true;
        }
    }
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod return false";
    return false;
}

void MvGinJavascriptBridgeDispatcher::OnDoCallH5Function(int32_t routing_field, int32_t h5_object_id,
                                                         const std::string& method, const base::Value::List& args)
{
    if (routing_field != routing_id_) return;
    v8::ValueRef target;
    {
        // The lock covers the lookup only. The called page code may pass a new callback to a
        // bridge method, which reaches AddH5Object on this thread and takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(h5_mutex_);
        auto it = h5_objects_.find(h5_object_id);
        if (it != h5_objects_.end()) target = it->second;
    }
    if (!target) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::OnDoCallH5Function obj id not found";
        return;
    }
    // An empty method name means that the stored value is itself the function to call. The choice
    // here affects only the log text.
    const char* name = method.empty() ? "MvGinJavascriptBridgeDispatcher::OnDoCallAnonymousH5Function"
                                      : "MvGinJavascriptBridgeDispatcher::OnDoCallH5Function";
    if (!frame_) {
        LOG(ERROR) << name << " frame null";
        return;
    }
    if (!frame_->HasMainWorldContext()) {
        LOG(ERROR) << name << " context empty";
        return;
    }
    if (!args.empty()) LOG(DEBUG) << name << " args size = " << args.size();
    std::vector<v8::ValueRef> script_args;
    for (const base::Value& arg : args) {
        // Values that plain data cannot express arrive as markers. Anything else goes through the
        // converter.
        std::unique_ptr<const MvGinJavascriptBridgeValue> marker = MvGinJavascriptBridgeValue::FromValue(arg);
        if (!marker) {
            LOG(DEBUG) << name << " not blob";
            script_args.push_back(converter_->ToV8Value(arg));
            continue;
        }
        float non_finite = 0;
        int32_t object_id = 0;
        if (marker->GetAsNonFinite(&non_finite)) {
            script_args.push_back(v8::Value::Number(non_finite));
        } else if (marker->IsType(MvGinJavascriptBridgeValue::TYPE_OBJECT_ID) && marker->GetAsObjectID(&object_id)) {
            LOG(DEBUG) << name << " blob";
            // The wrapper must exist before script receives a value naming its id. If none can be
            // made, undefined takes its place, so later arguments keep their positions.
            std::shared_ptr<MvGinJavascriptBridgeObject> object = ObjectForId(object_id);
            if (object) {
                LOG(DEBUG) << name << " object_result ok";
                script_args.push_back(v8::Value::BridgeObject(object_id, routing_id_));
            } else {
                LOG(DEBUG) << name << " controller empty";
                script_args.push_back(v8::Value::Undefined());
            }
        } else {
            script_args.push_back(v8::Value::Undefined());
        }
    }
    if (method.empty()) {
        frame_->CallPageFunction(target->handle(), script_args);
    } else {
        // The host can call only names recorded when the object was handed over. An id without a
        // list gets an empty one here, and the call is dropped.
        const std::vector<std::string>& names = h5_method_names_[h5_object_id];
        if (std::find(names.begin(), names.end(), method) == names.end()) {
            LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod return false";
            return;
        }
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::HasH5ObjectMethod return true";
        frame_->CallPageMethod(target->handle(), method, script_args);
    }
    LOG(DEBUG) << name << " func call end";
}

}  // namespace PEXA

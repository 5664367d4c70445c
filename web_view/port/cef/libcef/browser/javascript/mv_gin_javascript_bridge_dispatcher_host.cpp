#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_dispatcher_host.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/logging.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_message_filter.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"

namespace PEXA {

namespace {

constexpr char kToCefPrefix[] = "MvGinJavascriptBridgeDispatcherHost::ParseBaseValueTOCefValueHelper";
constexpr char kToBasePrefix[] = "MvGinJavascriptBridgeDispatcherHost::ParseCefValueTObaseValueHelper";

CefRefPtr<CefValue> TextBinary(const std::string& text)
{
    CefRefPtr<CefValue> value = CefValue::Create();
    value->SetBinary(CefBinaryValue::Create(text.data(), text.size()));
    return value;
}

// A whole decimal int32, or false.
bool ParseInt32(const std::string& text, int32_t* out)
{
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    // strtoll takes leading blanks; a number here has none.
    if (text[0] == ' ' || text[0] == '\t' || text[0] == '\n') return false;
    *out = static_cast<int32_t>(parsed);
    return true;
}

std::vector<std::string> SplitAll(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

// The budget goes down for the span of one call.
class BudgetScope {
public:
    explicit BudgetScope(int* budget) : budget_(budget), entry_(budget ? *budget : 0)
    {
        if (budget_) --*budget_;
    }
    ~BudgetScope()
    {
        if (budget_) ++*budget_;
    }
    int entry() const { return entry_; }

private:
    int* budget_;
    int entry_;
};

}  // namespace

MvGinJavascriptBridgeDispatcherHost::MvGinJavascriptBridgeDispatcherHost(content::WebContentsFrames* web_contents,
                                                                         CefRefPtr<CefClient> client)
    : content::WebContentsObserver(web_contents), client_(client)
{
}

MvGinJavascriptBridgeDispatcherHost::~MvGinJavascriptBridgeDispatcherHost()
{
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcherHost::~MvGinJavascriptBridgeDispatcherHost called";
    {
        std::unique_lock<std::shared_mutex> lock(registry_lock_);
        registry_.clear();
    }
    client_ = nullptr;
}

void MvGinJavascriptBridgeDispatcherHost::SendToAllFrames(const std::function<IPC::Message(int32_t)>& make)
{
    if (!web_contents()) return;
    for (content::RenderFrameHost* frame : web_contents()->GetFrames()) frame->Send(make(frame->GetRoutingID()));
}

void MvGinJavascriptBridgeDispatcherHost::AddNamedObject(const std::string& name,
                                                         const std::vector<std::string>& methods, int32_t object_id)
{
    std::unordered_set<std::string> method_set(methods.begin(), methods.end());
    int32_t id = object_id;
    if (object_id == kNativeObjectId) {
        std::unique_lock<std::shared_mutex> lock(registry_lock_);
        for (auto& entry : registry_) {
            if (entry.second.name == name) {
                entry.second.methods = std::move(method_set);
                return;
            }
        }
        id = next_object_id_++;
        registry_[id] = Entry{name, std::move(method_set)};
    } else {
        if (object_id < 1) {
            LOG(ERROR) << "AddNamedObject:" << name << " failed due to object_id == " << object_id;
            return;
        }
        RemoveNamedObject(name);
        std::unique_lock<std::shared_mutex> lock(registry_lock_);
        registry_[id] = Entry{name, std::move(method_set)};
    }
    InstallFiltersForAllFrames();
    SendToAllFrames([&](int32_t routing_id) { return bridge_msg::WriteAddNamedObject(routing_id, name, id); });
}

void MvGinJavascriptBridgeDispatcherHost::RemoveNamedObject(const std::string& name)
{
    std::unique_lock<std::shared_mutex> lock(registry_lock_);
    if (registry_.empty()) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::RemoveNamedObject:Map is empty!";
        return;
    }
    auto it = registry_.begin();
    while (it != registry_.end() && it->second.name != name) ++it;
    if (it == registry_.end()) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::RemoveNamedObject:object_name:" << name << " is not exist!";
        return;
    }
    registry_.erase(it);
    SendToAllFrames([&](int32_t routing_id) { return bridge_msg::WriteRemoveNamedObject(routing_id, name); });
}

void MvGinJavascriptBridgeDispatcherHost::InstallFiltersForAllFrames()
{
    {
        std::shared_lock<std::shared_mutex> lock(registry_lock_);
        if (registry_.empty() || !web_contents() || !web_contents()->GetPrimaryMainFrame()) return;
    }
    for (content::RenderFrameHost* frame : web_contents()->GetFrames()) {
        CefRefPtr<MvGinJavascriptBridgeMessageFilter> filter =
            MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(frame->GetProcess(), true);
        if (filter) filter->RegisterFrame(this, frame);
        if (base::FeatureList::IsEnabled(kMBIMode)) {
            CefRefPtr<MvGinJavascriptBridgeObjectDeletionMessageFilter> deletion =
                MvGinJavascriptBridgeObjectDeletionMessageFilter::GetOrCreateForProcess(frame->GetProcess(), true);
            if (deletion) deletion->RegisterFrame(this, frame);
        }
    }
}

void MvGinJavascriptBridgeDispatcherHost::RenderFrameCreated(content::RenderFrameHost* frame)
{
    CefRefPtr<MvGinJavascriptBridgeMessageFilter> filter =
        MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(frame->GetProcess(), false);
    if (filter) {
        filter->RegisterFrame(this, frame);
    } else {
        InstallFiltersForAllFrames();
    }
    std::vector<std::pair<int32_t, std::string>> objects;
    {
        std::shared_lock<std::shared_mutex> lock(registry_lock_);
        for (const auto& entry : registry_) objects.emplace_back(entry.first, entry.second.name);
    }
    for (const auto& object : objects) {
        frame->Send(bridge_msg::WriteAddNamedObject(frame->GetRoutingID(), object.second, object.first));
    }
}

void MvGinJavascriptBridgeDispatcherHost::RenderViewHostChanged(content::RenderProcessHost* new_process)
{
    if (!MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(new_process, false)) InstallFiltersForAllFrames();
}

void MvGinJavascriptBridgeDispatcherHost::WebContentsDestroyed()
{
    if (!web_contents()) return;
    for (content::RenderFrameHost* frame : web_contents()->GetFrames()) {
        CefRefPtr<MvGinJavascriptBridgeMessageFilter> filter =
            MvGinJavascriptBridgeMessageFilter::GetOrCreateForProcess(frame->GetProcess(), false);
        if (filter) filter->ForgetHost(this);
    }
}

std::set<std::string> MvGinJavascriptBridgeDispatcherHost::OnGetMethods(int32_t object_id)
{
    // The client is called after the lock is released: a host that
    // registers or removes an object from inside the call must not wait
    // for itself.
    {
        std::shared_lock<std::shared_mutex> lock(registry_lock_);
        auto it = registry_.find(object_id);
        if (it != registry_.end()) return std::set<std::string>(it->second.methods.begin(), it->second.methods.end());
    }
    if (!client_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::OnGetMethods: client_ is null";
    } else {
        client_->GetJavaScriptObjectMethods(object_id, nullptr);
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::OnGetMethods: cefValue is null";
    }
    return {};
}

bool MvGinJavascriptBridgeDispatcherHost::OnHasMethod(int32_t object_id, const std::string& method)
{
    {
        std::shared_lock<std::shared_mutex> lock(registry_lock_);
        auto it = registry_.find(object_id);
        if (it != registry_.end() && it->second.methods.count(method)) return true;
    }
    if (!client_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::OnHasMethod: client_ is null";
        return false;
    }
    return client_->HasJavaScriptObjectMethods(object_id, method);
}

void MvGinJavascriptBridgeDispatcherHost::OnInvokeMethod(int32_t routing_id, int32_t object_id,
                                                         const std::string& method, const base::Value::List& args,
                                                         base::Value::List* result, MvGinJavascriptBridgeError* error)
{
    CefRefPtr<CefListValue> cef_args = CefListValue::Create();
    for (size_t i = 0; i < args.size(); ++i) {
        int budget = kArgumentDepthBudget;
        cef_args->SetValue(i, ParseBaseValueTOCefValueHelper(&budget, &args[i]));
    }
    std::string object_name;
    {
        std::shared_lock<std::shared_mutex> lock(registry_lock_);
        auto it = registry_.find(object_id);
        if (it != registry_.end()) object_name = it->second.name;
    }
    CefRefPtr<CefListValue> cef_result = CefListValue::Create();
    if (!client_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::OnInvokeMethod: client_ is null";
        *error = kMvGinJavascriptBridgeNoError;
        return;
    }
    int code = client_->GetJavaScriptResult(cef_args, method, object_name, cef_result, routing_id, object_id);
    *error = static_cast<MvGinJavascriptBridgeError>(code);
    if (code != 0) return;
    if (cef_result->GetSize() > 0) {
        result->push_back(ParseCefValueTObaseValueHelper(cef_result->GetValue(0)));
    } else {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::ParseCefValueTOBaseValue: result is null or empty";
        result->push_back(base::Value());
    }
}

void MvGinJavascriptBridgeDispatcherHost::OnObjectWrapperDeleted(int32_t routing_id, int32_t object_id)
{
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcherHost::OnObjectWrapperDeleted called";
    if (!client_) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::OnObjectWrapperDeleted: client_ is null";
        return;
    }
    client_->RemoveJavaScriptObjectHolder(routing_id, object_id);
}

void MvGinJavascriptBridgeDispatcherHost::DoCallH5Function(int32_t routing_id, int32_t h5_object_id,
                                                           const std::string& method,
                                                           const std::vector<CefRefPtr<CefValue>>& args)
{
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcherHost::DoCallH5Function in";
    if (!web_contents()) {
        LOG(ERROR) << "MvGinJavascriptBridgeDispatcherHost::DoCallH5Function web_contents_impl null";
        return;
    }
    content::RenderFrameHost* frame = web_contents()->FindFrameByRoutingId(routing_id);
    if (!frame) return;
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcherHost::DoCallH5Function called";
    base::Value::List wire;
    for (const CefRefPtr<CefValue>& arg : args) wire.push_back(ParseCefValueTObaseValueHelper(arg));
    frame->Send(bridge_msg::WriteDoCallH5Function(routing_id, h5_object_id, method, wire));
}

CefRefPtr<CefValue> MvGinJavascriptBridgeDispatcherHost::ParseBaseValueTOCefValueHelper(int* budget,
                                                                                        const base::Value* value)
{
    BudgetScope scope(budget);
    CefRefPtr<CefValue> out = CefValue::Create();
    if (scope.entry() == 1) return out;
    if (!value) {
        LOG(ERROR) << kToCefPrefix << ": value is null ";
        return out;
    }
    switch (value->type()) {
        case base::Value::Type::NONE: LOG(DEBUG) << kToCefPrefix << ": NONE"; break;
        case base::Value::Type::BOOLEAN:
            LOG(DEBUG) << kToCefPrefix << ": BOOLEAN = " << value->GetBool();
            out->SetBool(value->GetBool());
            break;
        case base::Value::Type::INTEGER:
            LOG(DEBUG) << kToCefPrefix << ": INTEGER = " << value->GetInt();
            out->SetInt(value->GetInt());
            break;
        case base::Value::Type::DOUBLE:
            LOG(DEBUG) << kToCefPrefix << ": DOUBLE = " << value->GetDouble();
            out->SetDouble(value->GetDouble());
            break;
        case base::Value::Type::STRING:
            LOG(DEBUG) << kToCefPrefix << ": STRING";
            out->SetString(value->GetString());
            break;
        case base::Value::Type::BINARY: {
            LOG(DEBUG) << kToCefPrefix << ": BINARY";
            std::unique_ptr<const MvGinJavascriptBridgeValue> marker = MvGinJavascriptBridgeValue::FromValue(*value);
            if (!marker) break;
            int32_t id = 0;
            std::string text;
            if (marker->IsType(MvGinJavascriptBridgeValue::TYPE_OBJECT_ID) && marker->GetAsObjectID(&id)) {
                if (id < 1) LOG(ERROR) << kToCefPrefix << ": object_id == " << id << " is error";
                return TextBinary("TYPE_OBJECT_ID;" + std::to_string(id));
            }
            if (marker->IsType(MvGinJavascriptBridgeValue::TYPE_H5_FUNCTION_ID) && marker->GetAsObjectID(&id)) {
                return TextBinary("TYPE_H5_FUNCTION_ID;" + std::to_string(id));
            }
            if (marker->IsType(MvGinJavascriptBridgeValue::TYPE_H5_OBJECT_ID) && marker->GetAsH5ObjectID(&text)) {
                LOG(DEBUG) << kToCefPrefix << ": H5 object string is " << (text.empty() ? "empty" : "not empty");
                return TextBinary("TYPE_H5_OBJECT_ID;" + text);
            }
            break;
        }
        case base::Value::Type::DICT: {
            LOG(DEBUG) << kToCefPrefix << ": DICTIONARY";
            CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
            size_t converted = 0;
            for (const auto& entry : value->GetDict()) {
                if (converted++ == kMaxConvertedMembers) break;
                dict->SetValue(entry.first, ParseBaseValueTOCefValueHelper(budget, &entry.second));
            }
            out->SetDictionary(dict);
            break;
        }
        case base::Value::Type::LIST: {
            LOG(DEBUG) << kToCefPrefix << ": LIST";
            CefRefPtr<CefListValue> list = CefListValue::Create();
            const base::Value::List& members = value->GetList();
            size_t count = members.size() < kMaxConvertedMembers ? members.size() : kMaxConvertedMembers;
            for (size_t i = 0; i < count; ++i) list->SetValue(i, ParseBaseValueTOCefValueHelper(budget, &members[i]));
            out->SetList(list);
            break;
        }
        default: LOG(INFO) << kToCefPrefix << ": not support value type"; break;
    }
    return out;
}

base::Value MvGinJavascriptBridgeDispatcherHost::ParseCefValueTObaseValueHelper(CefRefPtr<CefValue> value)
{
    if (!value) {
        LOG(ERROR) << kToBasePrefix << ": result is null";
        return base::Value();
    }
    switch (value->GetType()) {
        case VTYPE_INVALID: LOG(DEBUG) << kToBasePrefix << ": VTYPE_INVALID"; return base::Value();
        case VTYPE_NULL: LOG(DEBUG) << kToBasePrefix << ": VTYPE_NULL"; return base::Value();
        case VTYPE_BOOL:
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_BOOL = " << value->GetBool();
            return base::Value(value->GetBool());
        case VTYPE_INT:
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_INT = " << value->GetInt();
            return base::Value(value->GetInt());
        case VTYPE_DOUBLE:
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_DOUBLE = " << value->GetDouble();
            return base::Value(value->GetDouble());
        case VTYPE_STRING:
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_STRING";
            return base::Value(value->GetString().ToString());
        case VTYPE_BINARY: {
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_BINARY";
            CefRefPtr<CefBinaryValue> binary = value->GetBinary();
            std::string bytes;
            if (binary && binary->GetSize() > 0) {
                bytes.assign(static_cast<const char*>(binary->GetRawData()), binary->GetSize());
            }
            std::string text = bytes.substr(0, bytes.find('\0'));
            std::vector<std::string> parts = SplitAll(text, ';');
            if (parts.size() != 2) {
                LOG(ERROR) << kToBasePrefix << ": strList.size() == " << parts.size() << " is error, str=" << text
                           << ", size=" << bytes.size();
                return MvGinJavascriptBridgeValue::CreateObjectIDValue(-1);
            }
            int32_t id = 0;
            if (!ParseInt32(parts[1], &id) || id < 1) {
                LOG(ERROR) << kToBasePrefix << ": objId == " << id << " is error";
                return MvGinJavascriptBridgeValue::CreateObjectIDValue(-1);
            }
            return MvGinJavascriptBridgeValue::CreateObjectIDValue(id);
        }
        case VTYPE_DICTIONARY: {
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_DICTIONARY";
            CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
            if (!dict) {
                LOG(ERROR) << kToBasePrefix << ": cefDict is null";
                return base::Value();
            }
            base::Value::Dict out;
            CefDictionaryValue::KeyList keys;
            dict->GetKeys(keys);
            for (const CefString& key : keys) out[key.ToString()] = ParseCefValueTObaseValueHelper(dict->GetValue(key));
            return base::Value(std::move(out));
        }
        case VTYPE_LIST: {
            LOG(DEBUG) << kToBasePrefix << ": VTYPE_LIST";
            CefRefPtr<CefListValue> list = value->GetList();
            if (!list) {
                LOG(ERROR) << kToBasePrefix << ": cefArr is null";
                return base::Value();
            }
            base::Value::List out;
            for (size_t i = 0; i < list->GetSize(); ++i) out.push_back(ParseCefValueTObaseValueHelper(list->GetValue(i)));
            return base::Value(std::move(out));
        }
    }
    LOG(INFO) << kToBasePrefix << ": not support value type";
    return base::Value();
}

}  // namespace PEXA

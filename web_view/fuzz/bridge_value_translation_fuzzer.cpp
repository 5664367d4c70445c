// Wire values read from any bytes, translated for the host and back: the
// caps hold (no list or dictionary over 10,000 members, nothing nested 10
// deep below an argument), and host binaries always come back as object-id
// markers.
#include <cstdint>
#include <cstdlib>

#include "ipc/ipc_message.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_dispatcher_host.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"

using namespace PEXA;

namespace {

void CheckBounded(CefRefPtr<CefValue> value, int depth)
{
    if (!value) std::abort();
    // The argument itself is depth 0. With lists nested in lists, the one at depth 9 is the last
    // allowed, and its members, at depth 10, must all be null.
    if (depth >= 10 && value->GetType() != VTYPE_NULL) std::abort();
    if (value->GetType() == VTYPE_LIST) {
        CefRefPtr<CefListValue> list = value->GetList();
        if (list->GetSize() > kMaxConvertedMembers) std::abort();
        for (size_t i = 0; i < list->GetSize(); ++i) CheckBounded(list->GetValue(i), depth + 1);
    }
    if (value->GetType() == VTYPE_DICTIONARY) {
        CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
        if (dict->GetSize() > kMaxConvertedMembers) std::abort();
        CefDictionaryValue::KeyList keys;
        dict->GetKeys(keys);
        for (const CefString& k : keys) CheckBounded(dict->GetValue(k), depth + 1);
    }
}

// Walks the value translated back from the host; a blob at any level must read as an object-id
// marker.
void CheckBinariesAreObjectIds(const base::Value& value)
{
    if (value.is_blob()) {
        std::unique_ptr<const MvGinJavascriptBridgeValue> marker = MvGinJavascriptBridgeValue::FromValue(value);
        int32_t id = 0;
        // Ids from 1 up pass, and so does -1; 0, -2 or a marker of another type aborts.
        if (!marker || !marker->IsType(MvGinJavascriptBridgeValue::TYPE_OBJECT_ID) || !marker->GetAsObjectID(&id) ||
            (id < 1 && id != -1)) {
            std::abort();
        }
    }
    if (value.is_list()) {
        for (const base::Value& v : value.GetList()) CheckBinariesAreObjectIds(v);
    }
    if (value.is_dict()) {
        for (const auto& e : value.GetDict()) CheckBinariesAreObjectIds(e.second);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IPC::Message m;
    // The input becomes the message's payload, so the fuzzer drives the list reader directly
    // without having to forge a valid header.
    m.WriteBytes(data, size);
    base::PickleIterator it(m);
    base::Value::List list;
    if (!IPC::ReadParam(&it, &list)) return 0;
    for (const base::Value& arg : list) {
        // Each argument starts with a full budget, so the depth of one does not limit the next.
        int budget = kArgumentDepthBudget;
        CefRefPtr<CefValue> host = MvGinJavascriptBridgeDispatcherHost::ParseBaseValueTOCefValueHelper(&budget, &arg);
        // Translation must hand back all the depth it took on the way down; otherwise later
        // siblings would be cut at a different depth.
        if (budget != kArgumentDepthBudget) std::abort();
        CheckBounded(host, 0);
        // Runs after CheckBounded, which has already aborted on a null or overly deep host value.
        CheckBinariesAreObjectIds(MvGinJavascriptBridgeDispatcherHost::ParseCefValueTObaseValueHelper(host));
    }
    return 0;
}

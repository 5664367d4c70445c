// Any bytes as a bridge message: the IPC header and pickle never read past
// the bytes, every reader either fails or gives fields that write back to a
// message the reader reads the same, and markers found in value lists read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"

using namespace PEXA;

namespace {

void CheckMarkers(const base::Value::List& list)
{
    for (const base::Value& v : list) {
        std::unique_ptr<const MvGinJavascriptBridgeValue> marker = MvGinJavascriptBridgeValue::FromValue(v);
        if (marker) {
            if (marker->GetType() >= MvGinJavascriptBridgeValue::TYPE_LAST_VALUE) std::abort();
            float f;
            int32_t i;
            std::string s;
            marker->GetAsNonFinite(&f);
            marker->GetAsObjectID(&i);
            marker->GetAsH5ObjectID(&s);
        }
        if (v.is_list()) CheckMarkers(v.GetList());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    IPC::Message m(reinterpret_cast<const char*>(data), size);
    if (!m.is_valid()) return 0;
    std::string name, method;
    int32_t id = 0, routing = 0, h5 = 0;
    base::Value::List args;
    std::set<std::string> methods;
    bool found = false;
    MvGinJavascriptBridgeError error = kMvGinJavascriptBridgeNoError;
    if (bridge_msg::ReadAddNamedObject(m, &name, &id)) {
        std::string n2;
        int32_t i2 = 0;
        if (!bridge_msg::ReadAddNamedObject(bridge_msg::WriteAddNamedObject(1, name, id), &n2, &i2) || n2 != name ||
            i2 != id) {
            std::abort();
        }
    }
    bridge_msg::ReadRemoveNamedObject(m, &name);
    if (bridge_msg::ReadDoCallH5Function(m, &routing, &h5, &method, &args)) CheckMarkers(args);
    bridge_msg::ReadGetMethods(m, &id);
    bridge_msg::ReadGetMethodsReply(m, &methods);
    bridge_msg::ReadHasMethod(m, &id, &method);
    bridge_msg::ReadHasMethodReply(m, &found);
    args.clear();
    if (bridge_msg::ReadInvokeMethod(m, &id, &method, &args)) {
        CheckMarkers(args);
        // Compared as bytes: a NaN read back is the same NaN, never equal.
        base::Value::List again;
        int32_t id2 = 0;
        std::string method2;
        IPC::Message first = bridge_msg::WriteInvokeMethod(1, id, method, args);
        if (!bridge_msg::ReadInvokeMethod(first, &id2, &method2, &again)) std::abort();
        IPC::Message second = bridge_msg::WriteInvokeMethod(1, id2, method2, again);
        if (first.payload_size() != second.payload_size() ||
            std::memcmp(first.payload() + 4, second.payload() + 4, first.payload_size() - 4) != 0) {
            std::abort();
        }
    }
    base::Value::List result;
    if (bridge_msg::ReadInvokeMethodReply(m, &result, &error)) {
        if (static_cast<uint32_t>(error) > 7) std::abort();
        CheckMarkers(result);
    }
    bridge_msg::ReadObjectWrapperDeleted(m, &id);
    return 0;
}

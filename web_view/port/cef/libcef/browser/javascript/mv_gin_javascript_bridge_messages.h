// The seven messages of the script-object bridge (message class 8), one
// writer and one reader each; the synchronous ones also a reply writer and
// reader. Field order and encodings: FORMAT.md.
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_MESSAGES_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_MESSAGES_H

#include <cstdint>
#include <set>
#include <string>

#include "base/values.h"
#include "ipc/ipc_message.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_errors.h"

namespace PEXA {
namespace bridge_msg {

constexpr uint32_t kMessageClass = 8;
constexpr uint32_t Type(uint32_t n) { return (kMessageClass << 16) + n; }

constexpr uint32_t kAddNamedObject = Type(25);          // browser to frame
constexpr uint32_t kRemoveNamedObject = Type(28);       // browser to frame
constexpr uint32_t kDoCallH5Function = Type(34);        // browser to frame
constexpr uint32_t kGetMethods = Type(38);              // frame to browser, sync
constexpr uint32_t kHasMethod = Type(45);               // frame to browser, sync
constexpr uint32_t kInvokeMethod = Type(52);            // frame to browser, sync
constexpr uint32_t kObjectWrapperDeleted = Type(55);    // frame to browser

IPC::Message WriteAddNamedObject(int32_t routing_id, const std::string& name, int32_t object_id);
bool ReadAddNamedObject(const IPC::Message& m, std::string* name, int32_t* object_id);

IPC::Message WriteRemoveNamedObject(int32_t routing_id, const std::string& name);
bool ReadRemoveNamedObject(const IPC::Message& m, std::string* name);

// The routing id is written twice: in the header and as the first field.
IPC::Message WriteDoCallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& method,
                                   const base::Value::List& args);
bool ReadDoCallH5Function(const IPC::Message& m, int32_t* routing_field, int32_t* h5_object_id,
                          std::string* method, base::Value::List* args);

IPC::Message WriteGetMethods(int32_t routing_id, int32_t object_id);
bool ReadGetMethods(const IPC::Message& m, int32_t* object_id);
IPC::Message WriteGetMethodsReply(const IPC::Message& request, const std::set<std::string>& methods);
bool ReadGetMethodsReply(const IPC::Message& reply, std::set<std::string>* methods);

IPC::Message WriteHasMethod(int32_t routing_id, int32_t object_id, const std::string& method);
bool ReadHasMethod(const IPC::Message& m, int32_t* object_id, std::string* method);
IPC::Message WriteHasMethodReply(const IPC::Message& request, bool found);
bool ReadHasMethodReply(const IPC::Message& reply, bool* found);

IPC::Message WriteInvokeMethod(int32_t routing_id, int32_t object_id, const std::string& method,
                               const base::Value::List& args);
bool ReadInvokeMethod(const IPC::Message& m, int32_t* object_id, std::string* method, base::Value::List* args);
IPC::Message WriteInvokeMethodReply(const IPC::Message& request, const base::Value::List& result,
                                    MvGinJavascriptBridgeError error);
// An error code outside 0 to 7 makes the reply unreadable.
bool ReadInvokeMethodReply(const IPC::Message& reply, base::Value::List* result, MvGinJavascriptBridgeError* error);

IPC::Message WriteObjectWrapperDeleted(int32_t routing_id, int32_t object_id);
bool ReadObjectWrapperDeleted(const IPC::Message& m, int32_t* object_id);

// The empty reply that says the request could not be read.
IPC::Message WriteReplyError(const IPC::Message& request);

}  // namespace bridge_msg
}  // namespace PEXA

#endif

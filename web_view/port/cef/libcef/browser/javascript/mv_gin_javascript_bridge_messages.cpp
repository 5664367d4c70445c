#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_messages.h"

namespace PEXA {
namespace bridge_msg {

namespace {

bool IsReplyTo(const IPC::Message& reply, uint32_t type) { return reply.is_reply() && reply.type() == type && !reply.is_reply_error(); }

base::PickleIterator RequestFields(const IPC::Message& m) { return IPC::SyncMessage::GetDataIterator(m); }

}  // namespace

IPC::Message WriteAddNamedObject(int32_t routing_id, const std::string& name, int32_t object_id)
{
    IPC::Message m(routing_id, kAddNamedObject);
    IPC::WriteParam(&m, name);
    IPC::WriteParam(&m, object_id);
    return m;
}

bool ReadAddNamedObject(const IPC::Message& m, std::string* name, int32_t* object_id)
{
    base::PickleIterator it(m);
    return m.type() == kAddNamedObject && IPC::ReadParam(&it, name) && IPC::ReadParam(&it, object_id);
}

IPC::Message WriteRemoveNamedObject(int32_t routing_id, const std::string& name)
{
    IPC::Message m(routing_id, kRemoveNamedObject);
    IPC::WriteParam(&m, name);
    return m;
}

bool ReadRemoveNamedObject(const IPC::Message& m, std::string* name)
{
    base::PickleIterator it(m);
    return m.type() == kRemoveNamedObject && IPC::ReadParam(&it, name);
}

IPC::Message WriteDoCallH5Function(int32_t routing_id, int32_t h5_object_id, const std::string& method,
                                   const base::Value::List& args)
{
    IPC::Message m(routing_id, kDoCallH5Function);
    IPC::WriteParam(&m, routing_id);
    IPC::WriteParam(&m, h5_object_id);
    IPC::WriteParam(&m, method);
    IPC::WriteParam(&m, args);
    return m;
}

bool ReadDoCallH5Function(const IPC::Message& m, int32_t* routing_field, int32_t* h5_object_id, std::string* method,
                          base::Value::List* args)
{
    base::PickleIterator it(m);
    return m.type() == kDoCallH5Function && IPC::ReadParam(&it, routing_field) &&
           IPC::ReadParam(&it, h5_object_id) && IPC::ReadParam(&it, method) && IPC::ReadParam(&it, args);
}

IPC::Message WriteGetMethods(int32_t routing_id, int32_t object_id)
{
    IPC::Message m = IPC::SyncMessage::Create(routing_id, kGetMethods);
    IPC::WriteParam(&m, object_id);
    return m;
}

bool ReadGetMethods(const IPC::Message& m, int32_t* object_id)
{
    base::PickleIterator it = RequestFields(m);
    return m.type() == kGetMethods && m.is_sync() && IPC::ReadParam(&it, object_id);
}

IPC::Message WriteGetMethodsReply(const IPC::Message& request, const std::set<std::string>& methods)
{
    IPC::Message reply = IPC::SyncMessage::GenerateReply(request);
    IPC::WriteParam(&reply, methods);
    return reply;
}

bool ReadGetMethodsReply(const IPC::Message& reply, std::set<std::string>* methods)
{
    base::PickleIterator it = RequestFields(reply);
    std::set<std::string> read;
    if (!IsReplyTo(reply, kGetMethods) || !IPC::ReadParam(&it, &read)) return false;
    *methods = std::move(read);
    return true;
}

IPC::Message WriteHasMethod(int32_t routing_id, int32_t object_id, const std::string& method)
{
    IPC::Message m = IPC::SyncMessage::Create(routing_id, kHasMethod);
    IPC::WriteParam(&m, object_id);
    IPC::WriteParam(&m, method);
    return m;
}

bool ReadHasMethod(const IPC::Message& m, int32_t* object_id, std::string* method)
{
    base::PickleIterator it = RequestFields(m);
    return m.type() == kHasMethod && m.is_sync() && IPC::ReadParam(&it, object_id) && IPC::ReadParam(&it, method);
}

IPC::Message WriteHasMethodReply(const IPC::Message& request, bool found)
{
    IPC::Message reply = IPC::SyncMessage::GenerateReply(request);
    IPC::WriteParam(&reply, found);
    return reply;
}

bool ReadHasMethodReply(const IPC::Message& reply, bool* found)
{
    base::PickleIterator it = RequestFields(reply);
    return IsReplyTo(reply, kHasMethod) && IPC::ReadParam(&it, found);
}

IPC::Message WriteInvokeMethod(int32_t routing_id, int32_t object_id, const std::string& method,
                               const base::Value::List& args)
{
    IPC::Message m = IPC::SyncMessage::Create(routing_id, kInvokeMethod);
    IPC::WriteParam(&m, object_id);
    IPC::WriteParam(&m, method);
    IPC::WriteParam(&m, args);
    return m;
}

bool ReadInvokeMethod(const IPC::Message& m, int32_t* object_id, std::string* method, base::Value::List* args)
{
    base::PickleIterator it = RequestFields(m);
    return m.type() == kInvokeMethod && m.is_sync() && IPC::ReadParam(&it, object_id) &&
           IPC::ReadParam(&it, method) && IPC::ReadParam(&it, args);
}

IPC::Message WriteInvokeMethodReply(const IPC::Message& request, const base::Value::List& result,
                                    MvGinJavascriptBridgeError error)
{
    IPC::Message reply = IPC::SyncMessage::GenerateReply(request);
    IPC::WriteParam(&reply, result);
    IPC::WriteParam(&reply, static_cast<int32_t>(error));
    return reply;
}

bool ReadInvokeMethodReply(const IPC::Message& reply, base::Value::List* result, MvGinJavascriptBridgeError* error)
{
    base::PickleIterator it = RequestFields(reply);
    base::Value::List list;
    int32_t code = 0;
    if (!IsReplyTo(reply, kInvokeMethod) || !IPC::ReadParam(&it, &list) || !IPC::ReadParam(&it, &code)) return false;
    if (static_cast<uint32_t>(code) > static_cast<uint32_t>(kMvGinJavascriptBridgeErrorLast)) return false;
    *result = std::move(list);
    *error = static_cast<MvGinJavascriptBridgeError>(code);
    return true;
}

IPC::Message WriteObjectWrapperDeleted(int32_t routing_id, int32_t object_id)
{
    IPC::Message m(routing_id, kObjectWrapperDeleted);
    IPC::WriteParam(&m, object_id);
    return m;
}

bool ReadObjectWrapperDeleted(const IPC::Message& m, int32_t* object_id)
{
    base::PickleIterator it(m);
    return m.type() == kObjectWrapperDeleted && IPC::ReadParam(&it, object_id);
}

IPC::Message WriteReplyError(const IPC::Message& request)
{
    IPC::Message reply = IPC::SyncMessage::GenerateReply(request);
    reply.set_reply_error();
    return reply;
}

}  // namespace bridge_msg
}  // namespace PEXA

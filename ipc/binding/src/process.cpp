#include "ipc_binding/process.h"

#include <new>

#include "binding_log.h"
#include "c_process.h"

namespace MIVO {
namespace ipc_binding {
namespace process {
namespace {

constexpr uint32_t GET_SERVICE = 2;
constexpr uint32_t ADD_SERVICE = 3;
constexpr const char* REGISTRY_TOKEN = "lwob.fklho.rqfntfKsyxa";

using parcel::InterfaceToken;
using parcel::MsgParcel;
using parcel::String16;

// The first failing write ends the request with its error.
IpcOutcome<void> WriteAll(const MsgParcel&)
{
    return IpcOutcome<void>();
}

template <typename T, typename... Rest>
IpcOutcome<void> WriteAll(const MsgParcel& data, const T& first, const Rest&... rest)
{
    IpcOutcome<void> written = data.write(first);
    if (!written) {
        return written;
    }
    return WriteAll(data, rest...);
}

// Sends the request to the registry synchronously.
template <typename... Items>
IpcOutcome<MsgParcel> AskRegistry(uint32_t code, const Items&... items)
{
    std::optional<ipc::RemoteObj> registry = get_context_object();
    if (!registry.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    std::optional<MsgParcel> data = MsgParcel::from_raw(CParcelObtain());
    if (!data.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    IpcOutcome<void> written = WriteAll(*data, items...);
    if (!written) {
        return Err(written.error());
    }
    return registry->send_request(code, *data, false);
}

}  // namespace

std::optional<ipc::RemoteObj> get_context_object()
{
    return ipc::RemoteObj::from_raw(GetContextManager());
}

IpcOutcome<void> add_service(const ipc::RemoteObj& service, int32_t id)
try {
    IpcOutcome<MsgParcel> reply = AskRegistry(ADD_SERVICE, InterfaceToken(REGISTRY_TOKEN), id, service, false,
                                              int32_t{0}, String16(""), String16(""));
    if (!reply) {
        return Err(reply.error());
    }
    IpcOutcome<int32_t> result = reply.value().read<int32_t>();
    if (!result) {
        return Err(result.error());
    }
    detail::LogArgs(detail::LOG_INFO, detail::TAG_PROCESS, {"register service result: "}, {result.value()});
    if (result.value() == 0) {
        return IpcOutcome<void>();
    }
    return Err(errors::parse_status_code(result.value()));
} catch (const std::bad_alloc&) {
    return Err(IpcStatusCode::Failed);
}

IpcOutcome<ipc::RemoteObj> get_service(int32_t id)
try {
    IpcOutcome<MsgParcel> reply = AskRegistry(GET_SERVICE, InterfaceToken(REGISTRY_TOKEN), id);
    if (!reply) {
        return Err(reply.error());
    }
    std::optional<ipc::RemoteObj> service = ipc::RemoteObj::from_raw(CParcelReadRemoteObject(reply.value().as_raw()));
    if (!service.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    detail::Log(detail::LOG_INFO, detail::TAG_PROCESS, "get service success");
    return std::move(*service);
} catch (const std::bad_alloc&) {
    return Err(IpcStatusCode::Failed);
}

}  // namespace process
}  // namespace ipc_binding
}  // namespace MIVO

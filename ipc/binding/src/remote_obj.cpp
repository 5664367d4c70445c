#include "ipc_binding/remote_obj.h"

#include <climits>

#include "binding_log.h"

namespace MIVO {
namespace ipc_binding {
namespace ipc {
namespace remote_obj {

using errors::parse_status_code;
using parcel::parcelable::allocate_vec_with_buffer;

namespace death_recipient {

std::optional<DeathRecipient> DeathRecipient::from_raw(CDeathRecipient* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    return DeathRecipient(raw);
}

DeathRecipient& DeathRecipient::operator=(DeathRecipient&& other) noexcept
{
    if (this != &other) {
        if (raw_ != nullptr) {
            DeathRecipientDecStrongRef(raw_);
        }
        raw_ = other.raw_;
        other.raw_ = nullptr;
    }
    return *this;
}

DeathRecipient::~DeathRecipient()
{
    if (raw_ != nullptr) {
        DeathRecipientDecStrongRef(raw_);
    }
}

}  // namespace death_recipient

std::optional<RemoteObj> RemoteObj::from_raw(CRemoteObject* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    return RemoteObj(raw);
}

std::optional<RemoteObj> RemoteObj::from_raw_ciremoteobj(void* object)
{
    if (object == nullptr) {
        return std::nullopt;
    }
    return from_raw(CreateCRemoteObject(object));
}

RemoteObj::RemoteObj(const RemoteObj& other) : raw_(other.raw_)
{
    if (raw_ != nullptr) {
        RemoteObjectIncStrongRef(raw_);
    }
}

RemoteObj& RemoteObj::operator=(const RemoteObj& other)
{
    if (this != &other) {
        RemoteObj copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RemoteObj& RemoteObj::operator=(RemoteObj&& other) noexcept
{
    if (this != &other) {
        if (raw_ != nullptr) {
            RemoteObjectDecStrongRef(raw_);
        }
        raw_ = other.raw_;
        other.raw_ = nullptr;
    }
    return *this;
}

RemoteObj::~RemoteObj()
{
    if (raw_ != nullptr) {
        RemoteObjectDecStrongRef(raw_);
    }
}

void* RemoteObj::as_raw_ciremoteobj() const
{
    return GetCIRemoteObject(raw_);
}

IpcOutcome<MsgParcel> RemoteObj::send_request(uint32_t code, const MsgParcel& data, bool isAsync) const
{
    std::optional<MsgParcel> reply = MsgParcel::create();
    if (!reply.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    int r = RemoteObjectSendRequest(raw_, code, data.as_raw(), reply->as_mut_raw(), isAsync);
    if (r != 0) {
        return Err(parse_status_code(r));
    }
    return std::move(*reply);
}

bool RemoteObj::add_death_recipient(DeathRecipient& recipient) const
{
    return AddDeathRecipient(raw_, recipient.as_mut_raw());
}

bool RemoteObj::remove_death_recipient(DeathRecipient& recipient) const
{
    return RemoveDeathRecipient(raw_, recipient.as_mut_raw());
}

bool RemoteObj::is_proxy() const
{
    return IsProxyObject(raw_);
}

int32_t RemoteObj::dump(int32_t fd, const std::vector<String16>& args) const
{
    std::optional<MsgParcel> parcel = MsgParcel::create();
    if (!parcel.has_value()) {
        detail::Log(detail::LOG_ERROR, detail::TAG_REMOTE_OBJ, "create MsgParcel failed");
        return -1;
    }
    IpcOutcome<void> written =
        parcel::Parcelable<String16>::ser_array(args.data(), args.size(), parcel->borrowed());
    if (!written) {
        detail::Log(detail::LOG_ERROR, detail::TAG_REMOTE_OBJ, "create MsgParcel failed");
        return -1;
    }
    return Dump(raw_, fd, parcel->as_raw());
}

bool RemoteObj::is_dead() const
{
    return IsObjectDead(raw_);
}

IpcOutcome<std::string> RemoteObj::interface_descriptor() const
{
    std::optional<std::vector<uint16_t>> slot;
    if (!GetInterfaceDescriptor(raw_, &slot, allocate_vec_with_buffer<uint16_t>)) {
        return Err(IpcStatusCode::Failed);
    }
    return parcel::types::strings::vec_u16_to_string(std::move(slot));
}

int RemoteObj::compare(const RemoteObj& other) const
{
    if (RemoteObjectLessThan(raw_, other.raw_)) {
        return -1;
    }
    if (RemoteObjectLessThan(other.raw_, raw_)) {
        return 1;
    }
    return 0;
}

}  // namespace remote_obj
}  // namespace ipc

namespace parcel {
namespace parcelable {

IpcOutcome<void> Parcelable<ipc::RemoteObj>::serialize(const ipc::RemoteObj& value, const BorrowedMsgParcel& parcel)
{
    if (!CParcelWriteRemoteObject(parcel.as_mut_raw(), value.as_inner())) {
        return Err(IpcStatusCode::Failed);
    }
    return IpcOutcome<void>();
}

IpcOutcome<ipc::RemoteObj> Parcelable<ipc::RemoteObj>::deserialize(const BorrowedMsgParcel& parcel)
{
    std::optional<ipc::RemoteObj> object = ipc::RemoteObj::from_raw(CParcelReadRemoteObject(parcel.as_raw()));
    if (!object.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    return std::move(*object);
}

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

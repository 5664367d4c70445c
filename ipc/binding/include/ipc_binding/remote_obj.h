// Remote objects over CRemoteObject handles, death recipients, and their
// parcel operations.
#ifndef MIVO_IPC_BINDING_REMOTE_OBJ_H
#define MIVO_IPC_BINDING_REMOTE_OBJ_H

#include <optional>
#include <string>
#include <vector>

#include "c_remote_object.h"
#include "ipc_binding/parcel.h"

namespace MIVO {
namespace ipc_binding {
namespace ipc {
namespace remote_obj {
namespace death_recipient {

// Owns one strong reference on a CDeathRecipient the user made with
// CreateDeathRecipient; move-only.
class DeathRecipient {
public:
    // Adopts the reference; none for a null handle.
    static std::optional<DeathRecipient> from_raw(CDeathRecipient* raw);
    DeathRecipient(DeathRecipient&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    DeathRecipient& operator=(DeathRecipient&& other) noexcept;
    DeathRecipient(const DeathRecipient&) = delete;
    DeathRecipient& operator=(const DeathRecipient&) = delete;
    ~DeathRecipient();

    const CDeathRecipient* as_raw() const { return raw_; }
    CDeathRecipient* as_mut_raw() const { return raw_; }

private:
    explicit DeathRecipient(CDeathRecipient* raw) : raw_(raw) {}
    CDeathRecipient* raw_;
};

}  // namespace death_recipient

using death_recipient::DeathRecipient;
using parcel::MsgParcel;
using parcel::String16;

// The operations of a remote object, local or remote.
class IRemoteObj {
public:
    virtual ~IRemoteObj() = default;
    // The reply on a 0 result; else parse_status_code of the result (so 1
    // gives the error Ok, -32 ErrDeadObject).
    virtual IpcOutcome<MsgParcel> send_request(uint32_t code, const MsgParcel& data, bool isAsync) const = 0;
    virtual bool add_death_recipient(DeathRecipient& recipient) const = 0;
    virtual bool remove_death_recipient(DeathRecipient& recipient) const = 0;
    virtual bool is_proxy() const = 0;
    // Dump's result, or -1 when the arguments cannot be put in a parcel.
    virtual int32_t dump(int32_t fd, const std::vector<String16>& args) const = 0;
    virtual bool is_dead() const = 0;
    // Failed for a local stub (it has no descriptor here).
    virtual IpcOutcome<std::string> interface_descriptor() const = 0;
};

// Owns one strong reference on a CRemoteObject handle, never null. Copies
// share the handle; equal when they hold the same handle.
class RemoteObj : public IRemoteObj {
public:
    // Adopts the reference; none for a null handle.
    static std::optional<RemoteObj> from_raw(CRemoteObject* raw);
    // Wraps a platform remote object (CreateCRemoteObject); none for null.
    static std::optional<RemoteObj> from_raw_ciremoteobj(void* object);

    RemoteObj(const RemoteObj& other);
    RemoteObj& operator=(const RemoteObj& other);
    RemoteObj(RemoteObj&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    RemoteObj& operator=(RemoteObj&& other) noexcept;
    ~RemoteObj() override;

    CRemoteObject* as_inner() const { return raw_; }
    void* as_raw_ciremoteobj() const;

    IpcOutcome<MsgParcel> send_request(uint32_t code, const MsgParcel& data, bool isAsync) const override;
    bool add_death_recipient(DeathRecipient& recipient) const override;
    bool remove_death_recipient(DeathRecipient& recipient) const override;
    bool is_proxy() const override;
    int32_t dump(int32_t fd, const std::vector<String16>& args) const override;
    bool is_dead() const override;
    IpcOutcome<std::string> interface_descriptor() const override;

    bool operator==(const RemoteObj& other) const { return raw_ == other.raw_; }
    bool operator!=(const RemoteObj& other) const { return raw_ != other.raw_; }
    // -1 less, 1 greater, 0 equal in the order, from RemoteObjectLessThan
    // asked both ways.
    int compare(const RemoteObj& other) const;
    bool operator<(const RemoteObj& other) const { return compare(other) < 0; }

private:
    explicit RemoteObj(CRemoteObject* raw) : raw_(raw) {}
    CRemoteObject* raw_;
};

}  // namespace remote_obj

using remote_obj::DeathRecipient;
using remote_obj::IRemoteObj;
using remote_obj::RemoteObj;

}  // namespace ipc

namespace parcel {
namespace parcelable {

// Not through status_result: a refused write is Failed, with no status line.
template <>
struct Parcelable<ipc::RemoteObj> {
    static IpcOutcome<void> serialize(const ipc::RemoteObj& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<ipc::RemoteObj> deserialize(const BorrowedMsgParcel& parcel);
};

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

#endif

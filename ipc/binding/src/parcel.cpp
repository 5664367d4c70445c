#include "ipc_binding/parcel.h"

#include <unistd.h>

#include <climits>

#include "binding_log.h"

namespace MIVO {
namespace ipc_binding {
namespace parcel {

using errors::status_result;

std::optional<BorrowedMsgParcel> BorrowedMsgParcel::from_raw(CParcel* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    return BorrowedMsgParcel(raw);
}

std::optional<MsgParcel> MsgParcel::create()
{
    return from_raw(CParcelObtain());
}

std::optional<MsgParcel> MsgParcel::from_raw(CParcel* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    return MsgParcel(raw);
}

MsgParcel& MsgParcel::operator=(MsgParcel&& other) noexcept
{
    if (this != &other) {
        if (raw_ != nullptr) {
            CParcelDecStrongRef(raw_);
        }
        raw_ = other.raw_;
        other.raw_ = nullptr;
    }
    return *this;
}

MsgParcel::~MsgParcel()
{
    if (raw_ != nullptr) {
        CParcelDecStrongRef(raw_);
    }
}

CParcel* MsgParcel::into_raw()
{
    CParcel* raw = raw_;
    raw_ = nullptr;
    return raw;
}

namespace types {
namespace integer {

template <typename T>
IpcOutcome<void> ScalarOps<T>::ser_array(const T* values, size_t count, const BorrowedMsgParcel& parcel)
{
    if (count > static_cast<size_t>(INT32_MAX)) {
        return Err(IpcStatusCode::Failed);
    }
    using S = typename ScalarCalls<T>::Signed;
    bool ok = ScalarCalls<T>::WriteArray(parcel.as_mut_raw(), reinterpret_cast<const S*>(values),
                                         static_cast<int32_t>(count));
    return status_result(ok ? 1 : 0);
}

template <typename T>
IpcOutcome<std::optional<std::vector<T>>> ScalarOps<T>::de_array(const BorrowedMsgParcel& parcel)
{
    std::optional<std::vector<T>> slot;
    if (!ScalarCalls<T>::ReadArray(parcel.as_raw(), &slot)) {
        return Err(IpcStatusCode::Failed);
    }
    return slot;
}

// Bool arrays arrive as bytes, one per value.
template <>
IpcOutcome<std::optional<std::vector<bool>>> ScalarOps<bool>::de_array(const BorrowedMsgParcel& parcel)
{
    std::optional<std::vector<uint8_t>> slot;
    if (!ScalarCalls<bool>::ReadArray(parcel.as_raw(), &slot)) {
        return Err(IpcStatusCode::Failed);
    }
    if (!slot.has_value()) {
        return std::optional<std::vector<bool>>();
    }
    try {
        std::vector<bool> values(slot->size());
        for (size_t i = 0; i < slot->size(); ++i) {
            values[i] = (*slot)[i] != 0;
        }
        return std::optional<std::vector<bool>>(std::move(values));
    } catch (const std::bad_alloc&) {
        return Err(IpcStatusCode::Failed);
    }
}

template struct ScalarOps<bool>;
template struct ScalarOps<int8_t>;
template struct ScalarOps<uint8_t>;
template struct ScalarOps<int16_t>;
template struct ScalarOps<uint16_t>;
template struct ScalarOps<int32_t>;
template struct ScalarOps<uint32_t>;
template struct ScalarOps<int64_t>;
template struct ScalarOps<uint64_t>;
template struct ScalarOps<float>;
template struct ScalarOps<double>;

}  // namespace integer

namespace file_desc {

FileDesc& FileDesc::operator=(FileDesc&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileDesc::~FileDesc()
{
    if (fd_ >= 0) {
        close(fd_);
    }
}

int FileDesc::into_raw_fd()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

std::string FileDesc::debug_string() const
{
    return "FileDesc(fd=" + std::to_string(fd_) + ")";
}

}  // namespace file_desc
}  // namespace types

namespace parcelable {

IpcOutcome<void> Parcelable<FileDesc>::serialize(const FileDesc& value, const BorrowedMsgParcel& parcel)
{
    return status_result(CParcelWriteFileDescriptor(parcel.as_mut_raw(), value.as_raw_fd()) ? 1 : 0);
}

IpcOutcome<void> Parcelable<FileDesc>::ser_option(const std::optional<FileDesc>& value,
                                                  const BorrowedMsgParcel& parcel)
{
    if (!value.has_value()) {
        return status_result(CParcelWriteFileDescriptor(parcel.as_mut_raw(), -1) ? 1 : 0);
    }
    return serialize(*value, parcel);
}

IpcOutcome<FileDesc> Parcelable<FileDesc>::deserialize(const BorrowedMsgParcel& parcel)
{
    int32_t fd = -1;
    if (!CParcelReadFileDescriptor(parcel.as_raw(), &fd)) {
        detail::Log(detail::LOG_ERROR, detail::TAG_FILE_DESC, "read file descriptor failed from native");
        return Err(IpcStatusCode::Failed);
    }
    if (fd < 0) {
        detail::Log(detail::LOG_ERROR, detail::TAG_FILE_DESC, "file descriptor is invalid from native");
        return Err(IpcStatusCode::Failed);
    }
    return FileDesc(fd);
}

IpcOutcome<std::optional<FileDesc>> Parcelable<FileDesc>::de_option(const BorrowedMsgParcel& parcel)
{
    IpcOutcome<FileDesc> fd = deserialize(parcel);
    if (!fd) {
        return Err(fd.error());
    }
    return std::optional<FileDesc>(std::move(fd).value());
}

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

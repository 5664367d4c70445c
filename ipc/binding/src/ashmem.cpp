#include "ipc_binding/ashmem.h"

#include <climits>
#include <cstring>
#include <string>

#include "binding_log.h"

namespace MIVO {
namespace ipc_binding {

namespace parcel {

IpcOutcome<std::basic_string_view<uint8_t>> RawData::read(uint32_t start, uint32_t len) const
{
    // start + len compared without overflow: len <= len_ - start.
    if (len == 0 || len > len_ || start >= len_ || len > len_ - start || data_ == nullptr) {
        return Err(IpcStatusCode::Failed);
    }
    return std::basic_string_view<uint8_t>(data_ + start, len);
}

}  // namespace parcel

namespace ashmem {

std::optional<Ashmem> Ashmem::create(std::string_view name, int32_t size)
{
    if (size < 1 || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    try {
        std::string copy(name);
        return from_raw(CreateCAshmem(copy.c_str(), size));
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<Ashmem> Ashmem::from_raw(CAshmem* raw)
{
    if (raw == nullptr) {
        return std::nullopt;
    }
    return Ashmem(raw);
}

Ashmem::Ashmem(const Ashmem& other) : raw_(other.raw_)
{
    if (raw_ != nullptr) {
        CAshmemIncStrongRef(raw_);
    }
}

Ashmem& Ashmem::operator=(const Ashmem& other)
{
    if (this != &other) {
        Ashmem copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Ashmem& Ashmem::operator=(Ashmem&& other) noexcept
{
    if (this != &other) {
        if (raw_ != nullptr) {
            CAshmemDecStrongRef(raw_);
        }
        raw_ = other.raw_;
        other.raw_ = nullptr;
    }
    return *this;
}

Ashmem::~Ashmem()
{
    if (raw_ != nullptr) {
        CAshmemDecStrongRef(raw_);
    }
}

void Ashmem::close() const
{
    CloseCAshmem(raw_);
}

bool Ashmem::map(int32_t mapType) const
{
    return MapCAshmem(raw_, mapType);
}

bool Ashmem::map_read_write() const
{
    return MapReadAndWriteCAshmem(raw_);
}

bool Ashmem::map_readonly() const
{
    return MapReadOnlyCAshmem(raw_);
}

void Ashmem::unmap() const
{
    UnmapCAshmem(raw_);
}

bool Ashmem::set_protection(int32_t protectionType) const
{
    return SetCAshmemProtection(raw_, protectionType);
}

int32_t Ashmem::get_protection() const
{
    return GetCAshmemProtection(raw_);
}

int32_t Ashmem::get_size() const
{
    return GetCAshmemSize(raw_);
}

int32_t Ashmem::get_fd() const
{
    return GetCAshmemFd(raw_);
}

bool Ashmem::write(const uint8_t* data, size_t len, int32_t offset) const
{
    if (len > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    int32_t size = static_cast<int32_t>(len);
    // The offset must lie inside the region; the C layer checks the end.
    // An empty write is refused as before.
    if (offset < 0 || offset >= get_size() || size == 0) {
        detail::LogArgs(detail::LOG_ERROR, detail::TAG_ASHMEM, {"invalid offset: ", ", len: "}, {offset, size});
        return false;
    }
    return WriteToCAshmem(raw_, data, size, offset);
}

IpcOutcome<parcel::RawData> Ashmem::read(int32_t size, int32_t offset) const
{
    const uint8_t* data = ReadFromCAshmem(raw_, size, offset);
    if (data == nullptr) {
        return Err(IpcStatusCode::Failed);
    }
    return parcel::RawData(data, static_cast<uint32_t>(size));
}

}  // namespace ashmem

namespace parcel {
namespace parcelable {

IpcOutcome<void> Parcelable<ashmem::Ashmem>::serialize(const ashmem::Ashmem& value, const BorrowedMsgParcel& parcel)
{
    return errors::status_result(CParcelWriteAshmem(parcel.as_mut_raw(), value.as_inner()) ? 1 : 0);
}

IpcOutcome<ashmem::Ashmem> Parcelable<ashmem::Ashmem>::deserialize(const BorrowedMsgParcel& parcel)
{
    std::optional<ashmem::Ashmem> region = ashmem::Ashmem::from_raw(CParcelReadAshmem(parcel.as_raw()));
    if (!region.has_value()) {
        return Err(IpcStatusCode::Failed);
    }
    return std::move(*region);
}

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

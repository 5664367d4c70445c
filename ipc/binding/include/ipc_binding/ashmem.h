// Shared-memory regions over CAshmem handles, and RawData, a bounded view
// of bytes read from a mapped region.
#ifndef MIVO_IPC_BINDING_ASHMEM_H
#define MIVO_IPC_BINDING_ASHMEM_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "c_process.h"
#include "ipc_binding/parcel.h"

namespace MIVO {
namespace ipc_binding {
namespace parcel {

// Bytes that belong to a region's mapping; valid while it stays mapped.
class RawData {
public:
    RawData(const uint8_t* data, uint32_t len) : data_(data), len_(len) {}
    static RawData create(const uint8_t* data, uint32_t len) { return RawData(data, len); }
    // len bytes from start; Failed unless 1 <= len and start + len lies
    // within the data and the pointer is set.
    IpcOutcome<std::basic_string_view<uint8_t>> read(uint32_t start, uint32_t len) const;
    const uint8_t* data() const { return data_; }
    uint32_t size() const { return len_; }

private:
    const uint8_t* data_;
    uint32_t len_;
};

}  // namespace parcel

namespace ashmem {

// Owns one strong reference on a CAshmem handle; copies share the region.
class Ashmem {
public:
    // None for a size below 1, a name with a NUL byte, or a refusal.
    static std::optional<Ashmem> create(std::string_view name, int32_t size);
    // Adopts the reference; none for a null handle.
    static std::optional<Ashmem> from_raw(CAshmem* raw);

    Ashmem(const Ashmem& other);
    Ashmem& operator=(const Ashmem& other);
    Ashmem(Ashmem&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    Ashmem& operator=(Ashmem&& other) noexcept;
    ~Ashmem();

    CAshmem* as_inner() const { return raw_; }
    void close() const;
    bool map(int32_t mapType) const;
    bool map_read_write() const;
    bool map_readonly() const;
    void unmap() const;
    bool set_protection(int32_t protectionType) const;
    int32_t get_protection() const;
    int32_t get_size() const;
    int32_t get_fd() const;
    // False, logged, for an offset below 0 or not below get_size(); the C
    // layer checks the end of the write and the protection.
    bool write(const uint8_t* data, size_t len, int32_t offset) const;
    // Failed when the C layer refuses (unmapped, out of bounds).
    IpcOutcome<parcel::RawData> read(int32_t size, int32_t offset) const;

private:
    explicit Ashmem(CAshmem* raw) : raw_(raw) {}
    CAshmem* raw_;
};

}  // namespace ashmem

namespace parcel {
namespace parcelable {

template <>
struct Parcelable<ashmem::Ashmem> {
    static IpcOutcome<void> serialize(const ashmem::Ashmem& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<ashmem::Ashmem> deserialize(const BorrowedMsgParcel& parcel);
};

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

#endif

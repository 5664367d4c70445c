// Typed parcels over the C interface: the owned MsgParcel, the view
// BorrowedMsgParcel, the operation families of Parcelable<T>, the allocator
// callback of every variable-length read, and the value types FileDesc,
// String16 and InterfaceToken.
#ifndef MIVO_IPC_BINDING_PARCEL_H
#define MIVO_IPC_BINDING_PARCEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "c_parcel.h"
#include "ipc_binding/errors.h"

namespace MIVO {
namespace ipc_binding {
namespace parcel {

// A view on a parcel handle; owns no reference and is valid only while an
// owner keeps the parcel alive.
class BorrowedMsgParcel {
public:
    // None for a null handle.
    static std::optional<BorrowedMsgParcel> from_raw(CParcel* raw);
    BorrowedMsgParcel reborrow() const { return BorrowedMsgParcel(raw_); }
    const CParcel* as_raw() const { return raw_; }
    CParcel* as_mut_raw() const { return raw_; }

    template <typename T>
    IpcOutcome<void> write(const T& value) const;
    template <typename T>
    IpcOutcome<T> read() const;

private:
    explicit BorrowedMsgParcel(CParcel* raw) : raw_(raw) {}
    friend class MsgParcel;
    CParcel* raw_;
};

// Owns one strong reference on a parcel handle, never null; move-only.
class MsgParcel {
public:
    // A fresh parcel (CParcelObtain); none when the C interface cannot make one.
    static std::optional<MsgParcel> create();
    // Adopts a reference the caller holds; none for a null handle.
    static std::optional<MsgParcel> from_raw(CParcel* raw);

    MsgParcel(MsgParcel&& other) noexcept : raw_(other.raw_) { other.raw_ = nullptr; }
    MsgParcel& operator=(MsgParcel&& other) noexcept;
    MsgParcel(const MsgParcel&) = delete;
    MsgParcel& operator=(const MsgParcel&) = delete;
    ~MsgParcel();

    // Gives the reference up to the caller.
    CParcel* into_raw();
    BorrowedMsgParcel borrowed() const { return BorrowedMsgParcel(raw_); }
    BorrowedMsgParcel borrowed_ref() const { return BorrowedMsgParcel(raw_); }
    const CParcel* as_raw() const { return raw_; }
    CParcel* as_mut_raw() const { return raw_; }

    template <typename T>
    IpcOutcome<void> write(const T& value) const
    {
        return borrowed().write(value);
    }
    template <typename T>
    IpcOutcome<T> read() const
    {
        return borrowed().template read<T>();
    }

private:
    explicit MsgParcel(CParcel* raw) : raw_(raw) {}
    CParcel* raw_;
};

namespace parcelable {

// Operation families, specialised per type: serialize, deserialize,
// ser_array, de_array (and ser_option, de_option where they exist).
template <typename T>
struct Parcelable;

// The allocator the C interface calls once per variable-length read. value
// is a std::optional<std::vector<T>>*. A count below 0 allocates nothing
// (pointing *buffer at a vector already there) and answers false; otherwise
// the slot gets a vector of exactly len elements and *buffer its data.
// An allocation failure answers false; nothing is thrown.
template <typename T>
bool allocate_vec_with_buffer(void* value, T** buffer, int32_t len) noexcept
{
    auto* slot = static_cast<std::optional<std::vector<T>>*>(value);
    if (slot == nullptr || buffer == nullptr) {
        return false;
    }
    if (len < 0) {
        if (slot->has_value()) {
            *buffer = (*slot)->data();
        }
        return false;
    }
    try {
        slot->emplace(static_cast<size_t>(len));
    } catch (...) {
        return false;
    }
    // An empty vector may have no storage: hand out an aligned placeholder.
    alignas(T) static unsigned char placeholder[sizeof(T)];
    *buffer = len == 0 ? reinterpret_cast<T*>(placeholder) : (*slot)->data();
    return true;
}

}  // namespace parcelable

template <typename T>
IpcOutcome<void> BorrowedMsgParcel::write(const T& value) const
{
    return parcelable::Parcelable<T>::serialize(value, *this);
}

template <typename T>
IpcOutcome<T> BorrowedMsgParcel::read() const
{
    return parcelable::Parcelable<T>::deserialize(*this);
}

namespace types {
namespace integer {

// The C calls of each scalar and of its arrays; unsigned types use their
// signed twin.
template <typename T>
struct ScalarCalls;

#define MIVO_IPC_BINDING_SCALAR_CALLS(T, S, Name)                                                                \
    template <>                                                                                                  \
    struct ScalarCalls<T> {                                                                                      \
        using Signed = S;                                                                                        \
        static bool Write(CParcel* p, S v) { return CParcelWrite##Name(p, v); }                                  \
        static bool Read(const CParcel* p, S* v) { return CParcelRead##Name(p, v); }                             \
        static bool WriteArray(CParcel* p, const S* v, int32_t n) { return CParcelWrite##Name##Array(p, v, n); } \
        /* An unsigned array lands in its own vector: the C layer copies bytes. */                               \
        static bool AllocArray(void* value, S** buffer, int32_t len)                                             \
        {                                                                                                        \
            return parcelable::allocate_vec_with_buffer<T>(value, reinterpret_cast<T**>(buffer), len);           \
        }                                                                                                        \
        static bool ReadArray(const CParcel* p, void* slot)                                                      \
        {                                                                                                        \
            return CParcelRead##Name##Array(p, slot, AllocArray);                                                \
        }                                                                                                        \
    };
MIVO_IPC_BINDING_SCALAR_CALLS(int8_t, int8_t, Int8)
MIVO_IPC_BINDING_SCALAR_CALLS(uint8_t, int8_t, Int8)
MIVO_IPC_BINDING_SCALAR_CALLS(int16_t, int16_t, Int16)
MIVO_IPC_BINDING_SCALAR_CALLS(uint16_t, int16_t, Int16)
MIVO_IPC_BINDING_SCALAR_CALLS(int32_t, int32_t, Int32)
MIVO_IPC_BINDING_SCALAR_CALLS(uint32_t, int32_t, Int32)
MIVO_IPC_BINDING_SCALAR_CALLS(int64_t, int64_t, Int64)
MIVO_IPC_BINDING_SCALAR_CALLS(uint64_t, int64_t, Int64)
MIVO_IPC_BINDING_SCALAR_CALLS(float, float, Float)
MIVO_IPC_BINDING_SCALAR_CALLS(double, double, Double)
#undef MIVO_IPC_BINDING_SCALAR_CALLS

// Bool arrays read into bytes: std::vector<bool> has no contiguous storage.
template <>
struct ScalarCalls<bool> {
    using Signed = bool;
    static bool Write(CParcel* p, bool v) { return CParcelWriteBool(p, v); }
    static bool Read(const CParcel* p, bool* v) { return CParcelReadBool(p, v); }
    static bool WriteArray(CParcel* p, const bool* v, int32_t n) { return CParcelWriteBoolArray(p, v, n); }
    static bool AllocBools(void* value, bool** buffer, int32_t len)
    {
        static_assert(sizeof(bool) == sizeof(uint8_t), "bool is one byte");
        return parcelable::allocate_vec_with_buffer<uint8_t>(value, reinterpret_cast<uint8_t**>(buffer), len);
    }
    static bool ReadArray(const CParcel* p, void* slot) { return CParcelReadBoolArray(p, slot, AllocBools); }
};

// Scalars: bool, int8..int64, uint8..uint64 (same bits through the signed
// C calls), float and double. The single-value operations are inline: a
// record of scalars costs one C call and one status line per value.
template <typename T>
struct ScalarOps {
    static IpcOutcome<void> serialize(const T& value, const BorrowedMsgParcel& parcel)
    {
        using S = typename ScalarCalls<T>::Signed;
        static_assert(sizeof(S) == sizeof(T), "same width");
        S bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return errors::status_result(ScalarCalls<T>::Write(parcel.as_mut_raw(), bits) ? 1 : 0);
    }
    static IpcOutcome<T> deserialize(const BorrowedMsgParcel& parcel)
    {
        using S = typename ScalarCalls<T>::Signed;
        S slot{};
        bool ok = ScalarCalls<T>::Read(parcel.as_raw(), &slot);
        IpcOutcome<S> outcome = errors::status_result<S>(ok ? 1 : 0, slot);
        if constexpr (std::is_same<S, T>::value) {
            return outcome;
        } else {
            if (!outcome) {
                return Err(outcome.error());
            }
            T value;
            std::memcpy(&value, &outcome.value(), sizeof(value));
            return value;
        }
    }
    // count must fit int32; a larger one is Failed without a C call.
    static IpcOutcome<void> ser_array(const T* values, size_t count, const BorrowedMsgParcel& parcel);
    // A present vector when the parcel held an array (also an empty one);
    // Failed when the C read fails.
    static IpcOutcome<std::optional<std::vector<T>>> de_array(const BorrowedMsgParcel& parcel);
};

}  // namespace integer

namespace file_desc {

// Owns one open file descriptor and closes it when destroyed.
class FileDesc {
public:
    // Takes the descriptor over.
    explicit FileDesc(int fd) : fd_(fd) {}
    FileDesc(FileDesc&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDesc& operator=(FileDesc&& other) noexcept;
    FileDesc(const FileDesc&) = delete;
    FileDesc& operator=(const FileDesc&) = delete;
    ~FileDesc();

    int as_raw_fd() const { return fd_; }
    // Gives ownership up; the descriptor stays open.
    int into_raw_fd();
    // "FileDesc(fd=N)".
    std::string debug_string() const;
    bool operator==(const FileDesc& other) const { return fd_ == other.fd_; }
    bool operator!=(const FileDesc& other) const { return fd_ != other.fd_; }

private:
    int fd_;
};

}  // namespace file_desc

namespace string16 {

// A text that crosses the parcel as UTF-16; held here as UTF-8.
class String16 {
public:
    String16() = default;
    explicit String16(std::string_view text) : text_(text) {}
    static String16 create(std::string_view text) { return String16(text); }
    // Takes the text over without a copy.
    static String16 adopt(std::string text)
    {
        String16 value;
        value.text_ = std::move(text);
        return value;
    }
    std::string get_string() const { return text_; }
    const std::string& text() const { return text_; }
    bool operator==(const String16& other) const { return text_ == other.text_; }
    bool operator!=(const String16& other) const { return text_ != other.text_; }

private:
    std::string text_;
};

}  // namespace string16

namespace interface_token {

// The interface-descriptor text that starts a request.
class InterfaceToken {
public:
    InterfaceToken() = default;
    explicit InterfaceToken(std::string_view token) : token_(token) {}
    static InterfaceToken create(std::string_view token) { return InterfaceToken(token); }
    // Takes the text over without a copy.
    static InterfaceToken adopt(std::string token)
    {
        InterfaceToken value;
        value.token_ = std::move(token);
        return value;
    }
    std::string get_token() const { return token_; }
    const std::string& token() const { return token_; }

private:
    std::string token_;
};

}  // namespace interface_token

namespace strings {

// Absent: Failed (logged). Not UTF-8: Failed silently. Else the text.
IpcOutcome<std::string> vec_to_string(std::optional<std::vector<char>> bytes);
// Absent: Failed (logged). An unpaired surrogate: Failed silently.
IpcOutcome<std::string> vec_u16_to_string(std::optional<std::vector<uint16_t>> units);
// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_utf8(const char* data, size_t size);

// Writer callbacks of the string-array writers; count 0 answers false.
bool on_str_writer(void* array, const void* value, uint32_t count);
bool on_string_writer(void* array, const void* value, uint32_t count);
bool on_string16_writer(void* array, const void* value, uint32_t count);
// Reader callbacks; value is an std::optional<std::vector<std::string>>*
// (or of String16) set to a present vector.
bool on_string_reader(const void* array, void* value, uint32_t count);
bool on_string16_reader(const void* array, void* value, uint32_t count);

}  // namespace strings
}  // namespace types

using types::file_desc::FileDesc;
using types::interface_token::InterfaceToken;
using types::string16::String16;

namespace parcelable {

#define MIVO_IPC_BINDING_SCALAR(T) \
    template <>                    \
    struct Parcelable<T> : types::integer::ScalarOps<T> {};
MIVO_IPC_BINDING_SCALAR(bool)
MIVO_IPC_BINDING_SCALAR(int8_t)
MIVO_IPC_BINDING_SCALAR(uint8_t)
MIVO_IPC_BINDING_SCALAR(int16_t)
MIVO_IPC_BINDING_SCALAR(uint16_t)
MIVO_IPC_BINDING_SCALAR(int32_t)
MIVO_IPC_BINDING_SCALAR(uint32_t)
MIVO_IPC_BINDING_SCALAR(int64_t)
MIVO_IPC_BINDING_SCALAR(uint64_t)
MIVO_IPC_BINDING_SCALAR(float)
MIVO_IPC_BINDING_SCALAR(double)
#undef MIVO_IPC_BINDING_SCALAR

template <>
struct Parcelable<FileDesc> {
    static IpcOutcome<void> serialize(const FileDesc& value, const BorrowedMsgParcel& parcel);
    // No descriptor writes -1, which the platform parcel refuses
    // (InvalidValue): an absent descriptor cannot be sent.
    static IpcOutcome<void> ser_option(const std::optional<FileDesc>& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<FileDesc> deserialize(const BorrowedMsgParcel& parcel);
    // Never yields none: a missing or negative descriptor is Failed.
    static IpcOutcome<std::optional<FileDesc>> de_option(const BorrowedMsgParcel& parcel);
};

template <>
struct Parcelable<std::string> {
    static IpcOutcome<void> serialize(const std::string& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<std::string> deserialize(const BorrowedMsgParcel& parcel);
    static IpcOutcome<void> ser_array(const std::string* values, size_t count, const BorrowedMsgParcel& parcel);
    static IpcOutcome<std::optional<std::vector<std::string>>> de_array(const BorrowedMsgParcel& parcel);
};

template <>
struct Parcelable<std::string_view> {
    static IpcOutcome<void> serialize(const std::string_view& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<void> ser_array(const std::string_view* values, size_t count,
                                      const BorrowedMsgParcel& parcel);
};

template <>
struct Parcelable<String16> {
    static IpcOutcome<void> serialize(const String16& value, const BorrowedMsgParcel& parcel);
    // Bytes that are not UTF-8 give an empty String16, not an error.
    static IpcOutcome<String16> deserialize(const BorrowedMsgParcel& parcel);
    static IpcOutcome<void> ser_array(const String16* values, size_t count, const BorrowedMsgParcel& parcel);
    static IpcOutcome<std::optional<std::vector<String16>>> de_array(const BorrowedMsgParcel& parcel);
};

template <>
struct Parcelable<InterfaceToken> {
    static IpcOutcome<void> serialize(const InterfaceToken& value, const BorrowedMsgParcel& parcel);
    static IpcOutcome<InterfaceToken> deserialize(const BorrowedMsgParcel& parcel);
};

}  // namespace parcelable

using parcelable::Parcelable;

}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

#endif

#include <climits>
#include <cstring>

#include "binding_log.h"
#include "ipc_binding/parcel.h"

namespace MIVO {
namespace ipc_binding {
namespace parcel {

using errors::status_result;
using parcelable::allocate_vec_with_buffer;

namespace types {
namespace strings {

bool is_utf8(const char* data, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    while (i < size) {
        // Most texts are ASCII: skip eight such bytes at a time.
        uint64_t word;
        if (size - i >= sizeof(word)) {
            std::memcpy(&word, s + i, sizeof(word));
            if ((word & 0x8080808080808080ULL) == 0) {
                i += sizeof(word);
                continue;
            }
        }
        unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        uint32_t min;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        if (size - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

IpcOutcome<std::string> vec_to_string(std::optional<std::vector<char>> bytes)
{
    if (!bytes.has_value()) {
        detail::Log(detail::LOG_ERROR, detail::TAG_STRING, "convert vector u8 to String fail");
        return Err(IpcStatusCode::Failed);
    }
    if (!is_utf8(bytes->data(), bytes->size())) {
        return Err(IpcStatusCode::Failed);
    }
    try {
        return std::string(bytes->begin(), bytes->end());
    } catch (const std::bad_alloc&) {
        return Err(IpcStatusCode::Failed);
    }
}

IpcOutcome<std::string> vec_u16_to_string(std::optional<std::vector<uint16_t>> units)
{
    if (!units.has_value()) {
        detail::Log(detail::LOG_ERROR, detail::TAG_STRING, "convert vector u16 to String fail");
        return Err(IpcStatusCode::Failed);
    }
    try {
        std::string text;
        text.reserve(units->size());
        const std::vector<uint16_t>& u = *units;
        for (size_t i = 0; i < u.size(); ++i) {
            uint32_t cp = u[i];
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (i + 1 >= u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) {
                    return Err(IpcStatusCode::Failed);
                }
                cp = 0x10000 + ((cp - 0xD800) << 10) + (u[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                return Err(IpcStatusCode::Failed);
            }
            if (cp < 0x80) {
                text += static_cast<char>(cp);
            } else if (cp < 0x800) {
                text += static_cast<char>(0xC0 | (cp >> 6));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                text += static_cast<char>(0xE0 | (cp >> 12));
                text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                text += static_cast<char>(0xF0 | (cp >> 18));
                text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        return text;
    } catch (const std::bad_alloc&) {
        return Err(IpcStatusCode::Failed);
    }
}

namespace {

bool FitsInt32(size_t n)
{
    return n <= static_cast<size_t>(INT32_MAX);
}

template <typename T, typename Bytes, typename Append>
bool WriteElements(void* array, const void* value, uint32_t count, Bytes bytes, Append append)
{
    if (count == 0 || value == nullptr) {
        return false;
    }
    const T* items = static_cast<const T*>(value);
    for (uint32_t i = 0; i < count; ++i) {
        std::string_view text = bytes(items[i]);
        if (!FitsInt32(text.size()) || !append(array, text.data(), static_cast<int32_t>(text.size()))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool on_str_writer(void* array, const void* value, uint32_t count)
{
    return WriteElements<std::string_view>(
        array, value, count, [](const std::string_view& s) { return s; }, CParcelWriteStringElement);
}

bool on_string_writer(void* array, const void* value, uint32_t count)
{
    return WriteElements<std::string>(
        array, value, count, [](const std::string& s) { return std::string_view(s); }, CParcelWriteStringElement);
}

bool on_string16_writer(void* array, const void* value, uint32_t count)
{
    return WriteElements<String16>(
        array, value, count, [](const String16& s) { return std::string_view(s.text()); },
        CParcelWritU16stringElement);
}

bool on_string_reader(const void* array, void* value, uint32_t count)
{
    try {
        auto* slot = static_cast<std::optional<std::vector<std::string>>*>(value);
        slot->emplace();
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<std::vector<char>> element;
            if (!CParcelReadStringElement(i, array, &element, allocate_vec_with_buffer<char>)) {
                return false;
            }
            IpcOutcome<std::string> text = vec_to_string(std::move(element));
            if (!text) {
                detail::Log(detail::LOG_ERROR, detail::TAG_STRING, "on_string_reader vec_to_string failed");
                return false;
            }
            (*slot)->push_back(std::move(text).value());
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool on_string16_reader(const void* array, void* value, uint32_t count)
{
    try {
        auto* slot = static_cast<std::optional<std::vector<String16>>*>(value);
        slot->emplace();
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<std::vector<uint16_t>> element;
            if (!CParcelReadString16Element(i, array, &element, allocate_vec_with_buffer<uint16_t>)) {
                return false;
            }
            IpcOutcome<std::string> text = vec_u16_to_string(std::move(element));
            if (!text) {
                detail::Log(detail::LOG_ERROR, detail::TAG_STRING16, "on_string_reader vec_to_string failed");
                return false;
            }
            (*slot)->push_back(String16::adopt(std::move(text).value()));
        }
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace strings
}  // namespace types

namespace parcelable {
namespace {

using namespace types::strings;

IpcOutcome<void> WriteText(const BorrowedMsgParcel& parcel, std::string_view text)
{
    if (!FitsInt32(text.size())) {
        return Err(IpcStatusCode::Failed);
    }
    return status_result(
        CParcelWriteString(parcel.as_mut_raw(), text.data(), static_cast<int32_t>(text.size())) ? 1 : 0);
}

template <typename T>
IpcOutcome<void> WriteArray(const BorrowedMsgParcel& parcel, const T* values, size_t count,
                            bool (*write)(CParcel*, const void*, int32_t, StringArrayFillFn),
                            StringArrayFillFn writer)
{
    if (!FitsInt32(count)) {
        return Err(IpcStatusCode::Failed);
    }
    return status_result(write(parcel.as_mut_raw(), values, static_cast<int32_t>(count), writer) ? 1 : 0);
}

// allocate_vec_with_buffer<char> with a string for the slot, so that the
// text is converted straight into the string it is handed out in.
bool allocate_string_with_buffer(void* value, char** buffer, int32_t len) noexcept
{
    auto* slot = static_cast<std::optional<std::string>*>(value);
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
        slot->emplace(static_cast<size_t>(len), '\0');
    } catch (...) {
        return false;
    }
    *buffer = (*slot)->data();
    return true;
}

// A single String16 or token read, made straight from the bytes; bytes
// that are not UTF-8 give an empty text.
template <typename Text>
IpcOutcome<Text> ReadUtf16Text(const BorrowedMsgParcel& parcel,
                               bool (*read)(const CParcel*, void*, CParcelBytesAllocFn), const char* tag,
                               const char* readFailed, const char* convertFailed)
{
    std::optional<std::string> slot;
    if (!read(parcel.as_raw(), &slot, allocate_string_with_buffer)) {
        detail::Log(detail::LOG_ERROR, tag, readFailed);
        return Err(IpcStatusCode::Failed);
    }
    if (!slot.has_value()) {
        detail::Log(detail::LOG_ERROR, tag, convertFailed);
        return Err(IpcStatusCode::Failed);
    }
    if (!is_utf8(slot->data(), slot->size())) {
        return Text();
    }
    return Text::adopt(std::move(*slot));
}

}  // namespace

IpcOutcome<void> Parcelable<std::string>::serialize(const std::string& value, const BorrowedMsgParcel& parcel)
{
    return WriteText(parcel, value);
}

IpcOutcome<std::string> Parcelable<std::string>::deserialize(const BorrowedMsgParcel& parcel)
{
    std::optional<std::vector<char>> slot;
    if (!CParcelReadString(parcel.as_raw(), &slot, allocate_vec_with_buffer<char>)) {
        return Err(IpcStatusCode::Failed);
    }
    return vec_to_string(std::move(slot));
}

IpcOutcome<void> Parcelable<std::string>::ser_array(const std::string* values, size_t count,
                                                    const BorrowedMsgParcel& parcel)
{
    return WriteArray(parcel, values, count, CParcelWriteStringArray, on_string_writer);
}

IpcOutcome<std::optional<std::vector<std::string>>> Parcelable<std::string>::de_array(
    const BorrowedMsgParcel& parcel)
{
    std::optional<std::vector<std::string>> slot;
    if (!CParcelReadStringArray(parcel.as_raw(), &slot, on_string_reader)) {
        detail::Log(detail::LOG_ERROR, detail::TAG_STRING, "read string from native fail");
        return Err(IpcStatusCode::Failed);
    }
    return slot;
}

IpcOutcome<void> Parcelable<std::string_view>::serialize(const std::string_view& value,
                                                         const BorrowedMsgParcel& parcel)
{
    return WriteText(parcel, value);
}

IpcOutcome<void> Parcelable<std::string_view>::ser_array(const std::string_view* values, size_t count,
                                                         const BorrowedMsgParcel& parcel)
{
    return WriteArray(parcel, values, count, CParcelWriteStringArray, on_str_writer);
}

IpcOutcome<void> Parcelable<String16>::serialize(const String16& value, const BorrowedMsgParcel& parcel)
{
    const std::string& text = value.text();
    if (!FitsInt32(text.size())) {
        return Err(IpcStatusCode::Failed);
    }
    return status_result(
        CParcelWriteString16(parcel.as_mut_raw(), text.data(), static_cast<int32_t>(text.size())) ? 1 : 0);
}

IpcOutcome<String16> Parcelable<String16>::deserialize(const BorrowedMsgParcel& parcel)
{
    return ReadUtf16Text<String16>(parcel, CParcelReadString16, detail::TAG_STRING16, "read string16 from native fail",
                                   "convert native string16 to String fail");
}

IpcOutcome<void> Parcelable<String16>::ser_array(const String16* values, size_t count,
                                                 const BorrowedMsgParcel& parcel)
{
    return WriteArray(parcel, values, count, CParcelWriteString16Array, on_string16_writer);
}

IpcOutcome<std::optional<std::vector<String16>>> Parcelable<String16>::de_array(const BorrowedMsgParcel& parcel)
{
    std::optional<std::vector<String16>> slot;
    if (!CParcelReadString16Array(parcel.as_raw(), &slot, on_string16_reader)) {
        detail::Log(detail::LOG_ERROR, detail::TAG_STRING16, "read string16 from native fail");
        return Err(IpcStatusCode::Failed);
    }
    return slot;
}

IpcOutcome<void> Parcelable<InterfaceToken>::serialize(const InterfaceToken& value,
                                                       const BorrowedMsgParcel& parcel)
{
    const std::string& token = value.token();
    if (!FitsInt32(token.size())) {
        return Err(IpcStatusCode::Failed);
    }
    return status_result(
        CParcelWriteInterfaceToken(parcel.as_mut_raw(), token.data(), static_cast<int32_t>(token.size())) ? 1 : 0);
}

IpcOutcome<InterfaceToken> Parcelable<InterfaceToken>::deserialize(const BorrowedMsgParcel& parcel)
{
    return ReadUtf16Text<InterfaceToken>(parcel, CParcelReadInterfaceToken, detail::TAG_INTERFACE_TOKEN,
                                         "read interface token from native fail",
                                         "convert interface token to String fail");
}

}  // namespace parcelable
}  // namespace parcel
}  // namespace ipc_binding
}  // namespace MIVO

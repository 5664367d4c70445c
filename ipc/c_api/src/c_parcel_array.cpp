#include <string>
#include <vector>

#include "c_hand_out.h"
#include "c_holders.h"
#include "c_log.h"
#include "string_ex.h"

using namespace MIVO;
using namespace MIVO::capi;

namespace {

template <typename T, typename Write>
bool WriteVector(CParcel* parcel, const char* name, const T* array, int32_t len, Write write)
{
    if (!IsValidParcel(parcel, name)) {
        return false;
    }
    if (array == nullptr && len > 0) {
        return false;
    }
    if (len < 0) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: array len is invalid: %d\n", name, len);
        return false;
    }
    std::vector<T> value;
    if (len > 0) {
        value.assign(array, array + len);
    }
    return write(*parcel->msgParcel_, value);
}

template <typename T, typename Alloc, typename Read>
bool ReadVector(const CParcel* parcel, const char* name, void* value, Alloc allocator, Read read)
{
    if (!IsValidParcel(parcel, name) || allocator == nullptr) {
        return false;
    }
    std::vector<T> array;
    if (!read(*parcel->msgParcel_, &array)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read type vector from native failed\n", name);
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, name, "allocate type array buffer failed\n", "memcpy type buffer failed\n"},
                   value, allocator, array.data(), array.size());
}

template <typename S, typename Write>
bool WriteList(CParcel* parcel, const char* name, const void* value, int32_t len, StringArrayFillFn writer,
               Write write, const char* fillFailed, const char* writeFailed)
{
    if (!IsValidParcel(parcel, name) || writer == nullptr) {
        return false;
    }
    std::vector<S> list;
    if (len > 0 && !writer(&list, value, static_cast<uint32_t>(len))) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: %{public}s", name, fillFailed);
        return false;
    }
    if (!write(*parcel->msgParcel_, list)) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: %{public}s", name, writeFailed);
        return false;
    }
    return true;
}

template <typename S, typename Read>
bool ReadList(const CParcel* parcel, const char* name, void* value, StringArrayDrainFn reader, Read read,
              const char* readFailed, const char* drainFailed)
{
    if (!IsValidParcel(parcel, name) || reader == nullptr) {
        return false;
    }
    std::vector<S> list;
    if (!read(*parcel->msgParcel_, &list)) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: %{public}s", name, readFailed);
        return false;
    }
    if (!reader(&list, value, static_cast<uint32_t>(list.size()))) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: %{public}s", name, drainFailed);
        return false;
    }
    return true;
}

// The list lent to a fill callback, after the checks both element writers
// make; null (logged) when they fail.
template <typename S>
std::vector<S>* ListToFill(const char* name, void* data, const char* value, int32_t len)
{
    auto* list = static_cast<std::vector<S>*>(data);
    if (list == nullptr) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: stringVector is null\n", name);
        return nullptr;
    }
    if (len < 0 || (value == nullptr && len > 0)) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: string len is invalid: %d\n", name, len);
        return nullptr;
    }
    return list;
}

// The element at index in the list lent to a drain callback, after the checks both
// element readers make; null (logged) when they fail.
template <typename S, typename Alloc>
const S* ListElement(const char* name, uint32_t index, const void* data, Alloc allocator)
{
    const auto* list = static_cast<const std::vector<S>*>(data);
    if (list == nullptr || allocator == nullptr) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: invalid data and allocator\n", name);
        return nullptr;
    }
    if (index >= list->size()) {
        CAPI_LOGE_AS(LABEL_PARCEL, name, "%{public}s: invalid index: %u, size: %u\n", name, index,
                     static_cast<unsigned>(list->size()));
        return nullptr;
    }
    return &(*list)[index];
}

bool ReadAndCheckArrayLength(const CParcel* parcel, int32_t& len)
{
    if (!parcel->msgParcel_->ReadInt32(len)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read array length from native parcel failed\n", __func__);
        return false;
    }
    if (len < -1) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: length is invalid: %d\n", __func__, len);
        return false;
    }
    if (len > 0 && static_cast<size_t>(len) > parcel->msgParcel_->GetReadableBytes()) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: readable bytes are too short in parcel: %d\n", __func__, len);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

#define ARRAY_PAIR(Name, Type, Alloc)                                                              \
    bool CParcelWrite##Name##Array(CParcel* parcel, const Type* array, int32_t len)                \
    {                                                                                              \
        return WriteVector<Type>(parcel, __func__, array, len,                                     \
            [](MessageParcel& p, const std::vector<Type>& v) { return p.Write##Name##Vector(v); }); \
    }                                                                                              \
    bool CParcelRead##Name##Array(const CParcel* parcel, void* value, Alloc allocator)             \
    {                                                                                              \
        return ReadVector<Type>(parcel, __func__, value, allocator,                                \
            [](MessageParcel& p, std::vector<Type>* v) { return p.Read##Name##Vector(v); });       \
    }

ARRAY_PAIR(Int8, int8_t, CParcelInt8AllocFn)
ARRAY_PAIR(Int16, int16_t, CParcelInt16AllocFn)
ARRAY_PAIR(Int32, int32_t, CParcelInt32AllocFn)
ARRAY_PAIR(Int64, int64_t, CParcelInt64AllocFn)
ARRAY_PAIR(Float, float, CParcelFloatAllocFn)
ARRAY_PAIR(Double, double, CParcelDoubleAllocFn)
#undef ARRAY_PAIR

bool CParcelWriteBoolArray(CParcel* parcel, const bool* array, int32_t len)
{
    return WriteVector<bool>(parcel, __func__, array, len,
        [](MessageParcel& p, const std::vector<bool>& v) { return p.WriteBoolVector(v); });
}

// The bool vector holds bits, so the reader sets the caller's elements one by
// one where the other types are copied as bytes.
bool CParcelReadBoolArray(const CParcel* parcel, void* value, CParcelBoolAllocFn allocator)
{
    if (!IsValidParcel(parcel, __func__) || allocator == nullptr) {
        return false;
    }
    std::vector<bool> array;
    if (!parcel->msgParcel_->ReadBoolVector(&array)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read bool vector from native failed\n", __func__);
        return false;
    }
    bool* buffer = nullptr;
    if (!allocator(value, &buffer, static_cast<int32_t>(array.size()))) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: allocate bool array buffer failed\n", __func__);
        return false;
    }
    if (!array.empty() && buffer == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: allocate bool array buffer failed\n", __func__);
        return false;
    }
    for (size_t i = 0; i < array.size(); ++i) {
        buffer[i] = array[i];
    }
    return true;
}

bool CParcelWriteStringArray(CParcel* parcel, const void* value, int32_t len, StringArrayFillFn writer)
{
    return WriteList<std::string>(parcel, __func__, value, len, writer, [](MessageParcel& p, const std::vector<std::string>& v) { return p.WriteStringVector(v); },
                                  "write string array to vector failed\n", "write string array to parcel failed\n");
}

bool CParcelWriteString16Array(CParcel* parcel, const void* value, int32_t len, StringArrayFillFn writer)
{
    return WriteList<std::u16string>(parcel, __func__, value, len, writer, [](MessageParcel& p, const std::vector<std::u16string>& v) { return p.WriteString16Vector(v); },
                                     "write u16string array to vector failed\n",
                                     "write u16string array to parcel failed\n");
}

bool CParcelWriteStringElement(void* data, const char* value, int32_t len)
{
    auto* list = ListToFill<std::string>(__func__, data, value, len);
    if (list == nullptr) {
        return false;
    }
    list->emplace_back(len == 0 ? std::string() : std::string(value, static_cast<size_t>(len)));
    return true;
}

bool CParcelWritU16stringElement(void* data, const char* value, int32_t len)
{
    auto* list = ListToFill<std::u16string>(__func__, data, value, len);
    if (list == nullptr) {
        return false;
    }
    std::u16string u16;
    if (len > 0) {
        u16 = Str8ToStr16(std::string(value, static_cast<size_t>(len)));
        if (u16.empty()) {
            // Ill-formed UTF-8: refused like the single-string writer does.
            CAPI_LOGE(LABEL_PARCEL, "%{public}s: convert u16string failed: %d\n", __func__, len);
            return false;
        }
    }
    list->push_back(std::move(u16));
    return true;
}

bool CParcelReadStringArray(const CParcel* parcel, void* value, StringArrayDrainFn reader)
{
    return ReadList<std::string>(parcel, __func__, value, reader, [](MessageParcel& p, std::vector<std::string>* v) { return p.ReadStringVector(v); },
                                 "read string array from parcel failed\n", "read string to vector failed\n");
}

bool CParcelReadString16Array(const CParcel* parcel, void* value, StringArrayDrainFn reader)
{
    return ReadList<std::u16string>(parcel, __func__, value, reader, [](MessageParcel& p, std::vector<std::u16string>* v) { return p.ReadString16Vector(v); },
                                    "read u16string array from parcel failed\n", "read u16string to vector failed\n");
}

bool CParcelReadStringElement(uint32_t index, const void* data, void* value, CParcelBytesAllocFn allocator)
{
    const std::string* element = ListElement<std::string>(__func__, index, data, allocator);
    if (element == nullptr) {
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, __func__, "allocate string buffer failed\n", "memcpy string failed\n"},
                   value, allocator, element->data(), element->size());
}

bool CParcelReadString16Element(uint32_t index, const void* data, void* value, CParcelU16AllocFn allocator)
{
    const std::u16string* element = ListElement<std::u16string>(__func__, index, data, allocator);
    if (element == nullptr) {
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, __func__, "allocate string16Value buffer failed\n",
                    "memcpy string16Value failed\n"},
                   value, allocator, element->data(), element->size());
}

bool CParcelWriteParcelableArray(CParcel* parcel, const void* value, int32_t len, CParcelElementWriteFn elementWriter)
{
    if (!IsValidParcel(parcel, __func__) || elementWriter == nullptr) {
        return false;
    }
    size_t pos = parcel->msgParcel_->GetWritePosition();
    if (len < -1) {
        return false;
    }
    if (!parcel->msgParcel_->WriteInt32(len)) {
        return false;
    }
    for (int32_t i = 0; i < len; ++i) {
        if (!elementWriter(parcel, value, static_cast<uint64_t>(i))) {
            CAPI_LOGE(LABEL_PARCEL, "%{public}s: write parcelable for index: %d failed\n", __func__, i);
            parcel->msgParcel_->RewindWrite(pos);
            return false;
        }
    }
    return true;
}

bool CParcelReadParcelableArray(const CParcel* parcel, void* value, CParcelLengthFn allocator,
                                CParcelElementReadFn elementReader)
{
    if (!IsValidParcel(parcel, __func__) || elementReader == nullptr) {
        return false;
    }
    if (allocator == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: allocator is null\n", __func__);
        return false;
    }
    size_t pos = parcel->msgParcel_->GetReadPosition();
    int32_t len = 0;
    if (!ReadAndCheckArrayLength(parcel, len)) {
        return false;
    }
    if (!allocator(value, len)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: allocator failed\n", __func__);
        return false;
    }
    for (int32_t i = 0; i < len; ++i) {
        if (!elementReader(parcel, value, static_cast<uint64_t>(i))) {
            CAPI_LOGE(LABEL_PARCEL, "%{public}s: read parcelable for index: %d failed\n", __func__, i);
            parcel->msgParcel_->RewindRead(pos);
            return false;
        }
    }
    return true;
}

}  // extern "C"

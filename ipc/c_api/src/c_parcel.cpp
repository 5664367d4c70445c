#include <new>
#include <string>

#include "bounds_checked.h"
#include "c_hand_out.h"
#include "c_holders.h"
#include "c_log.h"
#include "string_ex.h"

using namespace MIVO;
using namespace MIVO::capi;

extern "C" {

CParcel* CParcelObtain(void)
{
    CParcel* holder = new (std::nothrow) MessageParcelHolder();
    if (holder == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: malloc messsage parcel holder failed\n", __func__);
        return nullptr;
    }
    holder->IncStrongRef(nullptr);
    return holder;
}

void CParcelIncStrongRef(CParcel* parcel)
{
    if (parcel == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: parcel is nullptr\n", __func__);
        return;
    }
    parcel->IncStrongRef(nullptr);
}

void CParcelDecStrongRef(CParcel* parcel)
{
    if (parcel == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: parcel is nullptr\n", __func__);
        return;
    }
    parcel->DecStrongRef(nullptr);
}

#define SCALAR_PAIR(Name, Type)                                               \
    bool CParcelWrite##Name(CParcel* parcel, Type value)                      \
    {                                                                         \
        if (!IsValidParcel(parcel, __func__)) {                               \
            return false;                                                     \
        }                                                                     \
        return parcel->msgParcel_->Write##Name(value);                        \
    }                                                                         \
    bool CParcelRead##Name(const CParcel* parcel, Type* value)                \
    {                                                                         \
        if (!IsValidParcel(parcel, __func__) || value == nullptr) {           \
            return false;                                                     \
        }                                                                     \
        return parcel->msgParcel_->Read##Name(*value);                        \
    }

SCALAR_PAIR(Bool, bool)
SCALAR_PAIR(Int8, int8_t)
SCALAR_PAIR(Int16, int16_t)
SCALAR_PAIR(Int32, int32_t)
SCALAR_PAIR(Int64, int64_t)
SCALAR_PAIR(Float, float)
SCALAR_PAIR(Double, double)
#undef SCALAR_PAIR

bool CParcelWriteString(CParcel* parcel, const char* stringData, int32_t len)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    if (stringData == nullptr) {
        if (len == -1) {
            return parcel->msgParcel_->WriteString(std::string());
        }
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: stringData is null, len: %d\n", __func__, len);
        return false;
    }
    if (len < 0) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: stringData len is invalid: %d\n", __func__, len);
        return false;
    }
    return parcel->msgParcel_->WriteString(std::string(stringData, static_cast<size_t>(len)));
}

bool CParcelReadString(const CParcel* parcel, void* stringData, CParcelBytesAllocFn allocator)
{
    if (!IsValidParcel(parcel, __func__) || allocator == nullptr) {
        return false;
    }
    std::string value;
    if (!parcel->msgParcel_->ReadString(value)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read string from parcel failed\n", __func__);
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, __func__, "allocate string buffer is null\n", "memcpy string failed\n"},
                   stringData, allocator, value.data(), value.size());
}

bool CParcelWriteString16(CParcel* parcel, const char* str, int32_t strLen)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    if (str == nullptr) {
        if (strLen == -1) {
            return parcel->msgParcel_->WriteString16(std::u16string());
        }
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: str is null, len: %d\n", __func__, strLen);
        return false;
    }
    if (strLen < 0) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: str len is invalid: %d\n", __func__, strLen);
        return false;
    }
    std::u16string u16 = Str8ToStr16(std::string(str, static_cast<size_t>(strLen)));
    if (strLen != 0 && u16.empty()) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: convert u16string failed: %d\n", __func__, strLen);
        return false;
    }
    return parcel->msgParcel_->WriteString16(u16);
}

bool CParcelReadString16(const CParcel* parcel, void* stringData, CParcelBytesAllocFn allocator)
{
    if (!IsValidParcel(parcel, __func__) || allocator == nullptr) {
        return false;
    }
    std::u16string u16;
    if (!parcel->msgParcel_->ReadString16(u16)) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read u16string from parcel failed\n", __func__);
        return false;
    }
    std::string value = Str16ToStr8(u16);
    if (!u16.empty() && value.empty()) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: u16string len: %u, string len: %u\n", __func__,
                  static_cast<unsigned>(u16.size()), static_cast<unsigned>(value.size()));
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, __func__, "allocate string buffer is null\n", "memcpy string16 failed\n"},
                   stringData, allocator, value.data(), value.size());
}

bool CParcelWriteInterfaceToken(CParcel* parcel, const char* token, int32_t tokenLen)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    if (token == nullptr || tokenLen < 0) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: token len is invalid: %d\n", __func__, tokenLen);
        return false;
    }
    std::u16string u16 = Str8ToStr16(std::string(token, static_cast<size_t>(tokenLen)));
    if (tokenLen != 0 && u16.empty()) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: convert token to u16string failed: %d\n", __func__, tokenLen);
        return false;
    }
    return parcel->msgParcel_->WriteInterfaceToken(u16);
}

bool CParcelReadInterfaceToken(const CParcel* parcel, void* token, CParcelBytesAllocFn allocator)
{
    if (!IsValidParcel(parcel, __func__) || allocator == nullptr) {
        return false;
    }
    std::u16string u16 = parcel->msgParcel_->ReadInterfaceToken();
    std::string value = Str16ToStr8(u16);
    if (!u16.empty() && value.empty()) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: u16string len: %u, string len: %u\n", __func__,
                  static_cast<unsigned>(u16.size()), static_cast<unsigned>(value.size()));
        return false;
    }
    return HandOut({LABEL_PARCEL, __func__, __func__, "allocate interface token buffer failed\n",
                    "memcpy interface token failed\n"},
                   token, allocator, value.data(), value.size());
}

bool CParcelWriteRemoteObject(CParcel* parcel, const CRemoteObject* object)
{
    if (!IsValidParcel(parcel, __func__) || !IsValidRemoteObject(object, __func__)) {
        return false;
    }
    return parcel->msgParcel_->WriteRemoteObject(object->remoteObject_);
}

CRemoteObject* CParcelReadRemoteObject(const CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return nullptr;
    }
    sptr<IRemoteObject> remote = parcel->msgParcel_->ReadRemoteObject();
    if (remote == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read remote object is null\n", __func__);
        return nullptr;
    }
    CRemoteObject* holder = new (std::nothrow) CRemoteObjectHolder();
    if (holder == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: craete remote object holder failed\n", __func__);
        return nullptr;
    }
    holder->remoteObject_ = remote;
    holder->IncStrongRef(nullptr);
    return holder;
}

bool CParcelWriteFileDescriptor(CParcel* parcel, int32_t fd)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    return parcel->msgParcel_->WriteFileDescriptor(fd);
}

bool CParcelReadFileDescriptor(const CParcel* parcel, int32_t* fd)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    if (fd == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: fd is null\n", __func__);
        return false;
    }
    *fd = parcel->msgParcel_->ReadFileDescriptor();
    return *fd >= 0;
}

bool CParcelContainFileDescriptors(const CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    return parcel->msgParcel_->ContainFileDescriptors();
}

void CParcelClearFileDescriptor(CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return;
    }
    parcel->msgParcel_->ClearFileDescriptor();
}

void CParcelSetClearFdFlag(CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return;
    }
    parcel->msgParcel_->clearFdFlag_ = 1;
}

bool CParcelWriteBuffer(CParcel* parcel, const uint8_t* buffer, uint32_t len)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    if (buffer == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: buffer is null: %d\n", __func__, static_cast<int>(len));
        return false;
    }
    return parcel->msgParcel_->WriteBuffer(buffer, len);
}

bool CParcelReadBuffer(const CParcel* parcel, uint8_t* value, uint32_t len)
{
    if (!IsValidParcel(parcel, __func__) || value == nullptr) {
        return false;
    }
    // The writer pads to 4 bytes: skip the padding too, or every later read
    // is misaligned.
    const uint8_t* data = parcel->msgParcel_->ReadUnpadBuffer(len);
    if (data == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read buffer failed\n", __func__);
        return false;
    }
    if (len > 0 && memcpy_s(value, len, data, len) != EOK) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: copy buffer failed\n", __func__);
        return false;
    }
    return true;
}

bool CParcelWriteRawData(CParcel* parcel, const uint8_t* buffer, uint32_t len)
{
    if (!IsValidParcel(parcel, __func__)) {
        return false;
    }
    return parcel->msgParcel_->WriteRawData(buffer, len);
}

const uint8_t* CParcelReadRawData(const CParcel* parcel, uint32_t len)
{
    if (!IsValidParcel(parcel, __func__)) {
        return nullptr;
    }
    const void* data = parcel->msgParcel_->ReadRawData(len);
    if (data == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read raw data from native failed\n", __func__);
        return nullptr;
    }
    return static_cast<const uint8_t*>(data);
}

size_t CParcelGetRawDataSize(const CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return static_cast<size_t>(-1);
    }
    return parcel->msgParcel_->GetRawDataSize();
}

size_t CParcelGetRawDataCapacity(const CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return static_cast<size_t>(-1);
    }
    return parcel->msgParcel_->GetRawDataCapacity();
}

bool CParcelWriteAshmem(CParcel* parcel, CAshmem* ashmem)
{
    if (!IsValidParcel(parcel, __func__) || !IsValidCAshmem(ashmem, __func__)) {
        return false;
    }
    return parcel->msgParcel_->WriteAshmem(ashmem->region_);
}

CAshmem* CParcelReadAshmem(const CParcel* parcel)
{
    if (!IsValidParcel(parcel, __func__)) {
        return nullptr;
    }
    sptr<Ashmem> region = parcel->msgParcel_->ReadAshmem();
    if (region == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: read ashmem failed\n", __func__);
        return nullptr;
    }
    CAshmem* ashmem = new (std::nothrow) CAshmem(region);
    if (ashmem == nullptr) {
        CAPI_LOGE(LABEL_PARCEL, "%{public}s: new ashmem failed\n", __func__);
        return nullptr;
    }
    ashmem->IncStrongRef(nullptr);
    return ashmem;
}

bool CParcelAppend(CParcel* parcel, CParcel* data)
{
    if (!IsValidParcel(parcel, __func__) || !IsValidParcel(data, __func__)) {
        return false;
    }
    return parcel->msgParcel_->Append(*data->msgParcel_);
}

#define SIZE_GETTER(Name)                                               \
    uint32_t CParcel##Name(const CParcel* parcel)                       \
    {                                                                   \
        if (!IsValidParcel(parcel, __func__)) {                         \
            return 0;                                                   \
        }                                                               \
        return static_cast<uint32_t>(parcel->msgParcel_->Name());       \
    }
#define SIZE_SETTER(Name)                                               \
    bool CParcel##Name(CParcel* parcel, uint32_t value)                 \
    {                                                                   \
        if (!IsValidParcel(parcel, __func__)) {                         \
            return false;                                               \
        }                                                               \
        return parcel->msgParcel_->Name(static_cast<size_t>(value));    \
    }

SIZE_GETTER(GetDataSize)
SIZE_SETTER(SetDataSize)
SIZE_GETTER(GetDataCapacity)
SIZE_SETTER(SetDataCapacity)
SIZE_GETTER(GetMaxCapacity)
SIZE_SETTER(SetMaxCapacity)
SIZE_GETTER(GetWritableBytes)
SIZE_GETTER(GetReadableBytes)
SIZE_GETTER(GetReadPosition)
SIZE_GETTER(GetWritePosition)
SIZE_SETTER(RewindRead)
SIZE_SETTER(RewindWrite)
#undef SIZE_GETTER
#undef SIZE_SETTER

}  // extern "C"

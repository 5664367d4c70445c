// C interface of IPC parcels. Every handle a function returns carries one
// strong reference the caller gives back with the matching decrement;
// handles passed in are borrowed for the call.
#ifndef MIVO_IPC_C_PARCEL_H
#define MIVO_IPC_C_PARCEL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
// In C++ the handles are other names for the holder classes, so library code reaches the members
// without a cast. Forward declarations suffice, because only pointers cross this interface.
class MessageParcelHolder;
class CRemoteObjectHolder;
class CAshmem;
typedef MessageParcelHolder CParcel;
typedef CRemoteObjectHolder CRemoteObject;
extern "C" {
#else
// For C these are incomplete structs: a caller can pass pointers around but cannot create, copy or
// look into a handle.
typedef struct CParcel CParcel;
typedef struct CRemoteObject CRemoteObject;
typedef struct CAshmem CAshmem;
#endif

// Allocators: point *buffer at storage for len elements and return true,
// or return false. value is the caller's object, passed through untouched.
typedef bool (*CParcelBytesAllocFn)(void* value, char** buffer, int32_t len);
// len counts UTF-16 units and not bytes, so a len of 4 needs 8 bytes of storage.
typedef bool (*CParcelU16AllocFn)(void* value, uint16_t** buffer, int32_t len);
// Needs a real bool array, which std::vector<bool> cannot provide.
typedef bool (*CParcelBoolAllocFn)(void* value, bool** buffer, int32_t len);
typedef bool (*CParcelInt8AllocFn)(void* value, int8_t** buffer, int32_t len);
typedef bool (*CParcelInt16AllocFn)(void* value, int16_t** buffer, int32_t len);
typedef bool (*CParcelInt32AllocFn)(void* value, int32_t** buffer, int32_t len);
typedef bool (*CParcelInt64AllocFn)(void* value, int64_t** buffer, int32_t len);
typedef bool (*CParcelFloatAllocFn)(void* value, float** buffer, int32_t len);
typedef bool (*CParcelDoubleAllocFn)(void* value, double** buffer, int32_t len);
// String lists are lent element by element to these callbacks.
typedef bool (*StringArrayFillFn)(void* array, const void* value, uint32_t len);
// Reading side: array is only lent, so elements are to be copied out before the callback returns.
// Valid indexes run from 0 to len - 1.
typedef bool (*StringArrayDrainFn)(const void* array, void* value, uint32_t len);
// Called for one element; value is the whole collection, and index says which element to write.
typedef bool (*CParcelElementWriteFn)(CParcel* parcel, const void* value, uint64_t index);
typedef bool (*CParcelElementReadFn)(const CParcel* parcel, void* value, uint64_t index);
// Learns the number of elements before they are read. Unlike the other allocators it returns no
// buffer, so the storage stays behind value.
typedef bool (*CParcelLengthFn)(void* value, int32_t len);

// Release the result with CParcelDecStrongRef on every path, including after a failed request.
CParcel* CParcelObtain(void);
// Adds a reference that needs a decrement of its own, besides the one for the handle as obtained.
void CParcelIncStrongRef(CParcel* parcel);
void CParcelDecStrongRef(CParcel* parcel);

// Reader and writer must agree on types and order; the echo client, for instance, reads text, uid
// and pid just as the service wrote them.
bool CParcelWriteBool(CParcel* parcel, bool value);
// The return value says whether the read worked and the data comes through the pointer, so a
// stored false is not mistaken for a failure.
bool CParcelReadBool(const CParcel* parcel, bool* value);
bool CParcelWriteInt8(CParcel* parcel, int8_t value);
bool CParcelReadInt8(const CParcel* parcel, int8_t* value);
bool CParcelWriteInt16(CParcel* parcel, int16_t value);
bool CParcelReadInt16(const CParcel* parcel, int16_t* value);
bool CParcelWriteInt32(CParcel* parcel, int32_t value);
bool CParcelReadInt32(const CParcel* parcel, int32_t* value);
bool CParcelWriteInt64(CParcel* parcel, int64_t value);
bool CParcelReadInt64(const CParcel* parcel, int64_t* value);
bool CParcelWriteFloat(CParcel* parcel, float value);
bool CParcelReadFloat(const CParcel* parcel, float* value);
bool CParcelWriteDouble(CParcel* parcel, double value);
bool CParcelReadDouble(const CParcel* parcel, double* value);

// len -1 with a null text writes an empty string.
bool CParcelWriteString(CParcel* parcel, const char* stringData, int32_t len);
// The text's length is known only from the parcel, which is why storage comes from a callback and
// not from a buffer passed in.
bool CParcelReadString(const CParcel* parcel, void* stringData, CParcelBytesAllocFn allocator);
// UTF-8 on the C side, UTF-16 in the parcel.
bool CParcelWriteString16(CParcel* parcel, const char* str, int32_t strLen);
// The allocator is asked for char storage, so its len is in UTF-8 bytes, which may differ from the
// number of units in the parcel: one é is a single unit but two bytes.
bool CParcelReadString16(const CParcel* parcel, void* stringData, CParcelBytesAllocFn allocator);
bool CParcelWriteInterfaceToken(CParcel* parcel, const char* token, int32_t tokenLen);
// A token is read before the arguments if it was written before them, as the echo client does for
// the registry.
bool CParcelReadInterfaceToken(const CParcel* parcel, void* token, CParcelBytesAllocFn allocator);
bool CParcelWriteRemoteObject(CParcel* parcel, const CRemoteObject* object);
// Null when no object could be read; otherwise the handle is released with
// RemoteObjectDecStrongRef.
CRemoteObject* CParcelReadRemoteObject(const CParcel* parcel);
bool CParcelWriteFileDescriptor(CParcel* parcel, int32_t fd);
// The caller closes the descriptor received after a true result; after false there is nothing to
// close.
bool CParcelReadFileDescriptor(const CParcel* parcel, int32_t* fd);
bool CParcelContainFileDescriptors(const CParcel* parcel);
void CParcelClearFileDescriptor(CParcel* parcel);
void CParcelSetClearFdFlag(CParcel* parcel);
bool CParcelWriteBuffer(CParcel* parcel, const uint8_t* buffer, uint32_t len);
// The caller provides len bytes of storage and must know the length beforehand, so it usually
// travels ahead as an int32, as in ECHO_ASHMEM.
bool CParcelReadBuffer(const CParcel* parcel, uint8_t* value, uint32_t len);
bool CParcelWriteRawData(CParcel* parcel, const uint8_t* buffer, uint32_t len);
// Returns a pointer instead of filling a buffer, and null on failure. There is no matching release
// call, so finish with the bytes before giving up the parcel.
const uint8_t* CParcelReadRawData(const CParcel* parcel, uint32_t len);
size_t CParcelGetRawDataSize(const CParcel* parcel);
size_t CParcelGetRawDataCapacity(const CParcel* parcel);
bool CParcelWriteAshmem(CParcel* parcel, CAshmem* ashmem);
// A non-null result is given back with CAshmemDecStrongRef; any mapping made on it is undone
// separately.
CAshmem* CParcelReadAshmem(const CParcel* parcel);
bool CParcelAppend(CParcel* parcel, CParcel* data);

uint32_t CParcelGetDataSize(const CParcel* parcel);
bool CParcelSetDataSize(CParcel* parcel, uint32_t new_size);
uint32_t CParcelGetDataCapacity(const CParcel* parcel);
bool CParcelSetDataCapacity(CParcel* parcel, uint32_t new_size);
uint32_t CParcelGetMaxCapacity(const CParcel* parcel);
bool CParcelSetMaxCapacity(CParcel* parcel, uint32_t new_size);
uint32_t CParcelGetWritableBytes(const CParcel* parcel);
uint32_t CParcelGetReadableBytes(const CParcel* parcel);
uint32_t CParcelGetReadPosition(const CParcel* parcel);
uint32_t CParcelGetWritePosition(const CParcel* parcel);
// Takes a position, not a distance to go back.
bool CParcelRewindRead(CParcel* parcel, uint32_t new_pos);
bool CParcelRewindWrite(CParcel* parcel, uint32_t new_pos);

// Arrays.
bool CParcelWriteBoolArray(CParcel* parcel, const bool* array, int32_t len);
// The allocator is asked for as many elements as the parcel announces, so value must be a
// container that can grow.
bool CParcelReadBoolArray(const CParcel* parcel, void* value, CParcelBoolAllocFn allocator);
bool CParcelWriteInt8Array(CParcel* parcel, const int8_t* array, int32_t len);
bool CParcelReadInt8Array(const CParcel* parcel, void* value, CParcelInt8AllocFn allocator);
bool CParcelWriteInt16Array(CParcel* parcel, const int16_t* array, int32_t len);
bool CParcelReadInt16Array(const CParcel* parcel, void* value, CParcelInt16AllocFn allocator);
bool CParcelWriteInt32Array(CParcel* parcel, const int32_t* array, int32_t len);
bool CParcelReadInt32Array(const CParcel* parcel, void* value, CParcelInt32AllocFn allocator);
bool CParcelWriteInt64Array(CParcel* parcel, const int64_t* array, int32_t len);
bool CParcelReadInt64Array(const CParcel* parcel, void* value, CParcelInt64AllocFn allocator);
bool CParcelWriteFloatArray(CParcel* parcel, const float* array, int32_t len);
bool CParcelReadFloatArray(const CParcel* parcel, void* value, CParcelFloatAllocFn allocator);
bool CParcelWriteDoubleArray(CParcel* parcel, const double* array, int32_t len);
bool CParcelReadDoubleArray(const CParcel* parcel, void* value, CParcelDoubleAllocFn allocator);
// The length is signed here but reaches the writer callback as uint32_t.
bool CParcelWriteStringArray(CParcel* parcel, const void* value, int32_t len, StringArrayFillFn writer);
bool CParcelWriteString16Array(CParcel* parcel, const void* value, int32_t len, StringArrayFillFn writer);
// For use inside a StringArrayFillFn, where data is the array that the callback was given.
bool CParcelWriteStringElement(void* data, const char* value, int32_t len);
// Takes UTF-8 like its counterpart above, although it serves the UTF-16 lists.
bool CParcelWritU16stringElement(void* data, const char* value, int32_t len);
bool CParcelReadStringArray(const CParcel* parcel, void* value, StringArrayDrainFn reader);
bool CParcelReadString16Array(const CParcel* parcel, void* value, StringArrayDrainFn reader);
// For use inside a StringArrayDrainFn, with its array as data; false means that this element could
// not be read.
bool CParcelReadStringElement(uint32_t index, const void* data, void* value, CParcelBytesAllocFn allocator);
// Hands out raw UTF-16 units, unlike CParcelReadString16, so the caller converts them, as
// DrainStrings in the echo service does.
bool CParcelReadString16Element(uint32_t index, const void* data, void* value, CParcelU16AllocFn allocator);
bool CParcelWriteParcelableArray(CParcel* parcel, const void* value, int32_t len, CParcelElementWriteFn elementWriter);
// The length callback runs before the element callback, so storage can be prepared once and then
// filled by index.
bool CParcelReadParcelableArray(const CParcel* parcel, void* value, CParcelLengthFn allocator,
                                CParcelElementReadFn elementReader);

#ifdef __cplusplus
}
#endif

#endif

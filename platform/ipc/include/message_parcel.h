// The IPC parcel: a base Parcel that also carries remote objects, file
// descriptors and shared-memory regions as 24-byte flat records whose
// offsets go into the parcel's object table (see ../FORMAT.md).
//
// Every descriptor the parcel holds is its own: writes duplicate the
// caller's descriptor, reads hand out a new duplicate that the caller owns,
// and the parcel closes its copies when it is destroyed or cleared.
#ifndef MIVO_PLATFORM_IPC_MESSAGE_PARCEL_H
#define MIVO_PLATFORM_IPC_MESSAGE_PARCEL_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ashmem.h"
#include "parcel.h"
#include "refbase.h"

namespace MIVO {

class IRemoteObject;

// One record of the object table, as it lies in the data.
struct FlatObject {
    uint32_t kind;    // FlatObject::OBJECT, FD or ASHMEM
    int32_t handle;   // owner pid (OBJECT) or descriptor (FD, ASHMEM)
    uint64_t cookie;  // object id (OBJECT) or region size (ASHMEM)
    uint64_t reserved;
    enum : uint32_t { OBJECT = 0x6A626F31, FD = 0x64663031, ASHMEM = 0x6D687331 };
};
static_assert(sizeof(FlatObject) == 24, "flat records are 24 bytes");

class MessageParcel : public Parcel {
public:
    MessageParcel();
    // Takes ownership of allocator.
    explicit MessageParcel(Allocator* allocator);
    ~MessageParcel() override;

    // UTF-16 service descriptor; ReadInterfaceToken gives "" when absent.
    bool WriteInterfaceToken(const std::u16string& name);
    std::u16string ReadInterfaceToken();

    // Null objects are refused.
    bool WriteRemoteObject(const sptr<IRemoteObject>& object);
    // Null unless an object record starts at the read position.
    sptr<IRemoteObject> ReadRemoteObject();

    // Stores a duplicate of fd; false for a bad descriptor.
    bool WriteFileDescriptor(int fd);
    // A new descriptor the caller owns, or -1.
    int ReadFileDescriptor();
    bool ContainFileDescriptors() const;
    // Closes every descriptor the parcel holds.
    void ClearFileDescriptor();

    // Sends a duplicate of the region's descriptor with its size.
    bool WriteAshmem(sptr<Ashmem> ashmem);
    // A new region over a new descriptor (unmapped), or null.
    sptr<Ashmem> ReadAshmem();

    // Raw blocks: small ones inline, big ones in a sealed memfd.
    bool WriteRawData(const void* data, size_t size);
    // Points into memory the parcel owns until it is destroyed; null unless
    // the next item is raw data of exactly size bytes.
    const void* ReadRawData(size_t size);
    size_t GetRawDataSize() const { return rawDataSize_; }
    size_t GetRawDataCapacity() const;

    // Copies data's bytes and records to the end of this parcel;
    // descriptors are duplicated.
    bool Append(MessageParcel& data);

    // Descriptor ownership flag; the parcel always owns the copies it
    // holds, so they are closed with it either way.
    uint8_t clearFdFlag_ = 0;

    // ---- For the transport ---------------------------------------------
    // The records, in offset order: offset and its object or descriptor.
    struct Entry {
        size_t offset;
        FlatObject record;
        sptr<IRemoteObject> object;
    };
    std::vector<Entry> GetEntries() const;
    // Adds an already placed record (received or appended); fd records hand
    // their descriptor to the parcel.
    bool AdoptEntry(size_t offset, const sptr<IRemoteObject>& object);

private:
    bool WriteRecord(const FlatObject& record);
    // Copies the record at the read position out (records are 4-aligned).
    bool ReadRecord(uint32_t kind, size_t* offset, FlatObject* record);
    void CloseAll();

    std::map<size_t, sptr<IRemoteObject>> objects_;
    std::map<size_t, int> fds_;
    std::vector<std::vector<uint8_t>> rawBlocks_;
    size_t rawDataSize_ = 0;
};

}  // namespace MIVO

#endif

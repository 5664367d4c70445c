/*
 * Extends a plain Parcel with items a byte copy cannot carry: remote objects, descriptors, shared
 * memory and large raw blocks. An object or descriptor is written as a fixed-size FlatObject whose
 * offset is registered with the base Parcel, while the live item sits in objects_ or fds_ under
 * that same offset. Readers match the record at the cursor by kind, then look its offset up in the
 * table. Descriptors in fds_ belong to the parcel and are closed with it, so writers store a
 * duplicate and readers hand out another. GetEntries and AdoptEntry expose and rebuild these
 * tables.
 */
#include "message_parcel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include "ipc_log.h"
#include "ipc_object_proxy.h"
#include "ipc_object_stub.h"
#include "ipc_runtime.h"

namespace MIVO {

namespace {
// Raw blocks above this size go in a sealed memfd.
constexpr size_t RAW_INLINE_MAX = 32 * 1024;
// 128 MiB is 134217728, which fits an int32_t, so the length prefix in WriteRawData loses nothing
// in its cast.
constexpr size_t RAW_DATA_CAPACITY = 128 * 1024 * 1024;
}  // namespace

MessageParcel::MessageParcel() = default;

MessageParcel::MessageParcel(Allocator* allocator) : Parcel(allocator) {}

MessageParcel::~MessageParcel()
{
    CloseAll();
}

void MessageParcel::CloseAll()
{
    for (auto& entry : fds_) {
        if (entry.second >= 0) {
            close(entry.second);
        }
    }
    // The destructor calls this again after ClearFileDescriptor; a number left in the table could
    // by then belong to a descriptor opened elsewhere.
    fds_.clear();
}

bool MessageParcel::WriteInterfaceToken(const std::u16string& name)
{
    return WriteString16(name);
}

std::u16string MessageParcel::ReadInterfaceToken()
{
    std::u16string token;
    if (!ReadString16(token)) {
        return u"";
    }
    return token;
}

// Room for the offset entry is ensured before any bytes are written, and a failed registration
// rewinds the cursor, so that failure leaves no unregistered record behind. Callers that need the
// table key take GetWritePosition just before the call.
bool MessageParcel::WriteRecord(const FlatObject& record)
{
    if (!EnsureObjectsCapacity()) {
        return false;
    }
    size_t offset = GetWritePosition();
    if (!WriteBuffer(&record, sizeof(record))) {
        return false;
    }
    if (!WriteObjectOffset(offset)) {
        RewindWrite(offset);
        return false;
    }
    return true;
}

bool MessageParcel::ReadRecord(uint32_t kind, size_t* offset, FlatObject* record)
{
    *offset = GetReadPosition();
    // Checked before the copy below: bytes count as a record only at a registered offset, whatever
    // they look like.
    if (!CheckOffsets()) {
        return false;
    }
    memcpy(record, reinterpret_cast<const void*>(GetData() + *offset), sizeof(FlatObject));
    // A mismatch returns before the cursor moves, so another reader can still try the same
    // position.
    if (record->kind != kind) {
        return false;
    }
    ReadBuffer(sizeof(FlatObject));
    return true;
}

// The record identifies an object by owner pid and object id: a proxy passes on those of its
// remote owner, a local stub is exported first and carries this process's pid. The sptr kept in
// objects_ holds the object alive as long as the parcel does.
bool MessageParcel::WriteRemoteObject(const sptr<IRemoteObject>& object)
{
    if (object == nullptr) {
        return false;
    }
    FlatObject record {};
    record.kind = FlatObject::OBJECT;
    if (object->IsProxyObject()) {
        auto* proxy = static_cast<IPCObjectProxy*>(object.GetRefPtr());
        record.handle = proxy->GetOwnerPid();
        record.cookie = proxy->GetObjectId();
    } else {
        auto* stub = static_cast<IPCObjectStub*>(object.GetRefPtr());
        ipc::Runtime::Get().Export(stub);
        record.handle = ipc::Runtime::Get().SelfPid();
        record.cookie = stub->GetObjectId();
    }
    size_t offset = GetWritePosition();
    if (!WriteRecord(record)) {
        return false;
    }
    objects_[offset] = object;
    return true;
}

sptr<IRemoteObject> MessageParcel::ReadRemoteObject()
{
    size_t offset = 0;
    FlatObject record;
    if (!ReadRecord(FlatObject::OBJECT, &offset, &record)) {
        return nullptr;
    }
    auto it = objects_.find(offset);
    return it == objects_.end() ? nullptr : it->second;
}

bool MessageParcel::WriteFileDescriptor(int fd)
{
    if (fd < 0) {
        return false;
    }
    // The parcel keeps its own duplicate, so the caller still owns fd and may close it straight
    // after this call.
    int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    FlatObject record {};
    record.kind = FlatObject::FD;
    record.handle = copy;
    size_t offset = GetWritePosition();
    if (!WriteRecord(record)) {
        close(copy);
        return false;
    }
    fds_[offset] = copy;
    return true;
}

int MessageParcel::ReadFileDescriptor()
{
    size_t offset = 0;
    FlatObject record;
    if (!ReadRecord(FlatObject::FD, &offset, &record)) {
        return -1;
    }
    auto it = fds_.find(offset);
    if (it == fds_.end() || it->second < 0) {
        return -1;
    }
    return fcntl(it->second, F_DUPFD_CLOEXEC, 0);
}

// Also true for a parcel holding only shared memory, since WriteAshmem uses fds_ too. Reading does
// not remove entries, so the answer stays true afterwards.
bool MessageParcel::ContainFileDescriptors() const
{
    return !fds_.empty();
}

// The records stay in the data. A later ReadFileDescriptor still steps over its record but finds
// no entry and returns -1.
void MessageParcel::ClearFileDescriptor()
{
    CloseAll();
}

bool MessageParcel::WriteAshmem(sptr<Ashmem> ashmem)
{
    if (ashmem == nullptr || ashmem->GetAshmemFd() < 0) {
        return false;
    }
    int32_t size = ashmem->GetAshmemSize();
    if (size <= 0) {
        return false;
    }
    int copy = fcntl(ashmem->GetAshmemFd(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    FlatObject record {};
    record.kind = FlatObject::ASHMEM;
    record.handle = copy;
    record.cookie = static_cast<uint64_t>(size);
    size_t offset = GetWritePosition();
    if (!WriteRecord(record)) {
        close(copy);
        return false;
    }
    fds_[offset] = copy;
    return true;
}

sptr<Ashmem> MessageParcel::ReadAshmem()
{
    size_t offset = 0;
    FlatObject record;
    if (!ReadRecord(FlatObject::ASHMEM, &offset, &record)) {
        return nullptr;
    }
    auto it = fds_.find(offset);
    // The cookie holds the region size; values of zero or above INT32_MAX are refused before the
    // narrowing cast.
    if (it == fds_.end() || it->second < 0 || record.cookie == 0 || record.cookie > INT32_MAX) {
        return nullptr;
    }
    int32_t size = static_cast<int32_t>(record.cookie);
    int actual = AshmemGetSize(it->second);
    // The size in the record is only a claim, so it is compared with the real region: a record of
    // 128 over a region of 64 is refused. A larger region is accepted, but the Ashmem gets the
    // recorded size.
    if (actual < size) {
        IPC_LOGE("region smaller than its record: %{public}d < %{public}d", actual, size);
        return nullptr;
    }
    int copy = fcntl(it->second, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return nullptr;
    }
    sptr<Ashmem> region(new (std::nothrow) Ashmem(copy, size));
    if (region == nullptr) {
        close(copy);
    }
    return region;
}

bool MessageParcel::WriteRawData(const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > RAW_DATA_CAPACITY) {
        return false;
    }
    if (!WriteInt32(static_cast<int32_t>(size))) {
        return false;
    }
    // The form is not recorded in the stream. ReadRawData picks it from the size alone, so both
    // must use the same limit: 32768 bytes go inline, 32769 go through a memfd.
    if (size <= RAW_INLINE_MAX) {
        if (!WriteUnpadBuffer(data, size)) {
            return false;
        }
        rawDataSize_ = size;
        return true;
    }
    int memfd = memfd_create("ipc-raw", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0) {
        return false;
    }
    bool ok = true;
    size_t done = 0;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (ok && done < size) {
        ssize_t n = write(memfd, bytes + done, size - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // Sealing has to follow the writes, because F_SEAL_WRITE blocks them. F_SEAL_SEAL then fixes
    // the set of seals.
    ok = ok && fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    ok = ok && WriteFileDescriptor(memfd);
    // WriteFileDescriptor has stored a duplicate, so this one is closed on success and failure
    // alike.
    close(memfd);
    if (ok) {
        rawDataSize_ = size;
    }
    return ok;
}

// The caller must already know the exact size; any mismatch with the stored length returns null
// and rewinds to before the prefix. The parcel owns the returned memory, whichever form was used.
const void* MessageParcel::ReadRawData(size_t size)
{
    size_t start = GetReadPosition();
    int32_t stored = 0;
    if (!ReadInt32(stored) || stored < 0 || static_cast<size_t>(stored) != size || size == 0) {
        RewindRead(start);
        return nullptr;
    }
    if (size <= RAW_INLINE_MAX) {
        const uint8_t* data = ReadUnpadBuffer(size);
        if (data == nullptr) {
            RewindRead(start);
            return nullptr;
        }
        rawDataSize_ = size;
        return data;
    }
    int fd = ReadFileDescriptor();
    if (fd < 0) {
        RewindRead(start);
        return nullptr;
    }
    int seals = fcntl(fd, F_GET_SEALS);
    std::vector<uint8_t> block(size);
    size_t done = 0;
    bool ok = seals >= 0 && (seals & F_SEAL_WRITE) != 0;
    while (ok && done < size) {
        // Duplicates share one file offset, which the writer left at the end of the block, so each
        // read names its position explicitly.
        ssize_t n = pread(fd, block.data() + done, size - done, static_cast<off_t>(done));
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    close(fd);
    if (!ok) {
        IPC_LOGE("raw data block of %{public}zu bytes cannot be read", size);
        RewindRead(start);
        return nullptr;
    }
    // Moving the vector keeps its buffer, and the parcel holds on to it so that the returned
    // pointer stays valid.
    rawBlocks_.push_back(std::move(block));
    rawDataSize_ = size;
    return rawBlocks_.back().data();
}

size_t MessageParcel::GetRawDataCapacity() const
{
    return RAW_DATA_CAPACITY;
}

bool MessageParcel::Append(MessageParcel& data)
{
    size_t size = data.GetDataSize();
    if (size == 0) {
        return true;
    }
    size_t base = GetWritePosition();
    if (!WriteBuffer(reinterpret_cast<const void*>(data.GetData()), size)) {
        return false;
    }
    for (const Entry& entry : data.GetEntries()) {
        if (entry.offset + sizeof(FlatObject) > size) {
            continue;
        }
        // Offsets shift by the bytes already present: with 8 bytes in the target, source records
        // at 0 and 24 land at 8 and 32.
        size_t offset = base + entry.offset;
        if (!EnsureObjectsCapacity() || !WriteObjectOffset(offset)) {
            return false;
        }
        if (entry.record.kind == FlatObject::OBJECT) {
            objects_[offset] = entry.object;
            continue;
        }
        int copy = fcntl(entry.record.handle, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            return false;
        }
        FlatObject record = entry.record;
        record.handle = copy;
        // The copied bytes still name the source's descriptor, so the record is patched to the
        // duplicate this parcel will own.
        memcpy(reinterpret_cast<uint8_t*>(GetData()) + offset, &record, sizeof(record));
        fds_[offset] = copy;
    }
    return true;
}

// Merges both tables into one list by ascending offset, which relies on each table iterating in
// that order. Handles in the result are borrowed: the parcel still owns the descriptors.
std::vector<MessageParcel::Entry> MessageParcel::GetEntries() const
{
    std::vector<Entry> entries;
    auto object = objects_.begin();
    auto fd = fds_.begin();
    const uint8_t* data = reinterpret_cast<const uint8_t*>(GetData());
    size_t size = GetDataSize();
    while (object != objects_.end() || fd != fds_.end()) {
        Entry entry;
        if (fd == fds_.end() || (object != objects_.end() && object->first < fd->first)) {
            entry.offset = object->first;
            entry.object = object->second;
            ++object;
        } else {
            entry.offset = fd->first;
            ++fd;
        }
        if (data == nullptr || entry.offset + sizeof(FlatObject) > size) {
            continue;
        }
        memcpy(&entry.record, data + entry.offset, sizeof(FlatObject));
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Rebuilds the table entry for a record whose bytes are already in the data. For a kind other than
// OBJECT the parcel takes over the descriptor named in the record and will close it. An OBJECT
// record with a null object is accepted, but reading it later gives null.
bool MessageParcel::AdoptEntry(size_t offset, const sptr<IRemoteObject>& object)
{
    const uint8_t* data = reinterpret_cast<const uint8_t*>(GetData());
    if (data == nullptr || offset + sizeof(FlatObject) > GetDataSize()) {
        return false;
    }
    FlatObject record;
    memcpy(&record, data + offset, sizeof(record));
    if (record.kind == FlatObject::OBJECT) {
        if (object != nullptr) {
            objects_[offset] = object;
        }
        return true;
    }
    fds_[offset] = record.handle;
    return true;
}

}  // namespace MIVO

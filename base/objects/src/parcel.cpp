/*
 * Serialises scalars, strings, vectors and objects into one contiguous byte buffer and reads them
 * back. No type tags are stored, so a reader must call the matching methods in the order of the
 * writes. Writes continue at writePos_, reads at readPos_, and dataSize_ marks the end of the
 * valid data. When room runs out, EnsureWritableCapacity grows the buffer through the allocator,
 * within the limit that CalcNewCapacity applies. Strings and vectors start with an int32 count,
 * which readers check against the remaining bytes before they size the result. Start offsets of
 * remote objects are kept in a separate table beside the buffer.
 */
#include "parcel.h"

#include <cstdlib>
#include <cstring>

#include "bounds_checked.h"
#include "utils_log.h"

namespace MIVO {

namespace {

// Starting value of maxCapacity_, equal to 50 steps of CAPACITY_THRESHOLD. SetMaxCapacity can
// raise it but not lower it.
constexpr size_t DEFAULT_MAX_CAPACITY = 204800;
// Below this size CalcNewCapacity doubles; above it, capacity grows in steps of this many bytes.
constexpr size_t CAPACITY_THRESHOLD = 4096;
constexpr size_t MIN_CAPACITY = 64;
// Readers and writers of a string never accept this length or more.
constexpr uint32_t STRING_LENGTH_LIMIT = 0x7FFFFFFF;
// A bool element takes a word; a string element at least a word and a
// padded terminator.
constexpr size_t BOOL_WIRE_SIZE = 4;
constexpr size_t STRING_MIN_WIRE_SIZE = 8;

// Clears the last padSize bytes of a little-endian word.
constexpr uint32_t PAD_MASKS[4] = {0xFFFFFFFFu, 0x00FFFFFFu, 0x0000FFFFu, 0x000000FFu};

}  // namespace

// A null data pointer makes realloc act as malloc, which is how the first growth of an empty
// parcel gets its buffer. On failure the old block stays valid, so callers must keep the old
// pointer until they have checked the result.
void* DefaultAllocator::Realloc(void* data, size_t newSize)
{
    return realloc(data, newSize);
}

void* DefaultAllocator::Alloc(size_t size)
{
    return malloc(size);
}

void DefaultAllocator::Dealloc(void* data)
{
    if (data != nullptr) {
        free(data);
    }
}

Parcel::Parcel() : Parcel(nullptr) {}

// The parcel takes ownership of the allocator: the destructor and SetAllocator both delete it. It
// must therefore come from new and must not be shared with another parcel.
Parcel::Parcel(Allocator* allocator) : maxCapacity_(DEFAULT_MAX_CAPACITY)
{
    if (allocator != nullptr) {
        bufferAllocator_ = allocator;
        // Decides the fate of memory taken over by ParseFrom: with a caller's allocator it is
        // released through that allocator, with the default one it is left alone.
        allocatorFromCaller_ = true;
    } else {
        bufferAllocator_ = new DefaultAllocator();
    }
}

Parcel::~Parcel()
{
    // Must run before the allocator is deleted, because the buffer is released through it.
    FlushBuffer();
    delete bufferAllocator_;
    bufferAllocator_ = nullptr;
    // FlushBuffer drops held objects only when an offset table exists, so this call covers the
    // case without one.
    DropHeldObjects();
}

// Forgets the buffer and frees it unless it was adopted while the default allocator is in use. In
// that case the memory belongs to whoever passed it to ParseFrom. Sizes and cursors are left as
// they were, so callers have to reset or replace them.
void Parcel::ReleaseBuffer()
{
    if (buffer_ != nullptr && !(bufferAdopted_ && !allocatorFromCaller_)) {
        bufferAllocator_->Dealloc(buffer_);
    }
    buffer_ = nullptr;
    bufferAdopted_ = false;
}

// Removes entries from the back, so the object added last is let go first.
void Parcel::DropHeldObjects()
{
    while (!heldObjects_.empty()) {
        heldObjects_.pop_back();
    }
}

// Returns the parcel to an empty state with no buffer. The allocator and maxCapacity_ are kept.
void Parcel::FlushBuffer()
{
    if (bufferAllocator_ == nullptr) {
        return;
    }
    ReleaseBuffer();
    readPos_ = 0;
    writePos_ = 0;
    dataSize_ = 0;
    dataCapacity_ = 0;
    if (offsetTable_ != nullptr) {
        ClearObjects();
    }
}

size_t Parcel::GetDataSize() const
{
    return dataSize_;
}

uintptr_t Parcel::GetData() const
{
    return reinterpret_cast<uintptr_t>(buffer_);
}

// Gives the address of the table as an integer, 0 when there is none. The address can change when
// EnsureObjectsCapacity grows the table and is invalid after ClearObjects.
uint64_t Parcel::GetObjectOffsets() const
{
    return reinterpret_cast<uintptr_t>(offsetTable_);
}

// Counts table entries, not bytes.
size_t Parcel::GetOffsetsSize() const
{
    return offsetCount_;
}

size_t Parcel::GetWritableBytes() const
{
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge size
    // if the cursor were past the end.
    return dataCapacity_ > writePos_ ? dataCapacity_ - writePos_ : 0;
}

size_t Parcel::GetReadableBytes() const
{
    // SkipBytes can leave readPos_ beyond dataSize_, and the result must then be 0 and not a
    // wrapped number.
    return dataSize_ > readPos_ ? dataSize_ - readPos_ : 0;
}

size_t Parcel::GetDataCapacity() const
{
    return dataCapacity_;
}

size_t Parcel::GetMaxCapacity() const
{
    return maxCapacity_;
}

size_t Parcel::GetReadPosition()
{
    return readPos_;
}

size_t Parcel::GetWritePosition()
{
    return writePos_;
}

// Only raises the limit: an equal or smaller value is refused and changes nothing.
bool Parcel::SetMaxCapacity(size_t maxCapacity)
{
    if (maxCapacity > maxCapacity_) {
        maxCapacity_ = maxCapacity;
        return true;
    }
    return false;
}

// Reallocates to exactly newCapacity, which must be larger than the data held, so no valid byte is
// cut off. On failure the old buffer, capacity and cursors stay as they were.
bool Parcel::SetDataCapacity(size_t newCapacity)
{
    if (bufferAllocator_ == nullptr || newCapacity <= dataSize_) {
        return false;
    }
    uint8_t* newBuffer = nullptr;
    if (bufferAdopted_ && !allocatorFromCaller_) {
        // realloc would free memory the parcel does not own: copy instead.
        newBuffer = static_cast<uint8_t*>(bufferAllocator_->Alloc(newCapacity));
        if (newBuffer == nullptr) {
            return false;
        }
        if (dataSize_ > 0 && memcpy_s(newBuffer, newCapacity, buffer_, dataSize_) != EOK) {
            bufferAllocator_->Dealloc(newBuffer);
            return false;
        }
        // The parcel now holds its own copy, so later growth may use Realloc and ReleaseBuffer
        // will free it. The adopted block is left to its owner.
        bufferAdopted_ = false;
    } else {
        newBuffer = static_cast<uint8_t*>(bufferAllocator_->Realloc(buffer_, newCapacity));
        if (newBuffer == nullptr) {
            return false;
        }
    }
    buffer_ = newBuffer;
    dataCapacity_ = newCapacity;
    readPos_ = readPos_ > newCapacity ? newCapacity : readPos_;
    writePos_ = writePos_ > newCapacity ? newCapacity : writePos_;
    return true;
}

// Changes only the end of the valid data and moves neither cursor. The size may not exceed the
// capacity, since readers trust dataSize_ as their bound.
bool Parcel::SetDataSize(size_t dataSize)
{
    if (dataSize > dataCapacity_) {
        return false;
    }
    dataSize_ = dataSize;
    return true;
}

// Switches to another allocator and takes ownership of it. Existing data is first copied into
// memory from the new allocator, because a block must be released by the allocator that made it.
// If the allocation or the copy fails, the parcel keeps its old allocator and buffer, and the
// caller still owns the new one.
bool Parcel::SetAllocator(Allocator* allocator)
{
    if (allocator == nullptr || allocator == bufferAllocator_) {
        return false;
    }
    if (buffer_ != nullptr && dataSize_ > 0) {
        if (bufferAllocator_ == nullptr) {
            return false;
        }
        auto* newBuffer = static_cast<uint8_t*>(allocator->Alloc(dataSize_));
        if (newBuffer == nullptr) {
            UTILS_LOGE("Failed to alloc parcel size, dataSize_ = %{public}zu", dataSize_);
            return false;
        }
        if (memcpy_s(newBuffer, dataSize_, buffer_, dataSize_) != EOK) {
            allocator->Dealloc(newBuffer);
            return false;
        }
        // Has to come before the allocator and allocatorFromCaller_ change: the old allocator
        // frees the old block, and the old flag tells whether an adopted block may be freed at
        // all.
        ReleaseBuffer();
        buffer_ = newBuffer;
        // The new block is exactly as large as the data, so spare room from the old buffer is gone
        // and the next append has to grow it.
        dataCapacity_ = dataSize_;
    }
    delete bufferAllocator_;
    bufferAllocator_ = allocator;
    allocatorFromCaller_ = true;
    return true;
}

// Adopts the memory at data without copying it, so the block must outlive its use by the parcel.
// Fails if a buffer is already present or if a null address comes with a nonzero size. A null
// address with size 0 is accepted.
bool Parcel::ParseFrom(uintptr_t data, size_t size)
{
    if (buffer_ != nullptr) {
        return false;
    }
    if (data == 0 && size != 0) {
        return false;
    }
    buffer_ = reinterpret_cast<uint8_t*>(data);
    dataSize_ = size;
    dataCapacity_ = size;
    // EnsureWritableCapacity refuses from now on, which keeps adopted memory from being passed to
    // Realloc there.
    writeAllowed_ = false;
    bufferAdopted_ = buffer_ != nullptr;
    return true;
}

bool Parcel::RewindRead(size_t newPosition)
{
    if (newPosition > dataSize_) {
        return false;
    }
    readPos_ = newPosition;
    offsetReadIndex_ = 0;
    return true;
}

// Moves the write cursor and the end of the data together, so everything after newPosition is
// discarded. A position beyond the current data is refused.
bool Parcel::RewindWrite(size_t newPosition)
{
    if (newPosition > dataSize_) {
        return false;
    }
    writePos_ = newPosition;
    dataSize_ = newPosition;
    // Objects in the truncated part are gone.
    size_t kept = 0;
    // Compacts the table in place: kept never runs ahead of i, so no entry is overwritten before
    // it has been looked at. The table keeps its capacity.
    for (size_t i = 0; i < offsetCount_; ++i) {
        if (offsetTable_[i] <= newPosition) {
            offsetTable_[kept++] = offsetTable_[i];
        }
    }
    offsetCount_ = kept;
    return true;
}

void Parcel::SkipBytes(size_t bytes)
{
    if (GetReadableBytes() >= bytes) {
        // A request for more than is readable does not fail: the cursor goes to dataCapacity_
        // instead. Padding skipped at the end of the data may rely on this.
        readPos_ += bytes;
    } else if (readPos_ < dataCapacity_) {
        readPos_ = dataCapacity_;
    }
}

// Picks the capacity for a needed size. Up to 4096 it doubles from 64, so 100 gives 128. Above
// that it goes to the next multiple of 4096: 5000 gives 8192, and an exact 8192 gives 12288. The
// result is capped at maxCapacity_ and can then be smaller than the request, so the caller has to
// compare the two.
size_t Parcel::CalcNewCapacity(size_t minNewCapacity)
{
    if (minNewCapacity == CAPACITY_THRESHOLD) {
        return CAPACITY_THRESHOLD;
    }
    if (minNewCapacity > CAPACITY_THRESHOLD) {
        size_t newCapacity = minNewCapacity / CAPACITY_THRESHOLD * CAPACITY_THRESHOLD;
        // Compares before adding a step, so the sum can neither pass the limit nor overflow. With
        // a limit of 204800, a request for 204000 rounds down to 200704 and gets 208896 minus
        // nothing less than the cap allows, that is 204800 at most.
        if (maxCapacity_ > 0 && newCapacity > maxCapacity_ - CAPACITY_THRESHOLD) {
            return maxCapacity_;
        }
        return newCapacity + CAPACITY_THRESHOLD;
    }
    size_t newCapacity = MIN_CAPACITY;
    while (newCapacity < minNewCapacity) {
        newCapacity *= 2;
    }
    if (maxCapacity_ > 0 && newCapacity > maxCapacity_) {
        return maxCapacity_;
    }
    return newCapacity;
}

// Makes sure desireCapacity bytes can be written at writePos_, growing the buffer if needed.
// Growth may move the buffer, so pointers from GetData, ReadBuffer or ReadCString become invalid.
// On failure the contents and cursors are unchanged.
bool Parcel::EnsureWritableCapacity(size_t desireCapacity)
{
    if (!writeAllowed_) {
        UTILS_LOGW("this parcel data is alloc by driver, which is can not be writen");
        return false;
    }
    if (GetWritableBytes() >= desireCapacity) {
        return true;
    }
    size_t minNewCapacity = writePos_ + desireCapacity;
    // A sum smaller than writePos_ means the addition wrapped. Using 0 as the new capacity then
    // keeps CalcNewCapacity from working on a meaningless size.
    size_t newCapacity = minNewCapacity < writePos_ ? 0 : CalcNewCapacity(minNewCapacity);
    // Three refusals in one: the addition wrapped, the buffer cannot get any larger, or the limit
    // in maxCapacity_ is below what is needed.
    if (minNewCapacity < writePos_ || newCapacity <= dataCapacity_ || newCapacity < minNewCapacity) {
        UTILS_LOGW("Failed to ensure parcel capacity, newCapacity = %{public}zu, dataCapacity_ = %{public}zu, "
                   "minNewCapacity = %{public}zu",
            newCapacity, dataCapacity_, minNewCapacity);
        return false;
    }
    if (bufferAllocator_ == nullptr) {
        return false;
    }
    auto* newBuffer = static_cast<uint8_t*>(bufferAllocator_->Realloc(buffer_, newCapacity));
    if (newBuffer == nullptr) {
        UTILS_LOGW("Failed to realloc parcel capacity, newCapacity = %{public}zu, dataCapacity_ = %{public}zu",
            newCapacity, dataCapacity_);
        return false;
    }
    buffer_ = newBuffer;
    dataCapacity_ = newCapacity;
    return true;
}

// ---- Scalars ---------------------------------------------------------------

inline void Parcel::AppendUnchecked(const void* data, size_t size, size_t zeros)
{
    StoreBlock(Advance(size + zeros), data, size, zeros);
}

namespace {

// The scalar functions are defined in line in the header; these
// references keep an exported copy of each in the library.
struct ExportedScalars {
    // The initialiser of kExportedScalars is positional, so fields and entries must stay in the
    // same order. Names such as ReadBool appear there twice, and the field type selects the
    // overload.
    bool (Parcel::*writeBool)(bool);
    bool (Parcel::*writeInt8)(int8_t);
    bool (Parcel::*writeInt16)(int16_t);
    bool (Parcel::*writeInt32)(int32_t);
    bool (Parcel::*writeInt64)(int64_t);
    bool (Parcel::*writeUint8)(uint8_t);
    bool (Parcel::*writeUint16)(uint16_t);
    bool (Parcel::*writeUint32)(uint32_t);
    bool (Parcel::*writeUint64)(uint64_t);
    bool (Parcel::*writeFloat)(float);
    bool (Parcel::*writeDouble)(double);
    bool (Parcel::*writePointer)(uintptr_t);
    bool (Parcel::*readBool)();
    int8_t (Parcel::*readInt8)();
    int16_t (Parcel::*readInt16)();
    int32_t (Parcel::*readInt32)();
    int64_t (Parcel::*readInt64)();
    uint8_t (Parcel::*readUint8)();
    uint16_t (Parcel::*readUint16)();
    uint32_t (Parcel::*readUint32)();
    uint64_t (Parcel::*readUint64)();
    float (Parcel::*readFloat)();
    double (Parcel::*readDouble)();
    uintptr_t (Parcel::*readPointer)();
    bool (Parcel::*readBoolTo)(bool&);
    bool (Parcel::*readInt8To)(int8_t&);
    bool (Parcel::*readInt16To)(int16_t&);
    bool (Parcel::*readInt32To)(int32_t&);
    bool (Parcel::*readInt64To)(int64_t&);
    bool (Parcel::*readUint8To)(uint8_t&);
    bool (Parcel::*readUint16To)(uint16_t&);
    bool (Parcel::*readUint32To)(uint32_t&);
    bool (Parcel::*readUint64To)(uint64_t&);
    bool (Parcel::*readFloatTo)(float&);
    bool (Parcel::*readDoubleTo)(double&);
};
// The object has internal linkage and nothing refers to it, so the used attribute is what makes
// the compiler emit it, and with it the functions it points to.
__attribute__((used)) const ExportedScalars kExportedScalars = {
    &Parcel::WriteBool, &Parcel::WriteInt8, &Parcel::WriteInt16, &Parcel::WriteInt32, &Parcel::WriteInt64,
    &Parcel::WriteUint8, &Parcel::WriteUint16, &Parcel::WriteUint32, &Parcel::WriteUint64, &Parcel::WriteFloat,
    &Parcel::WriteDouble, &Parcel::WritePointer, &Parcel::ReadBool, &Parcel::ReadInt8, &Parcel::ReadInt16,
    &Parcel::ReadInt32, &Parcel::ReadInt64, &Parcel::ReadUint8, &Parcel::ReadUint16, &Parcel::ReadUint32,
    &Parcel::ReadUint64, &Parcel::ReadFloat, &Parcel::ReadDouble, &Parcel::ReadPointer, &Parcel::ReadBool,
    &Parcel::ReadInt8, &Parcel::ReadInt16, &Parcel::ReadInt32, &Parcel::ReadInt64, &Parcel::ReadUint8,
    &Parcel::ReadUint16, &Parcel::ReadUint32, &Parcel::ReadUint64, &Parcel::ReadFloat, &Parcel::ReadDouble,
};

// The same for the string, block and word-vector forms.
struct ExportedBlocks {
    bool (Parcel::*writeString)(const std::string&);
    bool (Parcel::*writeString16)(const std::u16string&);
    bool (Parcel::*readString)(std::string&);
    bool (Parcel::*readString16)(std::u16string&);
    bool (Parcel::*writeBuffer)(const void*, size_t);
    const uint8_t* (Parcel::*readBuffer)(size_t);
    const uint8_t* (Parcel::*readUnpadBuffer)(size_t);
    bool (Parcel::*writeInt32Vector)(const std::vector<int32_t>&);
    bool (Parcel::*writeInt64Vector)(const std::vector<int64_t>&);
    bool (Parcel::*writeUInt32Vector)(const std::vector<uint32_t>&);
    bool (Parcel::*writeUInt64Vector)(const std::vector<uint64_t>&);
    bool (Parcel::*writeFloatVector)(const std::vector<float>&);
    bool (Parcel::*writeDoubleVector)(const std::vector<double>&);
    bool (Parcel::*readInt32Vector)(std::vector<int32_t>*);
    bool (Parcel::*readInt64Vector)(std::vector<int64_t>*);
    bool (Parcel::*readUInt32Vector)(std::vector<uint32_t>*);
    bool (Parcel::*readUInt64Vector)(std::vector<uint64_t>*);
    bool (Parcel::*readFloatVector)(std::vector<float>*);
    bool (Parcel::*readDoubleVector)(std::vector<double>*);
};
__attribute__((used)) const ExportedBlocks kExportedBlocks = {
    &Parcel::WriteString, &Parcel::WriteString16, &Parcel::ReadString, &Parcel::ReadString16,
    &Parcel::WriteBuffer, &Parcel::ReadBuffer, &Parcel::ReadUnpadBuffer, &Parcel::WriteInt32Vector,
    &Parcel::WriteInt64Vector, &Parcel::WriteUInt32Vector, &Parcel::WriteUInt64Vector, &Parcel::WriteFloatVector,
    &Parcel::WriteDoubleVector, &Parcel::ReadInt32Vector, &Parcel::ReadInt64Vector, &Parcel::ReadUInt32Vector,
    &Parcel::ReadUInt64Vector, &Parcel::ReadFloatVector, &Parcel::ReadDoubleVector,
};

}  // namespace

// The Unaligned forms store a value in its own width, here one byte, where WriteBool takes a whole
// word. They must be read back with the matching Unaligned reader.
bool Parcel::WriteBoolUnaligned(bool value) { return Write<uint8_t>(value ? 1 : 0); }
bool Parcel::WriteInt8Unaligned(int8_t value) { return Write<int8_t>(value); }
bool Parcel::WriteInt16Unaligned(int16_t value) { return Write<int16_t>(value); }
bool Parcel::WriteUint8Unaligned(uint8_t value) { return Write<uint8_t>(value); }
bool Parcel::WriteUint16Unaligned(uint16_t value) { return Write<uint16_t>(value); }

// Any nonzero byte counts as true, not just the 1 that the writer stores.
bool Parcel::ReadBoolUnaligned() { return Read<uint8_t>() != 0; }
bool Parcel::ReadInt8Unaligned(int8_t& value) { return Read(value); }
bool Parcel::ReadInt16Unaligned(int16_t& value) { return Read(value); }
bool Parcel::ReadUint8Unaligned(uint8_t& value) { return Read(value); }
bool Parcel::ReadUint16Unaligned(uint16_t& value) { return Read(value); }

// ---- Raw blocks ------------------------------------------------------------

bool Parcel::WriteDataBytes(const void* data, size_t size)
{
    // Zero bytes succeed even when there is no buffer yet.
    if (size == 0) {
        return true;
    }
    // Does not grow the buffer: the caller must have made room, and memcpy_s reports an error when
    // size exceeds what is left after writePos_.
    if (buffer_ == nullptr || memcpy_s(buffer_ + writePos_, dataCapacity_ - writePos_, data, size) != EOK) {
        return false;
    }
    writePos_ += size;
    dataSize_ += size;
    if (dataSize_ > dataCapacity_) {
        dataSize_ = dataCapacity_;
    }
    return true;
}

// Extends the data by up to 3 zero bytes. The cursor moves first, then the last four bytes are
// loaded as a word and masked. After 5 data bytes padSize is 3, so the word holds the fifth byte
// and three pad bytes, and the mask 0x000000FF keeps only the fifth.
bool Parcel::WritePadBytes(size_t padSize)
{
    if (padSize == 0) {
        return true;
    }
    // The last test makes sure four bytes exist before the new cursor, since the masking below
    // reads and writes a full word. The length word in front of a vector provides for that.
    if (padSize > 3 || GetWritableBytes() < padSize || writePos_ + padSize < 4) {
        return false;
    }
    writePos_ += padSize;
    dataSize_ += padSize;
    if (dataSize_ > dataCapacity_) {
        dataSize_ = dataCapacity_;
    }
    uint32_t word;
    // Uses memcpy because the address need not be aligned for a 32-bit access.
    memcpy(&word, buffer_ + writePos_ - 4, sizeof(word));
    word &= PAD_MASKS[padSize];
    memcpy(buffer_ + writePos_ - 4, &word, sizeof(word));
    return true;
}

bool Parcel::WriteBufferSlow(const void* data, size_t size)
{
    if (data == nullptr || size == 0) {
        return false;
    }
    const size_t padded = PaddedSize(size);
    // Rounding a size close to the largest size_t up to the padded size wraps to a small number;
    // the first test catches that before too little is reserved.
    if (padded < size || !Reserve(padded)) {
        return false;
    }
    AppendUnchecked(data, size, padded - size);
    return true;
}

bool Parcel::WriteUnpadBuffer(const void* data, size_t size)
{
    return WriteBuffer(data, size);
}

// Here size includes the terminator, which is not copied from data but written as zeros, so the
// source need not be terminated. For "abcd", size is 5 and typeSize 1: four bytes are copied and
// four zeros follow, 8 in all.
bool Parcel::WriteBufferAddTerminator(const void* data, size_t size, size_t typeSize)
{
    if (data == nullptr || size < typeSize || typeSize > sizeof(uint32_t)) {
        return false;
    }
    const size_t padded = PaddedSize(size);
    if (padded < size || !Reserve(padded)) {
        return false;
    }
    // The terminator and the padding are both zero bytes.
    AppendUnchecked(data, size - typeSize, padded - (size - typeSize));
    return true;
}

// Returns a pointer into the parcel's own buffer, valid only until that buffer is moved or
// released. Advances by exactly length, without any padding; too few readable bytes give null and
// leave the cursor alone.
const uint8_t* Parcel::ReadBufferSlow(size_t length)
{
    if (buffer_ == nullptr || GetReadableBytes() < length) {
        return nullptr;
    }
    const uint8_t* data = buffer_ + readPos_;
    readPos_ += length;
    return data;
}

// Reads like ReadBuffer and then also steps over the padding that WriteBuffer put after the block.
const uint8_t* Parcel::ReadUnpadBufferSlow(size_t length)
{
    const uint8_t* data = ReadBuffer(length);
    if (data != nullptr) {
        SkipBytes(PadOf(length));
    }
    return data;
}

const uint8_t* Parcel::BasicReadBuffer(size_t)
{
    return nullptr;
}

bool Parcel::ValidateReadData(size_t)
{
    return true;
}

// ---- Strings ---------------------------------------------------------------

namespace {

// A string that needs the parcel to grow: the word first and then the
// characters, so that a failure leaves the word written. Kept out of line
// so that the common case stays small.
__attribute__((noinline)) bool WriteWordThenTerminated(
    Parcel& parcel, int32_t length, const void* data, size_t size, size_t typeSize)
{
    return parcel.WriteInt32(length) && parcel.WriteBufferAddTerminator(data, size, typeSize);
}

}  // namespace

bool Parcel::WriteCString(const char* value)
{
    if (value == nullptr) {
        return false;
    }
    // The terminator counts as part of the block, since ReadCString finds the end by looking for
    // it. No length word is written.
    const size_t length = strlen(value) + 1;
    if (length > INT32_MAX) {
        return false;
    }
    return WriteBuffer(value, length);
}

// Returns a pointer into the buffer, not a copy, so it is valid only until the buffer moves or is
// released. The search stops at the end of the readable data, and a missing terminator gives null
// without moving the cursor.
const char* Parcel::ReadCString()
{
    const size_t readable = GetReadableBytes();
    if (buffer_ == nullptr || readable == 0) {
        return nullptr;
    }
    const char* start = reinterpret_cast<const char*>(buffer_ + readPos_);
    const void* end = memchr(start, 0, readable);
    if (end == nullptr) {
        return nullptr;
    }
    const size_t length = static_cast<const char*>(end) - start;
    SkipBytes(PaddedSize(length + 1));
    return start;
}

// The size covers the terminator, while length counts characters without it. The slow path checks
// room again and may grow the buffer.
inline bool Parcel::WriteWithLength(int32_t length, const void* data, size_t size, size_t typeSize)
{
    const size_t padded = PaddedSize(size);
    if (HasRoomFor(sizeof(int32_t) + padded)) {
        // Everything fits: the word and the characters in one go.
        uint8_t* destination = Advance(sizeof(length) + padded);
        memcpy(destination, &length, sizeof(length));
        StoreBlock(destination + sizeof(length), data, size - typeSize, padded - (size - typeSize));
        return true;
    }
    return WriteWordThenTerminated(*this, length, data, size, typeSize);
}

bool Parcel::WriteStringSlow(const std::string& value)
{
    // The room for the length word is reserved on its own, ahead of the characters. If the
    // characters later do not fit, the slow path can still write the word.
    if (value.size() >= STRING_LENGTH_LIMIT || !Reserve(sizeof(int32_t))) {
        return false;
    }
    return WriteWithLength(static_cast<int32_t>(value.size()), value.data(), value.size() + 1, sizeof(char));
}

bool Parcel::WriteString16Slow(const std::u16string& value)
{
    // The limit is halved because it applies to bytes: the largest accepted string, terminator
    // included, stays within an int32 byte count.
    if (value.size() >= STRING_LENGTH_LIMIT / sizeof(char16_t) || !Reserve(sizeof(int32_t))) {
        return false;
    }
    return WriteWithLength(static_cast<int32_t>(value.size()), value.data(),
        (value.size() + 1) * sizeof(char16_t), sizeof(char16_t));
}

// A null value is stored as length -1, which ReadString16WithLength hands back in readLength along
// with an empty string. The length len is in UTF-16 units, not bytes.
bool Parcel::WriteString16WithLength(const char16_t* value, size_t len)
{
    if (value == nullptr) {
        return WriteInt32(-1);
    }
    return WriteString16(std::u16string(value, len));
}

bool Parcel::WriteString8WithLength(const char* value, size_t len)
{
    if (!Reserve(sizeof(int32_t))) {
        return false;
    }
    // Null is stored as the single word -1, with no characters or terminator, so a reader can tell
    // it from an empty string with length 0.
    if (value == nullptr) {
        WriteInt32(-1);
        return true;
    }
    if (len >= STRING_LENGTH_LIMIT) {
        return false;
    }
    return WriteWithLength(static_cast<int32_t>(len), value, len + 1, sizeof(char));
}

template <typename CharT>
inline bool Parcel::ReadStringUnits(std::basic_string<CharT>& value, int32_t* readLength)
{
    const size_t start = readPos_;
    int32_t length = 0;
    if (!Read(length)) {
        return false;
    }
    // The unsigned cast turns negative lengths into large ones, so one comparison covers both: -1
    // becomes 0xFFFFFFFF. The length is still reported and the word stays consumed, so reading can
    // go on after a null string.
    if (static_cast<uint32_t>(length) >= STRING_LENGTH_LIMIT) {
        if (readLength != nullptr) {
            *readLength = length;
        }
        return false;
    }
    const size_t bytes = static_cast<size_t>(length) * sizeof(CharT);
    const size_t size = bytes + sizeof(CharT);
    if (GetReadableBytes() < size) {
        // A string that is cut short or lacks its terminator is not consumed: the cursor goes back
        // to the length word. In these cases readLength is not set.
        readPos_ = start;
        return false;
    }
    const uint8_t* data = buffer_ + readPos_;
    // The padding is skipped together with the characters; data was taken beforehand and still
    // points to the first one.
    SkipBytes(PaddedSize(size));
    CharT terminator;
    // The terminator is copied out because a two-byte unit may lie at an address unsuitable for a
    // direct load.
    memcpy(&terminator, data + bytes, sizeof(terminator));
    if (terminator != 0) {
        readPos_ = start;
        return false;
    }
    value.resize(static_cast<size_t>(length));
    if (length > 0) {
        memcpy(&value[0], data, bytes);
    }
    if (readLength != nullptr) {
        *readLength = length;
    }
    return true;
}

bool Parcel::ReadStringImpl(std::string& value, int32_t* readLength)
{
    return ReadStringUnits(value, readLength);
}

bool Parcel::ReadString16Impl(std::u16string& value, int32_t* readLength)
{
    return ReadStringUnits(value, readLength);
}

// Returns an empty string on failure, which looks the same as a stored empty string. The overload
// with a reference parameter tells the two apart.
const std::string Parcel::ReadString()
{
    std::string value;
    ReadStringUnits(value, nullptr);
    return value;
}

bool Parcel::ReadStringSlow(std::string& value)
{
    if (ReadStringUnits(value, nullptr)) {
        return true;
    }
    value.clear();
    return false;
}

const std::u16string Parcel::ReadString16()
{
    std::u16string value;
    ReadStringUnits(value, nullptr);
    return value;
}

bool Parcel::ReadString16Slow(std::u16string& value)
{
    if (ReadStringUnits(value, nullptr)) {
        return true;
    }
    value.clear();
    return false;
}

// After a stored null, readLength is -1 and the result is empty. If the data is too short,
// readLength keeps the value the caller gave it.
const std::string Parcel::ReadString8WithLength(int32_t& readLength)
{
    std::string value;
    if (!ReadStringUnits(value, &readLength)) {
        value.clear();
    }
    return value;
}

const std::u16string Parcel::ReadString16WithLength(int32_t& readLength)
{
    std::u16string value;
    if (!ReadStringUnits(value, &readLength)) {
        value.clear();
    }
    return value;
}

// ---- Vectors ---------------------------------------------------------------

namespace {

// The bool, string and UTF-16 string vector readers: a count the remaining
// bytes cannot hold at minWireSize each is refused with the reader's log
// line, then readAt reads element i and the first failure ends the read.
template <typename T, typename ReadAt>
bool ReadElementVector(Parcel& parcel, std::vector<T>* val, size_t minWireSize, const char* kind, ReadAt readAt)
{
    if (val == nullptr) {
        return false;
    }
    const int32_t count = parcel.ReadInt32();
    if (count < 0) {
        return false;
    }
    const size_t readable = parcel.GetReadableBytes();
    // Checking the count before the resize keeps a corrupt count from causing a huge allocation.
    // With 40 readable bytes and 8 per element, at most 5 elements are accepted. Dividing avoids
    // the overflow a multiplication could have.
    if (static_cast<size_t>(count) > readable / minWireSize) {
        UTILS_LOGE("Failed to read %{public}s vector, size = %{public}zu, readAbleSize = %{public}zu", kind,
            static_cast<size_t>(count), readable);
        return false;
    }
    val->resize(static_cast<size_t>(count));
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        // On failure the vector keeps its full new size, with the remaining elements at their
        // default values, and the cursor is not moved back to the count.
        if (!readAt(i)) {
            return false;
        }
    }
    return true;
}

}  // namespace

template <bool kRawElements, typename T>
bool Parcel::WriteVector(const std::vector<T>& val, bool (Parcel::*write)(T))
{
    if (val.size() > INT32_MAX) {
        return false;
    }
    if (!WriteInt32(static_cast<int32_t>(val.size()))) {
        return false;
    }
    const size_t bytes = val.size() * sizeof(T);
    bool copied = false;
    if constexpr (kRawElements) {
        // Elements stored as they are in memory: one copy.
        if (bytes > 0 && Reserve(bytes)) {
            AppendUnchecked(val.data(), bytes, 0);
            copied = true;
        }
    }
    if (!copied) {
        for (const auto& element : val) {
            if (!(this->*write)(element)) {
                return false;
            }
        }
    }
    // The pad follows from the size in memory, even when each element was written in a wider form.
    // The readers compute it the same way.
    const size_t pad = PadOf(bytes);
    return Reserve(pad) && WritePadBytes(pad);
}

template <typename T1, typename T2>
bool Parcel::WriteVector(const std::vector<T1>& val, bool (Parcel::*write)(const T2&))
{
    if (val.size() > INT32_MAX) {
        return false;
    }
    if (!WriteInt32(static_cast<int32_t>(val.size()))) {
        return false;
    }
    for (const auto& element : val) {
        if (!(this->*write)(element)) {
            return false;
        }
    }
    // A string element is a multiple of 4 bytes long: no pad.
    return true;
}

// std::vector<bool> packs its bits and has no data() to copy from, so the elements are written one
// at a time.
bool Parcel::WriteBoolVector(const std::vector<bool>& val) { return WriteVector<false>(val, &Parcel::WriteBool); }
bool Parcel::WriteInt8Vector(const std::vector<int8_t>& val)
{
    return WriteVector<true>(val, &Parcel::WriteInt8Unaligned);
}
// Goes through WriteInt16 for each element, unlike the uint16_t vector, which is copied as a
// block. ReadInt16Vector mirrors this choice, and the two must change together.
bool Parcel::WriteInt16Vector(const std::vector<int16_t>& val) { return WriteVector<false>(val, &Parcel::WriteInt16); }
bool Parcel::WriteWordVectorSlow(const std::vector<int32_t>& val) { return WriteVector<true>(val, &Parcel::WriteInt32); }
bool Parcel::WriteWordVectorSlow(const std::vector<int64_t>& val) { return WriteVector<true>(val, &Parcel::WriteInt64); }
bool Parcel::WriteUInt8Vector(const std::vector<uint8_t>& val)
{
    return WriteVector<true>(val, &Parcel::WriteUint8Unaligned);
}
bool Parcel::WriteUInt16Vector(const std::vector<uint16_t>& val)
{
    return WriteVector<true>(val, &Parcel::WriteUint16Unaligned);
}
bool Parcel::WriteWordVectorSlow(const std::vector<uint32_t>& val) { return WriteVector<true>(val, &Parcel::WriteUint32); }
bool Parcel::WriteWordVectorSlow(const std::vector<uint64_t>& val) { return WriteVector<true>(val, &Parcel::WriteUint64); }
bool Parcel::WriteWordVectorSlow(const std::vector<float>& val) { return WriteVector<true>(val, &Parcel::WriteFloat); }
bool Parcel::WriteWordVectorSlow(const std::vector<double>& val) { return WriteVector<true>(val, &Parcel::WriteDouble); }
bool Parcel::WriteStringVector(const std::vector<std::string>& val)
{
    return WriteVector(val, &Parcel::WriteString);
}
bool Parcel::WriteString16Vector(const std::vector<std::u16string>& val)
{
    return WriteVector(val, &Parcel::WriteString16);
}

template <bool kRawElements, typename T>
bool Parcel::ReadVector(std::vector<T>* val, bool (Parcel::*read)(T&))
{
    if (val == nullptr) {
        return false;
    }
    const int32_t count = ReadInt32();
    if (count < 0) {
        return false;
    }
    // Rounds down to whole elements: 10 readable bytes hold two int32_t values, so a count of 3 is
    // refused before the vector is resized.
    const size_t readAbleSize = GetReadableBytes() / sizeof(T);
    if (static_cast<size_t>(count) > readAbleSize) {
        UTILS_LOGE("Failed to read vector, size = %{public}zu, readAbleSize = %{public}zu",
            static_cast<size_t>(count), readAbleSize);
        return false;
    }
    val->resize(static_cast<size_t>(count));
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    // An empty vector takes the other branch, where the loop does nothing, so memcpy is not called
    // with a possibly null pointer.
    if (kRawElements && bytes > 0) {
        // The count check above leaves at least bytes readable.
        memcpy(val->data(), buffer_ + readPos_, bytes);
        readPos_ += bytes;
    } else {
        for (auto& element : *val) {
            if (!(this->*read)(element)) {
                return false;
            }
        }
    }
    SkipBytes(PadOf(bytes));
    return true;
}

bool Parcel::ReadBoolVector(std::vector<bool>* val)
{
    // Each value goes through a local bool, because an element of std::vector<bool> is a proxy
    // that cannot bind to the bool& of ReadBool.
    const bool read = ReadElementVector(*this, val, BOOL_WIRE_SIZE, "bool", [this, val](size_t i) {
        bool element = false;
        if (!ReadBool(element)) {
            return false;
        }
        (*val)[i] = element;
        return true;
    });
    if (read) {
        // Matches the pad from WriteVector, which counts one byte per bool: after five bools,
        // PadOf(5) bytes are skipped, although each element took a word.
        SkipBytes(PadOf(val->size() * sizeof(bool)));
    }
    return read;
}

// No padding is skipped at the end, since each string already consumes its own. An empty string
// takes 8 bytes, 4 for the length and 4 for the padded terminator, which is why the count is
// checked against that size.
bool Parcel::ReadStringVector(std::vector<std::string>* val)
{
    return ReadElementVector(
        *this, val, STRING_MIN_WIRE_SIZE, "string", [this, val](size_t i) { return ReadString((*val)[i]); });
}

bool Parcel::ReadString16Vector(std::vector<std::u16string>* val)
{
    return ReadElementVector(
        *this, val, STRING_MIN_WIRE_SIZE, "u16string", [this, val](size_t i) { return ReadString16((*val)[i]); });
}

bool Parcel::ReadInt8Vector(std::vector<int8_t>* val) { return ReadVector<true>(val, &Parcel::ReadInt8Unaligned); }
bool Parcel::ReadInt16Vector(std::vector<int16_t>* val) { return ReadVector<false>(val, &Parcel::ReadInt16); }
bool Parcel::ReadWordVectorSlow(std::vector<int32_t>* val) { return ReadVector<true>(val, &Parcel::ReadInt32); }
bool Parcel::ReadWordVectorSlow(std::vector<int64_t>* val) { return ReadVector<true>(val, &Parcel::ReadInt64); }
bool Parcel::ReadUInt8Vector(std::vector<uint8_t>* val) { return ReadVector<true>(val, &Parcel::ReadUint8Unaligned); }
bool Parcel::ReadUInt16Vector(std::vector<uint16_t>* val)
{
    return ReadVector<true>(val, &Parcel::ReadUint16Unaligned);
}
bool Parcel::ReadWordVectorSlow(std::vector<uint32_t>* val) { return ReadVector<true>(val, &Parcel::ReadUint32); }
bool Parcel::ReadWordVectorSlow(std::vector<uint64_t>* val) { return ReadVector<true>(val, &Parcel::ReadUint64); }
bool Parcel::ReadWordVectorSlow(std::vector<float>* val) { return ReadVector<true>(val, &Parcel::ReadFloat); }
bool Parcel::ReadWordVectorSlow(std::vector<double>* val) { return ReadVector<true>(val, &Parcel::ReadDouble); }

// ---- Parcelables -----------------------------------------------------------

bool Parcel::WriteParcelable(const Parcelable* object)
{
    if (object == nullptr) {
        return WriteInt32(0);
    }
    if (!EnsureWritableCapacity(sizeof(int32_t))) {
        return false;
    }
    // Taken before the marker is written, so that undoing a failed remote object also removes the
    // marker.
    const size_t savedPos = writePos_;
    const size_t savedSize = dataSize_;
    if (!WriteInt32(1)) {
        return false;
    }
    if (object->isRemote_) {
        if (!WriteRemoteObject(object)) {
            writePos_ = savedPos;
            dataSize_ = savedSize;
            return false;
        }
        return true;
    }
    return object->Marshalling(*this);
}

// Sets the behavior flag before writing, because WriteRemoteObject tests it to decide whether the
// parcel holds on to the object. For an object that is not remote, the flag has no effect here.
bool Parcel::WriteStrongParcelable(const sptr<Parcelable>& object)
{
    if (object == nullptr) {
        return WriteInt32(0);
    }
    object->SetBehavior(Parcelable::BEHAVIOR_KEEP_ALIVE);
    return WriteParcelable(object.GetRefPtr());
}

bool Parcel::WriteRemoteObject(const Parcelable* object)
{
    if (object == nullptr || !object->isRemote_) {
        return false;
    }
    // Room in the table is secured before anything is marshalled, so running out of memory here
    // fails with the buffer untouched.
    if (!EnsureObjectsCapacity()) {
        return false;
    }
    // The offset must be that of the object's first byte, so it is taken before Marshalling moves
    // the cursor. CheckOffsets later compares it with readPos_.
    const size_t position = writePos_;
    if (!object->Marshalling(*this)) {
        return false;
    }
    WriteObjectOffset(position);
    if (object->TestBehavior(Parcelable::BEHAVIOR_KEEP_ALIVE)) {
        // The entry stays until ClearObjects or the destructor drops it.
        heldObjects_.emplace_back(const_cast<Parcelable*>(object));
    }
    return true;
}

// ---- Object offsets --------------------------------------------------------

bool Parcel::EnsureObjectsCapacity()
{
    if (offsetCount_ < offsetCapacity_) {
        return true;
    }
    if (bufferAllocator_ == nullptr) {
        return false;
    }
    const size_t newCapacity = (offsetCapacity_ * 3 + 6) / 2;
    // The table comes from realloc directly and not from bufferAllocator_, so ClearObjects must
    // release it with free.
    auto* newTable = static_cast<uint64_t*>(realloc(offsetTable_, newCapacity * sizeof(uint64_t)));
    if (newTable == nullptr) {
        return false;
    }
    offsetTable_ = newTable;
    offsetCapacity_ = newCapacity;
    return true;
}

// Adds an offset only if it lies within the data, is not yet listed and a slot is free. It does
// not grow the table, so EnsureObjectsCapacity has to be called first.
bool Parcel::WriteObjectOffset(uint64_t offset)
{
    if (offset > dataSize_) {
        return false;
    }
    for (size_t i = 0; i < offsetCount_; ++i) {
        if (offsetTable_[i] == offset) {
            return false;
        }
    }
    if (offsetCount_ >= offsetCapacity_) {
        return false;
    }
    offsetTable_[offsetCount_++] = offset;
    return true;
}

// Copies offsetSize entries from the array whose address is passed as an integer; the array stays
// with the caller. The data size must be set beforehand, for instance by ParseFrom, because
// WriteObjectOffset drops offsets beyond dataSize_. Dropped entries are not reported.
void Parcel::InjectOffsets(uint64_t offsets, size_t offsetSize)
{
    const auto* list = reinterpret_cast<const uint64_t*>(static_cast<uintptr_t>(offsets));
    if (list == nullptr) {
        return;
    }
    for (size_t i = 0; i < offsetSize; ++i) {
        if (EnsureObjectsCapacity()) {
            WriteObjectOffset(list[i]);
        }
    }
}

// Tells whether a recorded object starts exactly at the read cursor, with at least 24 bytes of
// data from there on. The cursor does not move.
bool Parcel::CheckOffsets()
{
    constexpr size_t OBJECT_SIZE = 24;
    if (readPos_ + OBJECT_SIZE > dataSize_ || readPos_ + OBJECT_SIZE < readPos_) {
        return false;
    }
    for (size_t i = 0; i < offsetCount_; ++i) {
        if (offsetTable_[i] == readPos_) {
            return true;
        }
    }
    UTILS_LOGW("CheckOffsets Invalid obj: obj not found.");
    return false;
}

// Resets the count and capacity along with the pointer, so the next EnsureObjectsCapacity starts a
// new table from nothing. The data buffer is not touched.
void Parcel::ClearObjects()
{
    DropHeldObjects();
    free(offsetTable_);
    offsetTable_ = nullptr;
    offsetReadIndex_ = 0;
    offsetCount_ = 0;
    offsetCapacity_ = 0;
}

}  // namespace MIVO

// The serialisation parcel: a growable byte buffer with separate read and
// write cursors. Values are stored in native byte order with no header, tags
// or length of its own; reader and writer agree on the sequence of calls.
// The byte layouts are described in ../parcel_format.md.
//
// A parcel is not synchronised: one thread uses it at a time.
#ifndef MIVO_BASE_PARCEL_H
#define MIVO_BASE_PARCEL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "refbase.h"

namespace MIVO {

class Parcel;

// Base of every serialisable type. A type that can be read back also offers
// `static T* Unmarshalling(Parcel&)` returning null on a failed read.
class Parcelable : public virtual RefBase {
public:
    // A parcel that writes the object keeps a strong reference to it for as
    // long as it holds the data.
    static constexpr uint8_t BEHAVIOR_KEEP_ALIVE = 0x10;

    Parcelable() = default;
    explicit Parcelable(bool asRemote) : isRemote_(asRemote) {}
    ~Parcelable() override = default;

    // Writes the object's fields in a fixed order; false on the first failed
    // write.
    virtual bool Marshalling(Parcel& parcel) const = 0;

    void SetBehavior(uint8_t behavior) const { behaviorFlags_ |= behavior; }
    void ClearBehavior(uint8_t behavior) const { behaviorFlags_ &= static_cast<uint8_t>(~behavior); }
    bool TestBehavior(uint8_t behavior) const { return (behaviorFlags_ & behavior) != 0; }

    // The object is an IPC remote object, written with WriteRemoteObject.
    bool isRemote_ = false;
    mutable uint8_t behaviorFlags_ = 0;
};

// Memory of a parcel's data. The parcel owns its allocator.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* Realloc(void* data, size_t newSize) = 0;
    virtual void* Alloc(size_t size) = 0;
    virtual void Dealloc(void* data) = 0;
};

// realloc, malloc and free.
class DefaultAllocator : public Allocator {
public:
    void* Realloc(void* data, size_t newSize) override;
    void* Alloc(size_t size) override;
    void Dealloc(void* data) override;
};

class Parcel {
public:
    Parcel();
    // Takes ownership of allocator; null means a DefaultAllocator.
    explicit Parcel(Allocator* allocator);
    virtual ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    // ---- Memory and cursors ----------------------------------------------
    size_t GetDataSize() const;
    uintptr_t GetData() const;
    uint64_t GetObjectOffsets() const;
    size_t GetOffsetsSize() const;
    size_t GetWritableBytes() const;
    size_t GetReadableBytes() const;
    size_t GetDataCapacity() const;
    size_t GetMaxCapacity() const;
    size_t GetReadPosition();
    size_t GetWritePosition();

    // Only raises the limit.
    bool SetMaxCapacity(size_t maxCapacity);
    // Reallocates to exactly newCapacity, which must exceed the data size.
    bool SetDataCapacity(size_t newCapacity);
    // Changes the size only; it may not exceed the capacity.
    bool SetDataSize(size_t dataSize);
    // Replaces the allocator, moving existing data into its memory.
    bool SetAllocator(Allocator* allocator);

    // Adopts a region for reading without copying; the parcel becomes read
    // only. The region is released at flush or destruction only through an
    // allocator the caller installed; with the default allocator it is left
    // to its owner.
    bool ParseFrom(uintptr_t data, size_t size);

    // Releases data, offsets and held objects; the parcel can be reused.
    void FlushBuffer();

    bool RewindRead(size_t newPosition);
    // Truncates the data at newPosition.
    bool RewindWrite(size_t newPosition);
    // Past the readable data the read cursor moves to the capacity, so every
    // later read fails.
    void SkipBytes(size_t bytes);

    size_t CalcNewCapacity(size_t minNewCapacity);
    bool EnsureWritableCapacity(size_t desireCapacity);

    // ---- Scalars: 4-byte words (8 for 64-bit values) ----------------------
    bool WriteBool(bool value);
    bool WriteInt8(int8_t value);
    bool WriteInt16(int16_t value);
    bool WriteInt32(int32_t value);
    bool WriteInt64(int64_t value);
    bool WriteUint8(uint8_t value);
    bool WriteUint16(uint16_t value);
    bool WriteUint32(uint32_t value);
    bool WriteUint64(uint64_t value);
    bool WriteFloat(float value);
    bool WriteDouble(double value);
    bool WritePointer(uintptr_t value);

    // Stored in their own width, without alignment.
    bool WriteBoolUnaligned(bool value);
    bool WriteInt8Unaligned(int8_t value);
    bool WriteInt16Unaligned(int16_t value);
    bool WriteUint8Unaligned(uint8_t value);
    bool WriteUint16Unaligned(uint16_t value);

    // Value forms return 0 (false) when too few bytes remain; out-parameter
    // forms return false and leave the output alone. A failed read never
    // moves the cursor.
    bool ReadBool();
    int8_t ReadInt8();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    uint8_t ReadUint8();
    uint16_t ReadUint16();
    uint32_t ReadUint32();
    uint64_t ReadUint64();
    float ReadFloat();
    double ReadDouble();
    uintptr_t ReadPointer();

    bool ReadBool(bool& value);
    bool ReadInt8(int8_t& value);
    bool ReadInt16(int16_t& value);
    bool ReadInt32(int32_t& value);
    bool ReadInt64(int64_t& value);
    bool ReadUint8(uint8_t& value);
    bool ReadUint16(uint16_t& value);
    bool ReadUint32(uint32_t& value);
    bool ReadUint64(uint64_t& value);
    bool ReadFloat(float& value);
    bool ReadDouble(double& value);

    bool ReadBoolUnaligned();
    bool ReadInt8Unaligned(int8_t& value);
    bool ReadInt16Unaligned(int16_t& value);
    bool ReadUint8Unaligned(uint8_t& value);
    bool ReadUint16Unaligned(uint16_t& value);

    // ---- Raw blocks ------------------------------------------------------
    // size bytes then zero padding to a multiple of 4. Null or 0 fails.
    bool WriteBuffer(const void* data, size_t size);
    bool WriteUnpadBuffer(const void* data, size_t size);
    // size includes a terminator of typeSize bytes, which is written as zero
    // in place of the last typeSize bytes of data.
    bool WriteBufferAddTerminator(const void* data, size_t size, size_t typeSize);

    // Pointers into the data, valid until the parcel grows, is flushed or is
    // destroyed. ReadBuffer does not skip padding; ReadUnpadBuffer does.
    const uint8_t* ReadBuffer(size_t length);
    const uint8_t* ReadUnpadBuffer(size_t length);
    // Hooks for extending classes, which hide them: null and true here.
    const uint8_t* BasicReadBuffer(size_t length);
    bool ValidateReadData(size_t upperBound);

    // ---- Strings: word n, n units, a zero unit, padding ----------------
    bool WriteCString(const char* value);
    bool WriteString(const std::string& value);
    bool WriteString16(const std::u16string& value);
    // A null value writes the null-string word -1.
    bool WriteString16WithLength(const char16_t* value, size_t len);
    bool WriteString8WithLength(const char* value, size_t len);

    const char* ReadCString();
    const std::string ReadString();
    bool ReadString(std::string& value);
    const std::u16string ReadString16();
    bool ReadString16(std::u16string& value);
    // readLength receives the length word on success, and -1 for a null
    // string.
    const std::string ReadString8WithLength(int32_t& readLength);
    const std::u16string ReadString16WithLength(int32_t& readLength);

    // ---- Vectors: word n, the elements, padding on n * sizeof(element) ---
    bool WriteBoolVector(const std::vector<bool>& val);
    bool WriteInt8Vector(const std::vector<int8_t>& val);
    bool WriteInt16Vector(const std::vector<int16_t>& val);
    bool WriteInt32Vector(const std::vector<int32_t>& val);
    bool WriteInt64Vector(const std::vector<int64_t>& val);
    bool WriteUInt8Vector(const std::vector<uint8_t>& val);
    bool WriteUInt16Vector(const std::vector<uint16_t>& val);
    bool WriteUInt32Vector(const std::vector<uint32_t>& val);
    bool WriteUInt64Vector(const std::vector<uint64_t>& val);
    bool WriteFloatVector(const std::vector<float>& val);
    bool WriteDoubleVector(const std::vector<double>& val);
    bool WriteStringVector(const std::vector<std::string>& val);
    bool WriteString16Vector(const std::vector<std::u16string>& val);

    // Fewer than 4 readable bytes read as an empty vector. A count the data
    // cannot hold fails with a log line; an unreadable element fails.
    bool ReadBoolVector(std::vector<bool>* val);
    bool ReadInt8Vector(std::vector<int8_t>* val);
    bool ReadInt16Vector(std::vector<int16_t>* val);
    bool ReadInt32Vector(std::vector<int32_t>* val);
    bool ReadInt64Vector(std::vector<int64_t>* val);
    bool ReadUInt8Vector(std::vector<uint8_t>* val);
    bool ReadUInt16Vector(std::vector<uint16_t>* val);
    bool ReadUInt32Vector(std::vector<uint32_t>* val);
    bool ReadUInt64Vector(std::vector<uint64_t>* val);
    bool ReadFloatVector(std::vector<float>* val);
    bool ReadDoubleVector(std::vector<double>* val);
    bool ReadStringVector(std::vector<std::string>* val);
    bool ReadString16Vector(std::vector<std::u16string>* val);

    // ---- Parcelables: word 0 for null, else word 1 and the object -------
    bool WriteParcelable(const Parcelable* object);
    // Also makes the parcel keep the object alive while it holds the data.
    bool WriteStrongParcelable(const sptr<Parcelable>& object);
    // Writes a remote object and records its offset.
    bool WriteRemoteObject(const Parcelable* object);

    template <typename T>
    T* ReadParcelable();
    template <typename T>
    sptr<T> ReadStrongParcelable();

    // ---- Object offsets ----------------------------------------------------
    bool EnsureObjectsCapacity();
    // Needs a free entry (EnsureObjectsCapacity); false for an offset beyond
    // the data or one already recorded.
    bool WriteObjectOffset(uint64_t offset);
    void InjectOffsets(uint64_t offsets, size_t offsetSize);
    // Whether an object starts at the read cursor.
    bool CheckOffsets();
    void ClearObjects();

protected:
    bool WriteDataBytes(const void* data, size_t size);
    bool WritePadBytes(size_t padSize);

    size_t offsetReadIndex_ = 0;

private:
    // Wire sizes: a block padded to a multiple of 4, and its padding.
    static size_t PaddedSize(size_t size) { return (size + 3) & ~static_cast<size_t>(3); }
    static size_t PadOf(size_t size) { return (4 - (size & 3)) & 3; }
    // Stores size bytes of data and then zeros zero bytes at destination.
    static void StoreBlock(uint8_t* destination, const void* data, size_t size, size_t zeros);

    // In-line fast paths: each does the whole call when the data fits the
    // capacity (or the readable bytes) and returns false, touching nothing,
    // otherwise; the out-of-line *Slow form then does the call from the
    // start, growing, failing or logging as needed.
    template <typename CharT>
    bool TryWriteString(const CharT* data, size_t length);
    template <typename CharT>
    bool TryReadString(std::basic_string<CharT>& value);
    template <typename T>
    bool TryWriteWordVector(const std::vector<T>& val);
    template <typename T>
    bool TryReadWordVector(std::vector<T>* val);
    bool TryWriteBuffer(const void* data, size_t size);
    const uint8_t* TryReadUnpadBuffer(size_t length);

    bool WriteStringSlow(const std::string& value);
    bool WriteString16Slow(const std::u16string& value);
    bool ReadStringSlow(std::string& value);
    bool ReadString16Slow(std::u16string& value);
    bool WriteBufferSlow(const void* data, size_t size);
    const uint8_t* ReadBufferSlow(size_t length);
    const uint8_t* ReadUnpadBufferSlow(size_t length);
    bool WriteWordVectorSlow(const std::vector<int32_t>& val);
    bool WriteWordVectorSlow(const std::vector<int64_t>& val);
    bool WriteWordVectorSlow(const std::vector<uint32_t>& val);
    bool WriteWordVectorSlow(const std::vector<uint64_t>& val);
    bool WriteWordVectorSlow(const std::vector<float>& val);
    bool WriteWordVectorSlow(const std::vector<double>& val);
    bool ReadWordVectorSlow(std::vector<int32_t>* val);
    bool ReadWordVectorSlow(std::vector<int64_t>* val);
    bool ReadWordVectorSlow(std::vector<uint32_t>* val);
    bool ReadWordVectorSlow(std::vector<uint64_t>* val);
    bool ReadWordVectorSlow(std::vector<float>* val);
    bool ReadWordVectorSlow(std::vector<double>* val);

    // Room for bytes without growing.
    bool HasRoomFor(size_t bytes) const;
    // EnsureWritableCapacity, with the common case of enough room inline.
    bool Reserve(size_t bytes);
    // Moves the write cursor and the size past bytes the caller made room
    // for; returns where those bytes go.
    uint8_t* Advance(size_t bytes);
    // Stores value at destination, any alignment, as a T: unlike a store
    // of bytes it cannot alias the parcel's fields.
    template <typename T>
    static void StoreAs(uint8_t* destination, T value);
    // Copies size bytes and then zeros zero bytes (at most 7, ending on a
    // word boundary); the caller made room.
    void AppendUnchecked(const void* data, size_t size, size_t zeros);
    // A length word, then size bytes of data whose last typeSize bytes are
    // written as a zero terminator, then padding.
    bool WriteWithLength(int32_t length, const void* data, size_t size, size_t typeSize);
    template <typename T>
    bool Write(T value);
    template <typename T>
    bool Read(T& value);
    template <typename T>
    T Read();
    // Reads a word of type Word and keeps it narrowed to T.
    template <typename Word, typename T>
    bool ReadNarrowed(T& value);
    template <bool kRawElements, typename T>
    bool WriteVector(const std::vector<T>& val, bool (Parcel::*write)(T));
    template <typename T1, typename T2>
    bool WriteVector(const std::vector<T1>& val, bool (Parcel::*write)(const T2&));
    template <bool kRawElements, typename T>
    bool ReadVector(std::vector<T>* val, bool (Parcel::*read)(T&));
    bool ReadStringImpl(std::string& value, int32_t* readLength);
    bool ReadString16Impl(std::u16string& value, int32_t* readLength);
    // Both string readers: word n, n units, a zero unit, padding.
    template <typename CharT>
    bool ReadStringUnits(std::basic_string<CharT>& value, int32_t* readLength);
    void ReleaseBuffer();
    void DropHeldObjects();

    // A cursor is unsigned long long rather than size_t (unsigned long
    // here): the in-line writes store 64-bit values as int64_t or uint64_t,
    // which then cannot alias the cursors, and the compiler keeps them in
    // registers from one write to the next.
    using Cursor = unsigned long long;
    static_assert(sizeof(Cursor) == sizeof(size_t), "a cursor holds any size");

    uint8_t* buffer_ = nullptr;
    Cursor readPos_ = 0;
    Cursor writePos_ = 0;
    Cursor dataSize_ = 0;
    Cursor dataCapacity_ = 0;
    size_t maxCapacity_;
    uint64_t* offsetTable_ = nullptr;
    size_t offsetCount_ = 0;
    size_t offsetCapacity_ = 0;
    Allocator* bufferAllocator_ = nullptr;
    std::vector<sptr<Parcelable>> heldObjects_;
    bool writeAllowed_ = true;
    // The allocator was given by the caller rather than made by the parcel.
    bool allocatorFromCaller_ = false;
    // buffer_ is a region adopted by ParseFrom.
    bool bufferAdopted_ = false;
};

// ---- In-line scalar forms ----------------------------------------------
// A value that fits the current capacity is one check, one store or load
// and a cursor move, in the caller; anything else takes the exported
// out-of-line path (EnsureWritableCapacity). The library keeps an exported
// copy of each function for callers built without this header.

inline bool Parcel::HasRoomFor(size_t bytes) const
{
    return __builtin_expect(writeAllowed_ && dataCapacity_ - writePos_ >= bytes, 1);
}

inline bool Parcel::Reserve(size_t bytes)
{
    return HasRoomFor(bytes) || EnsureWritableCapacity(bytes);
}

// The cursor moves before the bytes are stored: stores through the byte
// pointer could alias the fields and force them to be read again.
inline uint8_t* Parcel::Advance(size_t bytes)
{
    uint8_t* destination = buffer_ + writePos_;
    const size_t newSize = dataSize_ + bytes;
    writePos_ += bytes;
    dataSize_ = newSize > dataCapacity_ ? dataCapacity_ : newSize;
    return destination;
}

template <typename T>
inline void Parcel::StoreAs(uint8_t* destination, T value)
{
    typedef T Unaligned __attribute__((aligned(1)));
    *reinterpret_cast<Unaligned*>(destination) = value;
}

// Every field is read before the check, and the growth path is apart from
// the store: a run of in-line writes then keeps the cursors in registers,
// with no store and reload of one between two writes.
template <typename T>
inline bool Parcel::Write(T value)
{
    uint8_t* const buffer = buffer_;
    const Cursor position = writePos_;
    const Cursor size = dataSize_ + sizeof(T);
    const Cursor capacity = dataCapacity_;
    if (__builtin_expect(writeAllowed_ && capacity - position >= sizeof(T), 1)) {
        writePos_ = position + sizeof(T);
        dataSize_ = size > capacity ? capacity : size;
        StoreAs(buffer + position, value);
        return true;
    }
    if (!EnsureWritableCapacity(sizeof(T))) {
        return false;
    }
    StoreAs(Advance(sizeof(T)), value);
    return true;
}

template <typename T>
inline bool Parcel::Read(T& value)
{
    const uint8_t* const buffer = buffer_;
    const Cursor position = readPos_;
    const Cursor size = dataSize_;
    if ((size > position ? size - position : 0) < sizeof(T)) {
        return false;
    }
    readPos_ = position + sizeof(T);
    // Loaded as bytes, which keeps it after every store to the data, and
    // stored as a T, which cannot alias the cursors.
    T loaded;
    memcpy(&loaded, buffer + position, sizeof(T));
    value = loaded;
    return true;
}

template <typename T>
inline T Parcel::Read()
{
    T value{};
    Read(value);
    return value;
}

template <typename Word, typename T>
inline bool Parcel::ReadNarrowed(T& value)
{
    Word word = 0;
    if (!Read(word)) {
        return false;
    }
    value = static_cast<T>(word);
    return true;
}

inline bool Parcel::WriteBool(bool value) { return Write<int32_t>(value ? 1 : 0); }
inline bool Parcel::WriteInt8(int8_t value) { return Write<int32_t>(value); }
inline bool Parcel::WriteInt16(int16_t value) { return Write<int32_t>(value); }
inline bool Parcel::WriteInt32(int32_t value) { return Write<int32_t>(value); }
inline bool Parcel::WriteInt64(int64_t value) { return Write<int64_t>(value); }
inline bool Parcel::WriteUint8(uint8_t value) { return Write<uint32_t>(value); }
inline bool Parcel::WriteUint16(uint16_t value) { return Write<uint32_t>(value); }
inline bool Parcel::WriteUint32(uint32_t value) { return Write<uint32_t>(value); }
inline bool Parcel::WriteUint64(uint64_t value) { return Write<uint64_t>(value); }
inline bool Parcel::WriteFloat(float value) { return Write<float>(value); }
inline bool Parcel::WriteDouble(double value) { return Write<double>(value); }
inline bool Parcel::WritePointer(uintptr_t value) { return Write<uint64_t>(value); }

inline bool Parcel::ReadBool() { return Read<int32_t>() != 0; }
inline int8_t Parcel::ReadInt8() { return static_cast<int8_t>(Read<int32_t>()); }
inline int16_t Parcel::ReadInt16() { return static_cast<int16_t>(Read<int32_t>()); }
inline int32_t Parcel::ReadInt32() { return Read<int32_t>(); }
inline int64_t Parcel::ReadInt64() { return Read<int64_t>(); }
inline uint8_t Parcel::ReadUint8() { return static_cast<uint8_t>(Read<uint32_t>()); }
inline uint16_t Parcel::ReadUint16() { return static_cast<uint16_t>(Read<uint32_t>()); }
inline uint32_t Parcel::ReadUint32() { return Read<uint32_t>(); }
inline uint64_t Parcel::ReadUint64() { return Read<uint64_t>(); }
inline float Parcel::ReadFloat() { return Read<float>(); }
inline double Parcel::ReadDouble() { return Read<double>(); }
inline uintptr_t Parcel::ReadPointer() { return static_cast<uintptr_t>(Read<uint64_t>()); }

// A bool is true for any non-zero word; the narrow integers keep the low
// bits of theirs.
inline bool Parcel::ReadBool(bool& value) { return ReadNarrowed<int32_t>(value); }
inline bool Parcel::ReadInt8(int8_t& value) { return ReadNarrowed<int32_t>(value); }
inline bool Parcel::ReadInt16(int16_t& value) { return ReadNarrowed<int32_t>(value); }
inline bool Parcel::ReadInt32(int32_t& value) { return Read(value); }
inline bool Parcel::ReadInt64(int64_t& value) { return Read(value); }
inline bool Parcel::ReadUint8(uint8_t& value) { return ReadNarrowed<uint32_t>(value); }
inline bool Parcel::ReadUint16(uint16_t& value) { return ReadNarrowed<uint32_t>(value); }
inline bool Parcel::ReadUint32(uint32_t& value) { return Read(value); }
inline bool Parcel::ReadUint64(uint64_t& value) { return Read(value); }
inline bool Parcel::ReadFloat(float& value) { return Read(value); }
inline bool Parcel::ReadDouble(double& value) { return Read(value); }

// ---- In-line string, vector and block forms -----------------------------

// A block with zeros ends on a word boundary at least a word from its start
// (two words with more than 4 zeros), so the last word or two are cleared
// with fixed-size stores before the data is copied over the front.
inline void Parcel::StoreBlock(uint8_t* destination, const void* data, size_t size, size_t zeros)
{
    const size_t total = size + zeros;
    if (zeros > sizeof(uint32_t)) {
        StoreAs<uint64_t>(destination + total - sizeof(uint64_t), 0);
    } else if (zeros > 0) {
        StoreAs<uint32_t>(destination + total - sizeof(uint32_t), 0);
    }
    if (size > 0) {
        memcpy(destination, data, size);
    }
}

// Word n, n units, a zero unit and padding, when it all fits. Lengths of a
// million units or more take the slow path, which checks the length limit.
template <typename CharT>
inline bool Parcel::TryWriteString(const CharT* data, size_t length)
{
    constexpr size_t kFastLength = 1u << 20;
    if (length >= kFastLength) {
        return false;
    }
    const size_t bytes = length * sizeof(CharT);
    const size_t padded = PaddedSize(bytes + sizeof(CharT));
    if (!HasRoomFor(sizeof(int32_t) + padded)) {
        return false;
    }
    uint8_t* destination = Advance(sizeof(int32_t) + padded);
    StoreAs(destination, static_cast<int32_t>(length));
    StoreBlock(destination + sizeof(int32_t), data, bytes, padded - bytes);
    return true;
}

// A well-formed string whose padding is readable; anything else (a bad
// length, a missing terminator, short data) is left to the slow path.
template <typename CharT>
inline bool Parcel::TryReadString(std::basic_string<CharT>& value)
{
    const size_t readable = dataSize_ > readPos_ ? dataSize_ - readPos_ : 0;
    if (readable < sizeof(int32_t) + sizeof(uint32_t)) {
        return false;
    }
    const uint8_t* source = buffer_ + readPos_;
    int32_t length = 0;
    memcpy(&length, source, sizeof(length));
    // Negative lengths are huge as unsigned; a length must leave room for
    // the terminator.
    if (static_cast<uint32_t>(length) >= static_cast<uint32_t>(INT32_MAX) ||
        static_cast<size_t>(length) >= (readable - sizeof(int32_t)) / sizeof(CharT)) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(length) * sizeof(CharT);
    const size_t padded = PaddedSize(bytes + sizeof(CharT));
    if (readable - sizeof(int32_t) < padded) {
        return false;
    }
    CharT terminator;
    memcpy(&terminator, source + sizeof(int32_t) + bytes, sizeof(terminator));
    if (terminator != 0) {
        return false;
    }
    value.resize(static_cast<size_t>(length));
    if (length > 0) {
        memcpy(&value[0], source + sizeof(int32_t), bytes);
    }
    readPos_ += sizeof(int32_t) + padded;
    return true;
}

// Elements of a multiple of 4 bytes stored as they are in memory: no pad.
template <typename T>
inline bool Parcel::TryWriteWordVector(const std::vector<T>& val)
{
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "word-sized elements only");
    const size_t count = val.size();
    if (count > INT32_MAX / sizeof(T)) {
        return false;
    }
    const size_t bytes = count * sizeof(T);
    if (!HasRoomFor(sizeof(int32_t) + bytes)) {
        return false;
    }
    uint8_t* destination = Advance(sizeof(int32_t) + bytes);
    StoreAs(destination, static_cast<int32_t>(count));
    if (bytes > 0) {
        memcpy(destination + sizeof(int32_t), val.data(), bytes);
    }
    return true;
}

template <typename T>
inline bool Parcel::TryReadWordVector(std::vector<T>* val)
{
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "word-sized elements only");
    const size_t readable = dataSize_ > readPos_ ? dataSize_ - readPos_ : 0;
    if (val == nullptr || readable < sizeof(int32_t)) {
        return false;
    }
    const uint8_t* source = buffer_ + readPos_;
    int32_t count = 0;
    memcpy(&count, source, sizeof(count));
    if (count < 0 || static_cast<size_t>(count) > (readable - sizeof(int32_t)) / sizeof(T)) {
        return false;
    }
    const size_t bytes = static_cast<size_t>(count) * sizeof(T);
    val->resize(static_cast<size_t>(count));
    if (bytes > 0) {
        memcpy(val->data(), source + sizeof(int32_t), bytes);
    }
    readPos_ += sizeof(int32_t) + bytes;
    return true;
}

inline bool Parcel::TryWriteBuffer(const void* data, size_t size)
{
    const size_t padded = PaddedSize(size);
    if (data == nullptr || size == 0 || padded < size || !HasRoomFor(padded)) {
        return false;
    }
    StoreBlock(Advance(padded), data, size, padded - size);
    return true;
}

inline const uint8_t* Parcel::TryReadUnpadBuffer(size_t length)
{
    const size_t readable = dataSize_ > readPos_ ? dataSize_ - readPos_ : 0;
    if (buffer_ == nullptr || length > readable || readable - length < PadOf(length)) {
        return nullptr;
    }
    const uint8_t* data = buffer_ + readPos_;
    readPos_ += length + PadOf(length);
    return data;
}

inline bool Parcel::WriteString(const std::string& value)
{
    return TryWriteString(value.data(), value.size()) || WriteStringSlow(value);
}

inline bool Parcel::WriteString16(const std::u16string& value)
{
    return TryWriteString(value.data(), value.size()) || WriteString16Slow(value);
}

inline bool Parcel::ReadString(std::string& value) { return TryReadString(value) || ReadStringSlow(value); }
inline bool Parcel::ReadString16(std::u16string& value) { return TryReadString(value) || ReadString16Slow(value); }

inline bool Parcel::WriteBuffer(const void* data, size_t size)
{
    return TryWriteBuffer(data, size) || WriteBufferSlow(data, size);
}

inline const uint8_t* Parcel::ReadBuffer(size_t length)
{
    const size_t readable = dataSize_ > readPos_ ? dataSize_ - readPos_ : 0;
    if (buffer_ == nullptr || length > readable) {
        return ReadBufferSlow(length);
    }
    const uint8_t* data = buffer_ + readPos_;
    readPos_ += length;
    return data;
}

inline const uint8_t* Parcel::ReadUnpadBuffer(size_t length)
{
    const uint8_t* data = TryReadUnpadBuffer(length);
    return data != nullptr ? data : ReadUnpadBufferSlow(length);
}

inline bool Parcel::WriteInt32Vector(const std::vector<int32_t>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}
inline bool Parcel::WriteInt64Vector(const std::vector<int64_t>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}
inline bool Parcel::WriteUInt32Vector(const std::vector<uint32_t>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}
inline bool Parcel::WriteUInt64Vector(const std::vector<uint64_t>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}
inline bool Parcel::WriteFloatVector(const std::vector<float>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}
inline bool Parcel::WriteDoubleVector(const std::vector<double>& val)
{
    return TryWriteWordVector(val) || WriteWordVectorSlow(val);
}

inline bool Parcel::ReadInt32Vector(std::vector<int32_t>* val) { return TryReadWordVector(val) || ReadWordVectorSlow(val); }
inline bool Parcel::ReadInt64Vector(std::vector<int64_t>* val) { return TryReadWordVector(val) || ReadWordVectorSlow(val); }
inline bool Parcel::ReadUInt32Vector(std::vector<uint32_t>* val)
{
    return TryReadWordVector(val) || ReadWordVectorSlow(val);
}
inline bool Parcel::ReadUInt64Vector(std::vector<uint64_t>* val)
{
    return TryReadWordVector(val) || ReadWordVectorSlow(val);
}
inline bool Parcel::ReadFloatVector(std::vector<float>* val) { return TryReadWordVector(val) || ReadWordVectorSlow(val); }
inline bool Parcel::ReadDoubleVector(std::vector<double>* val) { return TryReadWordVector(val) || ReadWordVectorSlow(val); }

template <typename T>
T* Parcel::ReadParcelable()
{
    if (ReadInt32() == 0) {
        return nullptr;
    }
    return T::Unmarshalling(*this);
}

template <typename T>
sptr<T> Parcel::ReadStrongParcelable()
{
    return sptr<T>(ReadParcelable<T>());
}

}  // namespace MIVO

#endif  // MIVO_BASE_PARCEL_H

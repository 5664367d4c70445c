// A set of records keyed by their block address, open addressing with
// linear probing: an insert or erase touches no allocator unless the table
// grows, which keeps the accounting hooks cheap while accounting is on.
#ifndef MIVO_MEDIA_GLIB_MEM_ADDRESS_TABLE_H
#define MIVO_MEDIA_GLIB_MEM_ADDRESS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace MIVO {
namespace Media {

// Record has a `void* mem` member, the key; null marks a free slot, so a
// null address is never stored.
template <typename Record>
class AddressTable {
public:
    AddressTable() : slots_(MIN_CAPACITY) {}

    size_t size() const { return size_; }

    const Record* Find(const void* mem) const
    {
        for (size_t i = Home(mem);; i = (i + 1) & Mask()) {
            if (slots_[i].mem == mem) {
                return &slots_[i];
            }
            if (slots_[i].mem == nullptr) {
                return nullptr;
            }
        }
    }

    // Adds the record unless its address already has one (false then, and
    // the table keeps the old record): one probe run either way.
    // REQUIRES: record.mem is not null.
    bool Insert(const Record& record)
    {
        if ((size_ + 1) * 2 > slots_.size()) {
            Grow();
        }
        size_t i = Home(record.mem);
        for (; slots_[i].mem != nullptr; i = (i + 1) & Mask()) {
            if (slots_[i].mem == record.mem) {
                return false;
            }
        }
        slots_[i] = record;
        ++size_;
        return true;
    }

    // False when the address has no record.
    bool Erase(const void* mem, Record* removed = nullptr)
    {
        size_t hole = Home(mem);
        while (slots_[hole].mem != mem) {
            if (slots_[hole].mem == nullptr) {
                return false;
            }
            hole = (hole + 1) & Mask();
        }
        if (removed != nullptr) {
            *removed = slots_[hole];
        }
        // Shift later members of the probe run back so that no lookup
        // stops early at the new hole.
        for (size_t next = (hole + 1) & Mask(); slots_[next].mem != nullptr; next = (next + 1) & Mask()) {
            size_t home = Home(slots_[next].mem);
            bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (!stays) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Record{};
        --size_;
        return true;
    }

    template <typename Visit>
    void ForEach(Visit visit) const
    {
        for (const Record& slot : slots_) {
            if (slot.mem != nullptr) {
                visit(slot);
            }
        }
    }

private:
    static constexpr size_t MIN_CAPACITY = 1024;

    size_t Mask() const { return slots_.size() - 1; }

    size_t Home(const void* mem) const
    {
        uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(mem)) >> 4;
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & Mask();
    }

    void Place(const Record& record)
    {
        size_t i = Home(record.mem);
        while (slots_[i].mem != nullptr) {
            i = (i + 1) & Mask();
        }
        slots_[i] = record;
    }

    void Grow()
    {
        std::vector<Record> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Record& record : old) {
            if (record.mem != nullptr) {
                Place(record);
            }
        }
    }

    std::vector<Record> slots_;
    size_t size_ = 0;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_GLIB_MEM_ADDRESS_TABLE_H

#include "address_table.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {
struct Entry {
    void* mem = nullptr;
    uint64_t value = 0;
};
}  // namespace

// Random inserts (some of addresses already in) and erases, many of them
// in one probe run (addresses 16 bytes apart share low bits), checked
// against a reference map.
TEST(AddressTableTest, MatchesAReferenceMapThroughGrowthAndShifts)
{
    MIVO::Media::AddressTable<Entry> table;
    std::unordered_map<void*, uint64_t> reference;
    std::mt19937_64 random(7);
    for (int step = 0; step < 200000; ++step) {
        void* mem = reinterpret_cast<void*>(0x1000 + (random() % 5000) * 16);
        auto it = reference.find(mem);
        if (random() % 3 != 0) {
            // An address with a record keeps it.
            ASSERT_EQ(table.Insert(Entry{mem, static_cast<uint64_t>(step)}), it == reference.end()) << step;
            reference.emplace(mem, static_cast<uint64_t>(step));
        } else {
            Entry removed;
            ASSERT_EQ(table.Erase(mem, &removed), it != reference.end()) << step;
            if (it != reference.end()) {
                ASSERT_EQ(removed.value, it->second);
                reference.erase(it);
            }
        }
        if (step % 997 == 0) {
            ASSERT_EQ(table.size(), reference.size());
            for (const auto& [key, value] : reference) {
                const Entry* found = table.Find(key);
                ASSERT_NE(found, nullptr) << step;
                ASSERT_EQ(found->value, value);
            }
            size_t visited = 0;
            table.ForEach([&](const Entry&) { ++visited; });
            ASSERT_EQ(visited, reference.size());
        }
    }
}

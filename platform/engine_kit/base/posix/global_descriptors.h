// The process-wide table of descriptors a child was handed, by key, so that
// code started later finds its channels without knowing their numbers.
#ifndef ENGINE_KIT_BASE_POSIX_GLOBAL_DESCRIPTORS_H
#define ENGINE_KIT_BASE_POSIX_GLOBAL_DESCRIPTORS_H

#include <cstdint>
#include <map>
#include <mutex>

namespace base {

class GlobalDescriptors {
public:
    using Key = uint32_t;
    static GlobalDescriptors* GetInstance();
    // Replaces the descriptor under the key (the table does not own it).
    void Set(Key key, int fd);
    // -1 when the key has no descriptor.
    int MaybeGet(Key key) const;
    void Reset();

private:
    mutable std::mutex lock_;
    std::map<Key, int> descriptors_;
};

}  // namespace base

#endif

#include "base/posix/global_descriptors.h"

namespace base {

GlobalDescriptors* GlobalDescriptors::GetInstance()
{
    static GlobalDescriptors* instance = new GlobalDescriptors;
    return instance;
}

void GlobalDescriptors::Set(Key key, int fd)
{
    std::lock_guard<std::mutex> lock(lock_);
    descriptors_[key] = fd;
}

int GlobalDescriptors::MaybeGet(Key key) const
{
    std::lock_guard<std::mutex> lock(lock_);
    auto found = descriptors_.find(key);
    return found == descriptors_.end() ? -1 : found->second;
}

void GlobalDescriptors::Reset()
{
    std::lock_guard<std::mutex> lock(lock_);
    descriptors_.clear();
}

}  // namespace base

#include "devtools/framing.h"

#include <cstring>

namespace devtools {

bool MessageSplitter::Feed(const char* data, size_t size, std::vector<std::string>* out)
{
    if (failed_) {
        return false;
    }
    const char* end = data + size;
    while (data < end) {
        const char* nul = static_cast<const char*>(std::memchr(data, '\0', static_cast<size_t>(end - data)));
        size_t take = static_cast<size_t>((nul ? nul : end) - data);
        if (partial_.size() + take > max_message_) {
            failed_ = true;
            partial_.clear();
            partial_.shrink_to_fit();
            return false;
        }
        if (nul && partial_.empty()) {
            out->emplace_back(data, take);
        } else {
            partial_.append(data, take);
            if (nul) {
                out->push_back(std::move(partial_));
                partial_.clear();
            }
        }
        data += take + (nul ? 1 : 0);
    }
    return true;
}

}  // namespace devtools

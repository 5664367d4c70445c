/*
 * Cuts a byte stream into messages at NUL bytes, carrying an unfinished tail in partial_ from one
 * chunk to the next.
 */
#include "devtools/framing.h"

#include <cstring>

namespace devtools {

bool MessageSplitter::Feed(const char* data, size_t size, std::vector<std::string>* out)
{
    return FeedEach(data, size, [out](const char* m, size_t n) {
        out->emplace_back(m, n);
        return true;
    });
}

// With "a\0b" and then "c\0", the first call hands over "a" and keeps "b", the second hands over
// "bc".
bool MessageSplitter::FeedEach(const char* data, size_t size,
                               const std::function<bool(const char*, size_t)>& on_message)
{
    if (failed_) {
        return false;
    }
    const char* end = data + size;
    while (data < end) {
        const char* nul = static_cast<const char*>(std::memchr(data, '\0', static_cast<size_t>(end - data)));
        size_t take = static_cast<size_t>((nul ? nul : end) - data);
        // Checked before appending, so partial_ never exceeds the limit; a message of exactly
        // max_message_ bytes passes.
        if (partial_.size() + take > max_message_) {
            failed_ = true;
            partial_.clear();
            partial_.shrink_to_fit();
            return false;
        }
        if (nul && partial_.empty()) {
            // A stop by the callback is not a failure, hence true.
            if (!on_message(data, take)) return true;
        } else {
            partial_.append(data, take);
            if (nul) {
                std::string whole;
                // Leaves partial_ empty before the callback runs.
                whole.swap(partial_);
                if (!on_message(whole.data(), whole.size())) return true;
            }
        }
        data += take + (nul ? 1 : 0);
    }
    return true;
}

}  // namespace devtools

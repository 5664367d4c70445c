// Splitting the browser's reply stream into messages. On the pipe every
// message is one JSON text followed by a NUL byte (PROTOCOL.md).
#ifndef ENGINE_KIT_DEVTOOLS_FRAMING_H
#define ENGINE_KIT_DEVTOOLS_FRAMING_H

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace devtools {

// Largest message the kit accepts; a longer one is a protocol failure.
constexpr size_t kMaxMessageBytes = 64u << 20;

class MessageSplitter {
public:
    explicit MessageSplitter(size_t max_message = kMaxMessageBytes) : max_message_(max_message) {}
    MessageSplitter(const MessageSplitter&) = delete;
    MessageSplitter& operator=(const MessageSplitter&) = delete;

    // Appends a chunk and moves every message it completes to out (without
    // its NUL). Returns false, and keeps failing, once a message grows past
    // the limit; out then holds the messages completed before it.
    bool Feed(const char* data, size_t size, std::vector<std::string>* out);

    // The same, handing each message to on_message as it completes; a
    // message that lies whole in this chunk is not copied. on_message may
    // return false to stop (the rest of the chunk is dropped).
    bool FeedEach(const char* data, size_t size, const std::function<bool(const char*, size_t)>& on_message);

    // Bytes of the message not yet ended by a NUL.
    size_t pending() const { return partial_.size(); }

private:
    size_t max_message_;
    std::string partial_;
    bool failed_ = false;
};

}  // namespace devtools

#endif

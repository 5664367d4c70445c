// One protocol message from the browser, checked and classified.
#ifndef ENGINE_KIT_DEVTOOLS_MESSAGE_H
#define ENGINE_KIT_DEVTOOLS_MESSAGE_H

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace devtools {

using Json = nlohmann::json;

// Deepest nesting of arrays and objects the kit accepts.
constexpr int kMaxJsonDepth = 64;

struct Message {
    enum class Kind { kReply, kEvent };
    Kind kind = Kind::kEvent;
    int64_t id = 0;            // replies
    bool is_error = false;     // replies: "error" instead of "result"
    std::string method;        // events
    std::string session_id;    // "" for the browser's own session
    Json body;                 // reply result, error object or event params
};

// Parses one message. Returns false with a reason for anything that is not a
// well-formed reply or event: not JSON, invalid UTF-8, nesting deeper than
// kMaxJsonDepth, a reply with neither result nor error, a missing method.
bool ParseMessage(const std::string& text, Message* out, std::string* error);
bool ParseMessage(const char* text, size_t size, Message* out, std::string* error);

// Nesting depth of a JSON text, counted without parsing it (brackets inside
// strings do not count). Stops early once the depth passes limit.
int JsonDepth(const std::string& text, int limit);
int JsonDepth(const char* text, size_t size, int limit);

}  // namespace devtools

#endif

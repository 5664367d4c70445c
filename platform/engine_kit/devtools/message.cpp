#include "devtools/message.h"

#include <cstdint>
#include <cstring>

namespace devtools {

int JsonDepth(const std::string& text, int limit) { return JsonDepth(text.data(), text.size(), limit); }

namespace {

// True when any byte of the eight is '"' or '\\' (the classic zero-byte test
// on the word xor-ed with each).
bool HasQuoteOrBackslash(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t quote = word ^ (kOnes * '"');
    uint64_t slash = word ^ (kOnes * '\\');
    return ((((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) & kHigh) != 0;
}

// Past the string whose opening quote p follows; nullptr when it never ends.
// Most of a browser message is string bodies (base64 frames, URLs), so they
// are skipped eight bytes at a time.
const char* SkipString(const char* p, const char* end)
{
    for (;;) {
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, sizeof(word));
            if (HasQuoteOrBackslash(word)) break;
            p += 8;
        }
        while (p < end && *p != '"' && *p != '\\') ++p;
        if (p == end) return nullptr;
        if (*p == '"') return p + 1;
        if (end - p < 2) return nullptr;
        p += 2;  // the backslash and the byte it escapes
    }
}

}  // namespace

int JsonDepth(const char* text, size_t size, int limit)
{
    int depth = 0;
    int deepest = 0;
    const char* end = text + size;
    for (const char* p = text; p < end;) {
        switch (*p++) {
            case '"':
                p = SkipString(p, end);
                if (p == nullptr) return deepest;
                break;
            case '[':
            case '{':
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) {
                        return deepest;
                    }
                }
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
    return deepest;
}

bool ParseMessage(const std::string& text, Message* out, std::string* error)
{
    return ParseMessage(text.data(), text.size(), out, error);
}

bool ParseMessage(const char* text, size_t size, Message* out, std::string* error)
{
    // The depth is checked before parsing so that a hostile message cannot
    // make the parser or the value's destructor recurse without bound.
    if (JsonDepth(text, size, kMaxJsonDepth) > kMaxJsonDepth) {
        *error = "nesting deeper than " + std::to_string(kMaxJsonDepth);
        return false;
    }
    Json json = Json::parse(text, text + size, nullptr, false);
    if (json.is_discarded()) {
        *error = "not valid JSON (or not UTF-8)";
        return false;
    }
    if (!json.is_object()) {
        *error = "message is not an object";
        return false;
    }
    auto session = json.find("sessionId");
    if (session != json.end()) {
        if (!session->is_string()) {
            *error = "sessionId is not a string";
            return false;
        }
        out->session_id = session->get<std::string>();
    } else {
        out->session_id.clear();
    }
    auto id = json.find("id");
    if (id != json.end()) {
        if (!id->is_number_integer()) {
            *error = "id is not an integer";
            return false;
        }
        out->kind = Message::Kind::kReply;
        out->id = id->get<int64_t>();
        out->method.clear();
        auto result = json.find("result");
        auto err = json.find("error");
        if (result != json.end() && result->is_object()) {
            out->is_error = false;
            out->body = std::move(*result);
        } else if (err != json.end() && err->is_object()) {
            out->is_error = true;
            out->body = std::move(*err);
        } else {
            *error = "reply without result or error object";
            return false;
        }
        return true;
    }
    auto method = json.find("method");
    if (method == json.end() || !method->is_string()) {
        *error = "message has neither id nor method";
        return false;
    }
    out->kind = Message::Kind::kEvent;
    out->id = 0;
    out->is_error = false;
    out->method = method->get<std::string>();
    auto params = json.find("params");
    if (params == json.end()) {
        out->body = Json::object();
    } else if (params->is_object()) {
        out->body = std::move(*params);
    } else {
        *error = "event params is not an object";
        return false;
    }
    return true;
}

}  // namespace devtools

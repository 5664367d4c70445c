#include "devtools/message.h"

namespace devtools {

int JsonDepth(const std::string& text, int limit) { return JsonDepth(text.data(), text.size(), limit); }

int JsonDepth(const char* text, size_t size, int limit)
{
    int depth = 0;
    int deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char* p = text; p < text + size; ++p) {
        char c = *p;
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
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

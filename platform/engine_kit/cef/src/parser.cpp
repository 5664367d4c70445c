#include "include/cef_parser.h"

#include <cstdint>
#include <string>

CefString CefBase64Encode(const void* data, size_t data_size)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* in = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve((data_size + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < data_size; i += 3) {
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < data_size) {
        uint32_t v = uint32_t{in[i]} << 16;
        if (i + 1 < data_size) v |= uint32_t{in[i + 1]} << 8;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < data_size ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

CefString CefURIEncode(const CefString& text, bool use_plus)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string in = text.ToString();
    std::string out;
    out.reserve(in.size());
    for (unsigned char c : in) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string("-_.!~*'()").find(static_cast<char>(c)) != std::string::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else if (c == ' ' && use_plus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

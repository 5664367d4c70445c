// The engine's error page for any URL and error text: the text appears only
// as text (no markup of its own), and the data URL carries exactly the page.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_load_reports.h"

namespace {

// Splits the input at its first newline into URL and error text, builds the page for code -105 and
// strips the fixed head and tail to compare the middle with the escaped inputs. Decode then
// reverses the data URL separately from the encoder, and the result must equal the page byte for
// byte.
std::string Decode(const std::string& url)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '%') {
            if (i + 2 >= url.size()) std::abort();
            // "%2B" becomes "+"; the loop's own increment passes the second digit.
            base64.push_back(static_cast<char>(std::stoi(url.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            base64.push_back(url[i]);
        }
    }
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : base64) {
        if (c == '=') break;
        size_t v = kAlphabet.find(c);
        if (v == std::string::npos) std::abort();
        // Six bits enter per character and a byte leaves once eight wait: "PG" is 15 and 6, giving
        // 966, and 966 >> 4 is 60, "<".
        bits = (bits << 6) | static_cast<uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\n');
    std::string url = input.substr(0, split);
    std::string text = split == std::string::npos ? "" : input.substr(split + 1);
    std::string html = MIVO::Pexa::ErrorPageHtml(url, text, -105);
    const std::string head = "<html><body bgcolor=\"white\"><h2>Failed to load URL ";
    const std::string tail = " (-105).</h2></body></html>";
    // The size test keeps head and tail from overlapping and the length computed below from
    // wrapping.
    if (html.compare(0, head.size(), head) != 0 || html.size() < head.size() + tail.size() ||
        html.compare(html.size() - tail.size(), tail.size(), tail) != 0) {
        std::abort();
    }
    std::string middle = html.substr(head.size(), html.size() - head.size() - tail.size());
    if (middle.find_first_of("<>\"'") != std::string::npos) std::abort();
    if (middle != MIVO::Pexa::EscapeHtml(url) + " with error " + MIVO::Pexa::EscapeHtml(text)) std::abort();
    std::string data_url = MIVO::Pexa::ErrorPageDataUrl(html);
    const std::string prefix = "data:text/html;base64,";
    if (data_url.compare(0, prefix.size(), prefix) != 0) std::abort();
    // The search starts after the prefix, which itself contains a slash.
    if (data_url.find_first_of("+/= ", prefix.size()) != std::string::npos) std::abort();
    if (Decode(data_url.substr(prefix.size())) != html) std::abort();
    return 0;
}

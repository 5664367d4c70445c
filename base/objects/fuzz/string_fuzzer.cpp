// String helpers on any input: they end, and StrToInt agrees with a strict
// reference parse. The input is up to three fields separated by 0xFF.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "string_ex.h"

namespace {

// Splits the input into a text and two further fields, passes them to the string helpers and
// aborts when a result breaks a property. StrToInt is compared with ReferenceParse, which accepts
// an optional minus and decimal digits and writes value only on success. The other helpers are
// judged by what their output must satisfy, such as pieces that join back to the text or results
// that occur in it.
bool ReferenceParse(const std::string& text, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (!text.empty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    // Covers both the empty text and a lone "-".
    if (i == text.size()) {
        return false;
    }
    int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        magnitude = magnitude * 10 + (text[i] - '0');
        // Testing after each digit keeps magnitude far below the int64_t limit, however long the
        // text. The extra 1 lets 2147483648 through for "-2147483648"; without the minus the range
        // test after the loop rejects it.
        if (magnitude > static_cast<int64_t>(INT_MAX) + 1) {
            return false;
        }
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT_MAX || result < INT_MIN) {
        return false;
    }
    value = static_cast<int>(result);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> fields(3);
    size_t field = 0;
    for (size_t i = 0; i < size; ++i) {
        // After two separators a further 0xFF is ordinary data in the third field. Fields that are
        // never reached stay empty.
        if (data[i] == 0xFF && field < 2) {
            ++field;
        } else {
            fields[field] += static_cast<char>(data[i]);
        }
    }
    const std::string& text = fields[0];
    const std::string& left = fields[1];
    const std::string& right = fields[2];

    // Equal starting values make the comparison cover failure too: StrToInt must then leave its
    // output at 12345.
    int ours = 12345;
    int reference = 12345;
    const bool parsed = MIVO::StrToInt(text, ours);
    if (parsed != ReferenceParse(text, reference) || ours != reference) {
        abort();
    }

    // Joining the untrimmed pieces, empty ones kept, gives the text back.
    std::vector<std::string> pieces;
    MIVO::SplitStr(text, left, pieces, true, false);
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // For "a,,b" and "," the pieces "a", "" and "b" join back to "a,,b".
        joined += (i == 0 ? "" : left) + pieces[i];
    }
    if (!left.empty() && joined != text) {
        abort();
    }
    MIVO::SplitStr(text, left, pieces, false, true);
    for (const auto& piece : pieces) {
        // Trimming leaves blanks only where a piece is two or more of them.
        const bool allBlanks = piece.find_first_not_of(' ') == std::string::npos;
        // " a" and a single blank abort, while a piece of two blanks passes.
        if (piece.empty() || ((piece.front() == ' ' || piece.back() == ' ') && !(allBlanks && piece.size() > 1))) {
            abort();
        }
    }

    // Cutting the replacement to 8 bytes limits how far the output can grow.
    const std::string replaced = MIVO::ReplaceStr(text, left, right.substr(0, 8));
    if (left.empty() && replaced != text) {
        abort();
    }
    const std::string trimmed = MIVO::TrimStr(text, left.empty() ? ' ' : left[0]);
    if (trimmed.size() > text.size() || text.find(trimmed) == std::string::npos) {
        abort();
    }
    std::vector<std::string> subs;
    MIVO::GetSubStrBetween(text, left, right, subs);
    for (const auto& sub : subs) {
        if (text.find(sub) == std::string::npos) {
            abort();
        }
    }
    std::string first;
    const auto position = MIVO::GetFirstSubStrBetween(text, left, right, first);
    // The size test precedes compare, which throws when the position is past the end. A reported
    // position must be where right begins.
    if (position != std::string::npos && (position > text.size() || text.compare(position, right.size(), right) != 0)) {
        abort();
    }
    return 0;
}

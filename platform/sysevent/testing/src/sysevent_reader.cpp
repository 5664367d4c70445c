/*
 * Reads the event file back for tests. Parser walks over one line with a moving position;
 * ParseSysEventLine uses it to take the six header keys in their fixed order and keeps the
 * remaining pairs as raw JSON text. The accessors of SysEventRecord interpret that text only when
 * a test asks for a value. SysEventCapture owns the temporary file and the environment variable
 * for its lifetime, and each Read parses the whole file again from the start.
 */
#include "vusysevent/testing/sysevent_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace MIVO {
namespace testing {
namespace {

// A cursor over one text, which it refers to and doesn't copy, so the text must outlive the
// parser. The methods move pos_ forward and don't move it back on failure, so after a failed
// String or Value the parse has to be given up.
class Parser {
public:
    explicit Parser(const std::string& text) : text_(text) {}

    // Newlines are left alone, because they may only stand at the end of the line, where AtEnd
    // handles them.
    void SkipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) {
            ++pos_;
        }
    }
    bool Eat(char c)
    {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Takes at most one '\n', so a line parses both as BuildEventLine makes it and as std::getline
    // returns it.
    bool AtEnd()
    {
        SkipSpace();
        if (pos_ < text_.size() && text_[pos_] == '\n') {
            ++pos_;
        }
        return pos_ == text_.size();
    }

    // Reads a quoted string and puts its unescaped form in *out. On failure *out may hold the part
    // read so far.
    bool String(std::string* out)
    {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != '"') {
            return false;
        }
        ++pos_;
        out->clear();
        while (pos_ < text_.size()) {
            char c = text_[pos_++];
            if (c == '"') {
                return true;
            }
            // JSON wants control characters escaped, so a raw one means the line is broken.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (pos_ >= text_.size()) {
                return false;
            }
            char e = text_[pos_++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'u': {
                    if (pos_ + 4 > text_.size()) {
                        return false;
                    }
                    unsigned value = 0;
                    for (int i = 0; i < 4; ++i) {
                        char h = text_[pos_++];
                        // Each digit moves the earlier ones up four bits: for 001f the value goes
                        // 0, 0, 1, 0x1f.
                        value <<= 4;
                        if (h >= '0' && h <= '9') {
                            value |= static_cast<unsigned>(h - '0');
                        } else if (h >= 'a' && h <= 'f') {
                            value |= static_cast<unsigned>(h - 'a' + 10);
                        } else if (h >= 'A' && h <= 'F') {
                            value |= static_cast<unsigned>(h - 'A' + 10);
                        } else {
                            return false;
                        }
                    }
                    // The writer escapes only control characters this way.
                    if (value > 0x7F) {
                        return false;
                    }
                    *out += static_cast<char>(value);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // Any value; its JSON text goes to *json.
    bool Value(std::string* json, int depth = 0)
    {
        SkipSpace();
        // Taken after the leading spaces, so the text returned starts at the value itself. Spaces
        // inside an array stay in it.
        size_t start = pos_;
        // The depth limit bounds the recursion for nested arrays; the outermost value has depth 0.
        if (pos_ >= text_.size() || depth > 32) {
            return false;
        }
        char c = text_[pos_];
        if (c == '"') {
            // Only the string's extent matters here: the caller gets the text with its quotes and
            // escapes.
            std::string ignored;
            if (!String(&ignored)) {
                return false;
            }
        } else if (c == '[') {
            ++pos_;
            // The empty array is handled first because the loop demands an element. For the same
            // reason "[1,]" is refused: Value finds ']' where an element should be.
            if (!Eat(']')) {
                do {
                    std::string element;
                    if (!Value(&element, depth + 1)) {
                        return false;
                    }
                } while (Eat(','));
                if (!Eat(']')) {
                    return false;
                }
            }
        } else if (text_.compare(pos_, 4, "true") == 0 || text_.compare(pos_, 4, "null") == 0) {
            pos_ += 4;
        } else if (text_.compare(pos_, 5, "false") == 0) {
            pos_ += 5;
        } else {
            size_t end = pos_;
            // The set of characters keeps words such as nan and inf away from strtod, which would
            // accept them. An object also ends up here and is refused, since '{' is not in the
            // set.
            while (end < text_.size() && std::string("+-.eE0123456789").find(text_[end]) != std::string::npos) {
                ++end;
            }
            if (end == pos_) {
                return false;
            }
            std::string number = text_.substr(pos_, end - pos_);
            char* stop = nullptr;
            strtod(number.c_str(), &stop);
            // strtod must use up the whole run: for "1-2" it stops at the '-', and the value is
            // refused.
            if (*stop != '\0') {
                return false;
            }
            pos_ = end;
        }
        *json = text_.substr(start, pos_ - start);
        return true;
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
};

// Accepts the text only if strtoll reads all of it: "201" gives 201, while "0.5" stops at the
// point and a quoted "1" at its first quote.
bool ParseInt(const std::string& json, int64_t* value)
{
    // strtoll would turn an empty text into 0 with nothing left over, and an absent key would look
    // like a real 0.
    if (json.empty()) {
        return false;
    }
    char* end = nullptr;
    // strtoll sets errno when the number is out of range but doesn't clear it on success.
    errno = 0;
    long long parsed = strtoll(json.c_str(), &end, 10);
    if (*end != '\0' || errno != 0) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

std::string SysEventRecord::Json(const std::string& key) const
{
    for (const auto& [name, json] : params) {
        if (name == key) {
            return json;
        }
    }
    return "";
}

std::string SysEventRecord::String(const std::string& key) const
{
    std::string json = Json(key);
    std::string value;
    Parser parser(json);
    // AtEnd makes sure that nothing follows the closing quote. A value such as 12 has no opening
    // quote and gives "".
    return parser.String(&value) && parser.AtEnd() ? value : "";
}

int64_t SysEventRecord::Int(const std::string& key, int64_t fallback) const
{
    int64_t value = 0;
    // Json returns "" for an absent key, which ParseInt refuses, so that case ends in the fallback
    // too.
    return ParseInt(Json(key), &value) ? value : fallback;
}

std::vector<std::string> SysEventRecord::Keys() const
{
    std::vector<std::string> keys;
    for (const auto& param : params) {
        keys.push_back(param.first);
    }
    return keys;
}

// Collects everything in a local record and moves it to *record at the very end, so a refused line
// leaves *record as it was. The loop needs at least one pair, so "{}" fails too.
bool ParseSysEventLine(const std::string& line, SysEventRecord* record, std::string* error)
{
    static const char* const HEADER[] = {"domain_", "name_", "type_", "time_", "pid_", "tid_"};
    Parser parser(line);
    SysEventRecord parsed;
    if (!parser.Eat('{')) {
        *error = "no object";
        return false;
    }
    size_t index = 0;
    do {
        std::string key;
        std::string json;
        if (!parser.String(&key) || !parser.Eat(':') || !parser.Value(&json)) {
            *error = "bad pair after " + std::to_string(index) + " pairs";
            return false;
        }
        if (index < 6) {
            if (key != HEADER[index]) {
                *error = "header key " + std::to_string(index) + " is " + key;
                return false;
            }
            int64_t number = 0;
            bool ok = true;
            if (index < 2) {
                // Value has already found the end of json, so String alone settles whether it is a
                // string. A number here fails for lack of a quote.
                Parser text(json);
                ok = text.String(index == 0 ? &parsed.domain : &parsed.name);
            } else {
                ok = ParseInt(json, &number);
                if (index == 2) {
                    // Stored before ok is checked, which does no harm because a failure drops the
                    // whole local record.
                    parsed.type = static_cast<int>(number);
                } else if (index == 3) {
                    parsed.timeMs = number;
                } else if (index == 4) {
                    parsed.pid = static_cast<int32_t>(number);
                } else {
                    parsed.tid = static_cast<int32_t>(number);
                }
            }
            if (!ok) {
                *error = "bad value of " + key;
                return false;
            }
        } else {
            parsed.params.emplace_back(key, json);
        }
        ++index;
    } while (parser.Eat(','));
    // The count catches an object that closes early: with tid_ left out, index is 5.
    if (!parser.Eat('}') || !parser.AtEnd() || index < 6) {
        *error = "bad end of object";
        return false;
    }
    *record = std::move(parsed);
    return true;
}

SysEventCapture::SysEventCapture()
{
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    char pattern[] = "/tmp/sysevent_XXXXXX";
    const char* dir = mkdtemp(pattern);
    dir_ = dir != nullptr ? dir : "/tmp";
    path_ = dir_ + "/events.jsonl";
    std::ofstream(path_, std::ios::trunc).flush();
    const char* previous = getenv("MIVO_SYSEVENT_FILE");
    if (previous != nullptr) {
        // The flag tells a variable that was unset from one that was set to an empty text, so the
        // destructor can restore either.
        hadPrevious_ = true;
        // Copied before setenv, which may make the pointer from getenv invalid.
        previous_ = previous;
    }
    setenv("MIVO_SYSEVENT_FILE", path_.c_str(), 1);
}

SysEventCapture::~SysEventCapture()
{
    if (hadPrevious_) {
        setenv("MIVO_SYSEVENT_FILE", previous_.c_str(), 1);
    } else {
        unsetenv("MIVO_SYSEVENT_FILE");
    }
    // The file goes first, since rmdir removes only empty directories.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
}

std::vector<SysEventRecord> SysEventCapture::Read()
{
    std::ifstream in(path_);
    std::vector<SysEventRecord> records;
    std::string line;
    // Starts again at zero because the whole file is read again; Malformed() thus speaks of the
    // latest Read only. An empty line counts as malformed.
    malformed_ = 0;
    while (std::getline(in, line)) {
        SysEventRecord record;
        std::string error;
        if (ParseSysEventLine(line, &record, &error)) {
            records.push_back(std::move(record));
        } else {
            ++malformed_;
        }
    }
    return records;
}

// Reads the file every 5 ms until there are enough records. On a timeout it returns what it has,
// so the caller must check the size.
std::vector<SysEventRecord> SysEventCapture::WaitFor(size_t count, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::vector<SysEventRecord> records = Read();
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        records = Read();
    }
    return records;
}

void SysEventCapture::Clear()
{
    // Writers open the file anew with O_APPEND for each event, so the next line lands at the start
    // of the emptied file.
    std::ofstream(path_, std::ios::trunc).flush();
}

}  // namespace testing
}  // namespace MIVO

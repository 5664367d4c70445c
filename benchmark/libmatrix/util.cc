/*
 * Splits strings in three ways, reads the clock and deals with paths and directories. Util::split
 * picks one of the file-local splitters by mode, and each of them appends to the caller's vector
 * without clearing it. The quoted splitter works in two passes: fill_escape_vector first marks
 * which characters are literal, then split_quoted cuts at the unmarked delimiters. The functions
 * keep no state between calls.
 */
#include "util.h"

#include <dirent.h>
#include <time.h>

#include <fstream>

#include "log.h"

namespace {
// Empty pieces between two delimiters are kept, but a delimiter at the very end adds no empty
// piece: "a,,b," split at ',' gives "a", "" and "b".
void split_normal(const std::string& src, char delim, std::vector<std::string>& out)
{
    std::stringstream ss(src);
    std::string item;
    while (std::getline(ss, item, delim)) {
        out.push_back(item);
    }
}

// Treats any run of spaces and delimiters as one separator, so "1, 2 ,3" gives "1", "2" and "3". A
// separator at the start or end of src still yields an empty piece there.
void split_fuzzy(const std::string& src, char delim, std::vector<std::string>& out)
{
    std::string set(" ");
    set += delim;
    std::string work(src);
    size_t pos = work.find_first_of(set);
    while (pos != std::string::npos) {
        out.push_back(work.substr(0, pos));
        size_t next = work.find_first_not_of(set, pos);
        // When only separators remain, next is npos and erase empties work; the loop then ends and
        // the final push adds an empty piece.
        work.erase(0, next);
        pos = work.find_first_of(set);
    }
    out.push_back(work);
}

// There is no escaped state for single quotes, so a backslash between them is an ordinary
// character.
enum State {
    StateNormal = 0,
    StateEscaped = 1,
    StateDoubleQuoted = 2,
    StateDoubleQuotedEscaped = 3,
    StateSingleQuoted = 4,
};

// Pushes exactly one flag per character, so esc and str share indices. True means the character
// was quoted or escaped and must be kept as it is; plain characters, opening and closing quotes
// and escaping backslashes get false. For a"b,c" the flags are 0,0,1,1,1,0.
void fill_escape_vector(const std::string& str, std::vector<bool>& esc)
{
    State state = StateNormal;
    for (char c : str) {
        bool flag = false;
        switch (state) {
            case StateNormal:
                if (c == '"') state = StateDoubleQuoted;
                else if (c == '\\') state = StateEscaped;
                else if (c == '\'') state = StateSingleQuoted;
                break;
            case StateEscaped:
                flag = true;
                state = StateNormal;
                break;
            case StateDoubleQuoted:
                if (c == '"') state = StateNormal;
                else if (c == '\\') state = StateDoubleQuotedEscaped;
                else flag = true;
                break;
            case StateDoubleQuotedEscaped:
                flag = true;
                state = StateDoubleQuoted;
                break;
            case StateSingleQuoted:
                if (c == '\'') state = StateNormal;
                else flag = true;
                break;
        }
        esc.push_back(flag);
    }
}

// With ':' as delimiter, a:"b:c":d gives "a", "b:c" and "d", because the inner colon is flagged.
// Empty pieces in the middle are kept, an empty last one is dropped, and an unclosed quote simply
// makes the rest literal.
void split_quoted(const std::string& src, char delim, std::vector<std::string>& out)
{
    std::vector<bool> esc;
    fill_escape_vector(src, esc);
    std::string current;
    for (size_t i = 0; i < src.size(); i++) {
        char c = src[i];
        if (!esc[i]) {
            if (c == '"' || c == '\\' || c == '\'') {
                continue;
            }
            if (c == delim) {
                out.push_back(current);
                current.clear();
                continue;
            }
        }
        current += c;
    }
    if (!current.empty()) {
        out.push_back(current);
    }
}
}  // namespace

void Util::split(const std::string& src, char delim, std::vector<std::string>& elementVec, SplitMode mode)
{
    // Without this return the fuzzy mode would add one empty piece for an empty string, while the
    // other two modes add none.
    if (src.empty()) {
        return;
    }
    switch (mode) {
        case SplitModeNormal:
            split_normal(src, delim, elementVec);
            break;
        case SplitModeFuzzy:
            split_fuzzy(src, delim, elementVec);
            break;
        case SplitModeQuoted:
            split_quoted(src, delim, elementVec);
            break;
        default:
            break;
    }
}

// The monotonic clock has an arbitrary origin, so only differences between two results mean
// anything.
uint64_t Util::get_timestamp_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast below drops the fraction: 2 s and 1500 ns make 2000001.5, returned as 2000001.
    double us = static_cast<double>(ts.tv_sec) * 1000000.0 + static_cast<double>(ts.tv_nsec) / 1000.0;
    return static_cast<uint64_t>(us);
}

std::string Util::appname_from_path(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return path;
    }
    // A path that ends in '/' gives an empty string.
    return path.substr(slash + 1);
}

std::istream* Util::get_resource(const std::string& path)
{
    // The pointer is non-null even if the file could not be opened; the failure shows only in the
    // stream's state.
    return new std::ifstream(path.c_str(), std::ios::in | std::ios::binary);
}

void Util::list_files(const std::string& dirName, std::vector<std::string>& fileVec)
{
    DIR* dir = opendir(dirName.c_str());
    if (dir == nullptr) {
        Log::error("Failed to open models directory '%s'\n", dirName.c_str());
        return;
    }
    while (struct dirent* entry = readdir(dir)) {
        std::string name(entry->d_name);
        // Skips "." and ".." along with hidden entries. Subdirectories are not filtered out, and
        // names arrive in readdir order, which is not sorted.
        if (name.empty() || name[0] == '.') {
            continue;
        }
        fileVec.push_back(dirName + "/" + name);
    }
    closedir(dir);
}

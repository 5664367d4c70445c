#include "call_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace MIVO {
namespace CallJournal {
namespace {

// Never destroyed: platform threads of a fake may still record while the
// process exits.
struct State {
    std::mutex mutex;
    std::vector<std::string> lines;
    std::map<std::string, std::string> scripted;
    std::map<std::string, std::string> stored;
    std::string scriptSeen;
};
State& TheState()
{
    static State* state = new State;
    return *state;
}

std::string Directory()
{
    const char* dir = std::getenv("MIVO_CALL_JOURNAL_DIR");
    return dir == nullptr ? std::string() : std::string(dir);
}

std::string ReadScriptFile()
{
    std::string dir = Directory();
    if (dir.empty()) {
        return {};
    }
    std::ifstream file(dir + "/script", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Caller holds TheState().mutex.
std::string LookUp(const std::string& key, const std::string& def)
{
    std::string script = ReadScriptFile();
    if (script != TheState().scriptSeen) {
        TheState().scriptSeen = script;
        TheState().stored.clear();
    }
    auto stored = TheState().stored.find(key);
    if (stored != TheState().stored.end()) {
        return stored->second;
    }
    auto scripted = TheState().scripted.find(key);
    if (scripted != TheState().scripted.end()) {
        return scripted->second;
    }
    std::istringstream lines(script);
    std::string line;
    std::string found = def;
    while (std::getline(lines, line)) {
        size_t space = line.find(' ');
        std::string name = line.substr(0, space);
        if (name == key) {
            found = space == std::string::npos ? std::string() : line.substr(space + 1);
        }
    }
    return found;
}

}  // namespace

void Record(const std::string& component, const std::string& call)
{
    std::string line = component + " " + call;
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().lines.push_back(line);
    std::string dir = Directory();
    if (dir.empty()) {
        return;
    }
    line += "\n";
    int fd = open((dir + "/journal").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // One write per line keeps lines whole under O_APPEND.
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

std::string Secret(const std::string& value)
{
    uint64_t hash = 14695981039346656037ULL;
    for (unsigned char byte : value) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    }
    char text[64];
    std::snprintf(text, sizeof(text), "len=%zu hash=%016llx", value.size(), static_cast<unsigned long long>(hash));
    return text;
}

std::string Value(const std::string& key, const std::string& def)
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return LookUp(key, def);
}

int32_t IntValue(const std::string& key, int32_t def)
{
    std::string text = Value(key, "");
    if (text.empty()) {
        return def;
    }
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
        return def;
    }
    return static_cast<int32_t>(value);
}

bool BoolValue(const std::string& key, bool def)
{
    std::string text = Value(key, "");
    if (text == "1" || text == "true") {
        return true;
    }
    if (text == "0" || text == "false") {
        return false;
    }
    return def;
}

void Store(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    LookUp(key, "");  // brings the view of the script up to date first
    TheState().stored[key] = value;
}

void Script(const std::string& key, const std::string& value)
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().scripted[key] = value;
    TheState().stored.erase(key);
}

std::vector<std::string> Lines()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    return TheState().lines;
}

void Reset()
{
    std::lock_guard<std::mutex> lock(TheState().mutex);
    TheState().lines.clear();
    TheState().scripted.clear();
    TheState().stored.clear();
}

}  // namespace CallJournal
}  // namespace MIVO

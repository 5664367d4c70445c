// A scripted peer in place of the headless browser. It reads NUL-ended
// commands on fd 3 and answers on fd 4 as its switch --fake-mode= says:
//   echo      each command gets an event "Fake.before" and then {"echo": method}
//   garbage   the first command is answered with text that is not JSON
//   unknown   the first command is answered with a reply to id 999999
//   split     replies are written one byte at a time
//   exit      exits at the first command, writing a line to stderr
//   silent    reads commands and never answers
// It writes "fake browser up" and its environment to stderr at start.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace {

void WriteAll(const std::string& s)
{
    const char* p = s.data();
    size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(4, p, left);
        if (n <= 0) std::exit(3);
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void Send(const nlohmann::json& j, bool bytewise)
{
    std::string s = j.dump();
    s.push_back('\0');
    if (!bytewise) {
        WriteAll(s);
        return;
    }
    for (char c : s) WriteAll(std::string(1, c));
}

}  // namespace

extern char** environ;

int main(int argc, char** argv)
{
    std::string mode = "echo";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--fake-mode=", 12) == 0) mode = argv[i] + 12;
    }
    std::fprintf(stderr, "fake browser up\n");
    for (char** e = environ; *e; ++e) std::fprintf(stderr, "env %s\n", *e);
    std::fflush(stderr);
    std::string partial;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(3, buf, sizeof(buf));
        if (n <= 0) return 0;
        partial.append(buf, static_cast<size_t>(n));
        size_t nul;
        while ((nul = partial.find('\0')) != std::string::npos) {
            nlohmann::json command = nlohmann::json::parse(partial.substr(0, nul), nullptr, false);
            partial.erase(0, nul + 1);
            if (command.is_discarded()) return 4;
            std::string method = command.value("method", "");
            if (method == "Browser.close") {
                Send({{"id", command["id"]}, {"result", nlohmann::json::object()}}, false);
                return 0;
            }
            if (mode == "garbage") {
                WriteAll(std::string("{not json", 9) + '\0');
                continue;
            }
            if (mode == "unknown") {
                Send({{"id", 999999}, {"result", nlohmann::json::object()}}, false);
                continue;
            }
            if (mode == "exit") {
                std::fprintf(stderr, "fake browser exits\n");
                return 1;
            }
            if (mode == "silent") continue;
            nlohmann::json event = {{"method", "Fake.before"}, {"params", {{"for", method}}}};
            if (command.contains("sessionId")) event["sessionId"] = command["sessionId"];
            Send(event, mode == "split");
            Send({{"id", command["id"]}, {"result", {{"echo", method}}}}, mode == "split");
        }
    }
}

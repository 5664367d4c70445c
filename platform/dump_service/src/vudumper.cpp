// vudumper -s SERVICE [-a "ARGS"]: the dump service's command-line tool.
//  - a service id of the IPC registry: asks the service to dump its state
//    into a pipe and prints what comes back (ARGS split at white space).
//  - the display services, which this machine lacks (the render service 10
//    and WindowManagerService), are simulated: a focused window "fenbench"
//    whose frames, and the display's, tick at VUDUMPER_CLOCK_HZ (60) since
//    their last clear; clears are remembered in VUDUMPER_STATE_DIR.
//  - fixture (VUDUMPER_FIXTURE=dir), whatever the service: call k prints
//    dir/out.<k> (nothing when missing) and appends its arguments to
//    dir/argv.log, one call a line, arguments separated by the byte 0x1f.
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "iservice_registry.h"
#include "string_ex.h"

namespace {
const char* const kWindowName = "fenbench";
const char* const kWindowId = "7";
const char* const kDisplayName = "DisplayNode";
constexpr int64_t kMaxSeconds = 3;

std::string Env(const char* name, const std::string& fallback)
{
    const char* v = getenv(name);
    return (v != nullptr && *v != '\0') ? std::string(v) : fallback;
}

int64_t NowNs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string Hex(const std::string& s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string StateDir()
{
    std::string dir = Env("VUDUMPER_STATE_DIR", Env("TMPDIR", "/tmp") + "/vudumper-" + std::to_string(getuid()));
    mkdir(dir.c_str(), 0700);
    return dir;
}

int RunFixture(const std::string& dir, const std::vector<std::string>& args)
{
    std::string counterPath = dir + "/counter";
    int call = 0;
    {
        std::ifstream in(counterPath);
        in >> call;
    }
    call++;
    {
        std::ofstream out(counterPath, std::ios::trunc);
        out << call << "\n";
    }
    {
        std::ofstream log(dir + "/argv.log", std::ios::app);
        for (size_t i = 0; i < args.size(); i++) {
            if (i) log << '\x1f';
            log << args[i];
        }
        log << "\n";
    }
    std::ifstream script(dir + "/out." + std::to_string(call), std::ios::binary);
    if (script) {
        std::cout << script.rdbuf();
    }
    return 0;
}

void PrintFrames(const std::string& name, int64_t hz)
{
    std::ifstream in(StateDir() + "/clear-" + Hex(name));
    int64_t since = 0;
    if (!(in >> since)) {
        return;
    }
    int64_t now = NowNs();
    int64_t period = 1000000000 / (hz > 0 ? hz : 60);
    int64_t first = since;
    if (now - first > kMaxSeconds * 1000000000) {
        first = now - kMaxSeconds * 1000000000;
        first += period - ((first - since) % period);
    }
    for (int64_t t = first; t <= now; t += period) {
        std::cout << t << "\n";
    }
}

const char* const kRenderService = "10";
const char* const kWindowManagerService = "WindowManagerService";

int RunDisplay(const std::string& service, const std::string& request)
{
    int64_t hz = 60;
    try {
        hz = std::stoll(Env("VUDUMPER_CLOCK_HZ", "60"));
    } catch (const std::exception&) {
        std::cerr << "vudumper: bad VUDUMPER_CLOCK_HZ, using 60\n";
    }
    const std::string& last = request;
    if (service == kWindowManagerService) {
        std::cout << "-------------------------------------ScreenGroup 0-------------------------------------\n";
        std::cout << "WindowName           DisplayId Pid     WinId Type Mode Flag ZOrd Orientation [ x    y    "
                     "w    h    ]\n";
        std::cout << kWindowName << " 0 100 " << kWindowId << " 2100 102 0 1 0 [ 0 0 800 600 ]\n";
        std::cout << "---------------------------------------------------------------------------------------\n";
        std::cout << "Focus window: " << kWindowId << "\n";
        return 0;
    }
    if (last == "surface") {
        std::cout << "Display surface [" << kDisplayName << "] id 0\n";
        return 0;
    }
    if (last.compare(0, 9, "fpsClear ") == 0) {
        std::ofstream out(StateDir() + "/clear-" + Hex(last.substr(9)), std::ios::trunc);
        out << NowNs() << "\n";
        return 0;
    }
    if (last.compare(0, 4, "fps ") == 0) {
        PrintFrames(last.substr(4), hz);
        return 0;
    }
    std::cerr << "vudumper: unknown request\n";
    return 1;
}

int RunIpcDump(const std::string& service, const std::string& request)
{
    char* end = nullptr;
    errno = 0;
    long id = strtol(service.c_str(), &end, 10);
    if (service.empty() || *end != '\0' || errno != 0 || id < 0 || id > INT32_MAX) {
        std::cerr << "vudumper: bad service id \"" << service << "\"\n";
        return 2;
    }
    auto manager = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    if (manager == nullptr) {
        std::cerr << "vudumper: no registry\n";
        return 1;
    }
    MIVO::sptr<MIVO::IRemoteObject> remote = manager->GetSystemAbility(static_cast<int32_t>(id));
    if (remote == nullptr) {
        std::cerr << "vudumper: service " << id << " not found\n";
        return 1;
    }
    std::vector<std::u16string> list;
    std::istringstream words(request);
    std::string word;
    while (words >> word) {
        list.push_back(MIVO::Str8ToStr16(word));
    }
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::cerr << "vudumper: pipe: " << strerror(errno) << "\n";
        return 1;
    }
    std::string output;
    std::thread reader([&] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0) {
            output.append(buffer, static_cast<size_t>(n));
        }
    });
    int result = remote->Dump(pipeFds[1], list);
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    fwrite(output.data(), 1, output.size(), stdout);
    if (result != 0) {
        std::cerr << "vudumper: dump of " << id << " answered " << result << "\n";
        return 1;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string fixture = Env("VUDUMPER_FIXTURE", "");
    if (!fixture.empty()) {
        return RunFixture(fixture, args);
    }
    std::string service;
    std::string request;
    bool usable = true;
    for (size_t i = 0; i < args.size(); i++) {
        if ((args[i] == "-s" || args[i] == "-a") && i + 1 < args.size()) {
            (args[i] == "-s" ? service : request) = args[i + 1];
            i++;
        } else {
            usable = false;
        }
    }
    if (!usable || service.empty()) {
        std::cerr << "usage: vudumper -s SERVICE [-a \"ARGS\"]\n";
        return 2;
    }
    if (service == kRenderService || service == kWindowManagerService) {
        return RunDisplay(service, request);
    }
    return RunIpcDump(service, request);
}

// rss_host PLUGIN [--name NAME] [SCRIPT]: loads a resource-schedule plug-in
// as the service does, by its file name, and starts it with that name (or
// NAME). The script's lines, run in order, are "dispatch TYPE VALUE",
// "dispatch null", "disable" and "init"; without a script the plug-in is
// started and disabled. Every subscription change is printed as it
// happens, after the step that made it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "plugin_mgr.h"

namespace {

using MIVO::ResourceSchedule::PluginMgr;
using MIVO::ResourceSchedule::ResData;

using InitEntry = bool (*)(std::string&);
using DispatchEntry = void (*)(const std::shared_ptr<ResData>&);
using DisableEntry = void (*)();

// Clears the list after printing, so each step shows only its own changes. The first step also
// shows any made while the plug-in was being loaded.
void PrintCalls()
{
    for (const std::string& call : PluginMgr::GetInstance().Calls()) {
        printf("%s\n", call.c_str());
    }
    PluginMgr::GetInstance().ClearCalls();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: rss_host PLUGIN [--name NAME] [SCRIPT]\n");
        return 2;
    }
    std::string path = argv[1];
    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
    // name; "lib/a.so" gives "a.so".
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string script;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        // As the last argument, --name has no value and is taken as the script path. A later
        // script path replaces an earlier one.
        if (arg == "--name" && i + 1 < argc) {
            name = argv[++i];
        } else {
            script = arg;
        }
    }
    // RTLD_NOW resolves functions at load, so a missing one fails here and not at its first call.
    // A path without a slash is looked up in the library search path.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        fprintf(stderr, "rss_host: %s\n", dlerror());
        return 1;
    }
    auto init = reinterpret_cast<InitEntry>(dlsym(handle, "OnPluginInit"));
    auto dispatch = reinterpret_cast<DispatchEntry>(dlsym(handle, "OnDispatchResource"));
    auto disable = reinterpret_cast<DisableEntry>(dlsym(handle, "OnPluginDisable"));
    if (init == nullptr || dispatch == nullptr || disable == nullptr) {
        fprintf(stderr, "rss_host: %s lacks an entry point\n", path.c_str());
        return 1;
    }
    std::string steps = "init\ndisable\n";
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) {
            fprintf(stderr, "rss_host: cannot read %s\n", script.c_str());
            return 1;
        }
        std::stringstream text;
        // Init is put ahead of the script, so an "init" line in the script starts the plug-in
        // again.
        text << "init\n" << in.rdbuf();
        steps = text.str();
    }
    std::istringstream lines(steps);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) {
            continue;
        }
        if (verb == "init") {
            printf("init %s: %s\n", name.c_str(), init(name) ? "true" : "false");
        } else if (verb == "disable") {
            disable();
            printf("disabled\n");
        } else if (verb == "dispatch") {
            std::string type;
            long long value = 0;
            // A missing value stays 0: "dispatch 7" sends type 7 with value 0.
            words >> type >> value;
            char* end = nullptr;
            unsigned long number = strtoul(type.c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so "12x" is refused. Empty text
            // needs its own test, as its end is also '\0'. With a 64-bit unsigned long, 4294967295
            // passes and 4294967296 does not.
            if (type != "null" && (type.empty() || *end != '\0' || number > UINT32_MAX)) {
                fprintf(stderr, "rss_host: bad resource type in \"%s\"\n", line.c_str());
                return 2;
            }
            // "dispatch null" hands the plug-in an empty pointer, to see how it copes without an
            // event.
            dispatch(type == "null" ? nullptr : std::make_shared<ResData>(static_cast<uint32_t>(number), value));
            printf("dispatched %s\n", type.c_str());
        } else {
            fprintf(stderr, "rss_host: unknown step \"%s\"\n", line.c_str());
            return 2;
        }
        PrintCalls();
    }
    return 0;
}

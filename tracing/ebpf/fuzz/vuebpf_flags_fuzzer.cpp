// Command lines: arguments separated by NUL bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bpf_controller.h"
#include "command_line_flags.h"

// Splits the input at NUL bytes into an argument vector, parses it, and on success builds a
// configuration from the flag variables.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    std::vector<std::string> args = {"vuebpf"};
    std::string cur;
    // Stops at 64 entries; the push after the loop can make it 65.
    for (size_t i = 0; i < size && args.size() < 64; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    args.push_back(cur);
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** argvp = argv.data();
    if (CommandLineFlags::ParseFlags(&argc, &argvp, true) == 0) {
        (void)GenBPFConfigFromFlags("fuzz ");
    }
    // These lists are process-wide and would carry entries into the next input.
    FLAGS_events.clear();
    FLAGS_pids.clear();
    return 0;
}

// The command line through Options::parse_args: NUL-separated arguments.
#include <getopt.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (freopen("/dev/null", "w", stdout) != nullptr);
    (void)quiet;
    std::vector<std::string> args{"fenbench"};
    std::string current;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last argument needs no closing NUL: "a", NUL, "b" gives two arguments, and empty input
    // gives one empty argument.
    args.push_back(current);
    std::vector<char*> argv;
    // The pointers reach into the strings of `args`, so it must not grow from here on.
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    Options::reset();
    // Zero makes glibc's getopt start afresh, dropping its position from the previous input.
    optind = 0;
    opterr = 0;
    Options::parse_args(static_cast<int>(args.size()), argv.data());
    Options::reset();
    return 0;
}

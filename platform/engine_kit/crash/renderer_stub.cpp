// kit_renderer_stub FD: a child process as the kit drives its renderers,
// with the crash client on the inherited descriptor; it waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "crash/crash_handler.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kit_renderer_stub FD\n");
        return 2;
    }
    if (!crash::InstallCrashClient(std::atoi(argv[1]))) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) pause();
}

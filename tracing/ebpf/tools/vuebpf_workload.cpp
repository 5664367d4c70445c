// Test workload: waits for a line on stdin, then does file IO on short names
// in the given directory, loads the given library with dlopen, and does more
// file IO. Prints its pid first.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

static int FileRound(const char* name, int bytes)
{
    char buf[4096];
    memset(buf, 'v', sizeof(buf));
    int fd = open(name, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0 || write(fd, buf, bytes) != bytes) {
        return -1;
    }
    close(fd);
    fd = open(name, O_RDONLY);
    if (fd < 0 || read(fd, buf, sizeof(buf)) != bytes) {
        return -1;
    }
    close(fd);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: vuebpf_workload <dir> <library>\n");
        return 2;
    }
    printf("%d\n", static_cast<int>(getpid()));
    fflush(stdout);
    char line[16];
    if (fgets(line, sizeof(line), stdin) == nullptr) {
        return 3;
    }
    if (chdir(argv[1]) != 0 || FileRound("f1", 100) != 0) {
        return 4;
    }
    // Pauses let the tracer read the maps of each phase while they last.
    usleep(300000);
    void* handle = dlopen(argv[2], RTLD_NOW);
    if (handle == nullptr) {
        fprintf(stderr, "%s\n", dlerror());
        return 5;
    }
    usleep(300000);
    if (FileRound("f2", 200) != 0) {
        return 6;
    }
    usleep(500000);
    dlclose(handle);
    return 0;
}

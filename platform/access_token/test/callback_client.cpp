// perm_callback_client stop|block: registers a permission-change callback,
// prints "ready", then stops taking changes: "stop" stops the whole process
// (SIGSTOP), "block" never returns from the callback.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "accesstoken_kit.h"

using namespace MIVO::Security::AccessToken;

namespace {
class BlockingCallback : public PermStateChangeCallbackCustomize {
public:
    void PermStateChangeCallback(PermStateChangeInfo&) override
    {
        for (;;) {
            pause();
        }
    }
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 || (strcmp(argv[1], "stop") != 0 && strcmp(argv[1], "block") != 0)) {
        fprintf(stderr, "usage: perm_callback_client stop|block\n");
        return 2;
    }
    if (AccessTokenKit::RegisterPermStateChangeCallback(std::make_shared<BlockingCallback>()) != 0) {
        fprintf(stderr, "perm_callback_client: registration failed\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    if (strcmp(argv[1], "stop") == 0) {
        raise(SIGSTOP);
    }
    for (;;) {
        pause();
    }
}

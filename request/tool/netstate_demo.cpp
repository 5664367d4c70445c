// netstate_demo            prints "online O type T metered M roaming R"
// netstate_demo watch [twice]
//                          registers a network callback, prints "registered",
//                          then one "change online O type T metered M roaming R"
//                          line per callback run (the flag as the notification
//                          left it). With "twice" a first callback, which
//                          prints "first", is registered before it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_request_glue.h"
#include "network_adapter.h"

namespace {

void Print(const char* prefix, bool online)
{
    const NetworkInfo* info = GetNetworkInfo();
    printf("%sonline %d type %u metered %d roaming %d\n", prefix, online ? 1 : 0,
           __atomic_load_n(&info->networkType, __ATOMIC_RELAXED),
           __atomic_load_n(&info->isMetered, __ATOMIC_RELAXED) ? 1 : 0,
           __atomic_load_n(&info->isRoaming, __ATOMIC_RELAXED) ? 1 : 0);
    fflush(stdout);
}

void OnChange()
{
    Print("change ", MIVO::Request::NetworkAdapter::GetInstance().IsOnline());
}

void OnFirst()
{
    printf("first\n");
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 1) {
        bool online = IsOnline();
        Print("", online);
        return 0;
    }
    if (strcmp(argv[1], "watch") != 0 || argc > 3 || (argc == 3 && strcmp(argv[2], "twice") != 0)) {
        fprintf(stderr, "usage: netstate_demo [watch [twice]]\n");
        return 2;
    }
    if (argc == 3) {
        RegisterNetworkCallback(OnFirst);
    }
    RegisterNetworkCallback(OnChange);
    printf("registered\n");
    fflush(stdout);
    for (;;) {
        pause();
    }
}

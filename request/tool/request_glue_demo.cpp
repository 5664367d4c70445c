// request_glue_demo COMMAND [ARGS]: calls one C function of the platform glue
// and prints what it returned.
//   check-permission TOKEN NAME | is-system-api FULLTOKEN
//   calling-bundle TOKEN | top-bundle
//   publish BUNDLE TASKID STATE
//   notify TASKID UID ACTION FILE TEXT PERCENT
//   proxy                          (RegisterProxySubscriber, then host, port, list)
//   online | network-info
//   app-state SECONDS              (prints "uid U state S" per callback)
//   post-task                      (RequestInitServiceHandler, RequestPostTask, waits)
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "c_request_glue.h"

namespace {

// Returns the exit code for wrong arguments, so main can end with a single return statement.
int Usage()
{
    fprintf(stderr,
            "usage: request_glue_demo check-permission TOKEN NAME | is-system-api FULLTOKEN |\n"
            "       calling-bundle TOKEN | top-bundle | publish BUNDLE TASKID STATE |\n"
            "       notify TASKID UID ACTION FILE TEXT PERCENT | proxy | online | network-info |\n"
            "       app-state SECONDS | post-task\n");
    return 2;
}

// Accepts decimal, 0x hexadecimal and 0 octal text, as base 0 does, and requires the whole
// argument to be used. A leading minus is refused because strtoull would wrap "-1" to the largest
// value.
bool ParseU64(const char* text, uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = strtoull(text, &end, 0);
    return end != text && *end == '\0' && errno == 0 && text[0] != '-';
}

// Both limits are inclusive and let the caller narrow the result to a smaller type without loss.
// The value is written even when the function returns false, so callers must look at the result
// first.
bool ParseI64(const char* text, int64_t& value, int64_t low, int64_t high)
{
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text, &end, 0);
    value = parsed;
    return end != text && *end == '\0' && errno == 0 && parsed >= low && parsed <= high;
}

// Borrows the text without copying; the program's arguments live as long as main, so such views
// stay valid during the calls.
CStringWrapper View(const char* text)
{
    return CStringWrapper{const_cast<char*>(text), static_cast<uint32_t>(strlen(text))};
}

// Takes over the string: it prints at most len bytes, which needs no terminator, and then releases
// the buffer. The argument must not be used afterwards.
void PrintString(const char* label, CStringWrapper text)
{
    printf("%s%.*s\n", label, static_cast<int>(text.len), text.cStr);
    DeleteChar(text.cStr);
}

void OnAppState(int32_t uid, int32_t state)
{
    printf("uid %d state %d\n", uid, state);
    fflush(stdout);
}

// Ends the process with success from inside the task. _exit does not flush stdio buffers, so the
// output has to be flushed first.
void OnTask()
{
    printf("task ran\n");
    fflush(stdout);
    _exit(0);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        return Usage();
    }
    std::string command = argv[1];
    uint64_t u = 0;
    int64_t a = 0;
    int64_t b = 0;
    int64_t c = 0;
    // Parsing is part of each condition, so a bad number makes the branch fail and the chain falls
    // through to the usage text.
    if (command == "check-permission" && argc == 4 && ParseU64(argv[2], u)) {
        printf("%d\n", DownloadServerCheckPermission(u, View(argv[3])) ? 1 : 0);
    } else if (command == "is-system-api" && argc == 3 && ParseU64(argv[2], u)) {
        printf("%d\n", RequestIsSystemAPI(u) ? 1 : 0);
    } else if (command == "calling-bundle" && argc == 3 && ParseU64(argv[2], u)) {
        PrintString("", GetCallingBundle(u));
    } else if (command == "top-bundle" && argc == 2) {
        PrintString("", GetTopBundleName());
    } else if (command == "publish" && argc == 5 && ParseI64(argv[3], a, 0, UINT32_MAX) &&
               ParseI64(argv[4], b, INT32_MIN, INT32_MAX)) {
        PublishStateChangeEvents(argv[2], static_cast<uint32_t>(strlen(argv[2])), static_cast<uint32_t>(a),
                                 static_cast<int32_t>(b));
    } else if (command == "notify" && argc == 8 && ParseI64(argv[2], a, 0, UINT32_MAX) &&
               ParseI64(argv[3], b, INT32_MIN, INT32_MAX) && ParseI64(argv[4], c, 0, UINT8_MAX)) {
        int64_t percent = 0;
        if (!ParseI64(argv[7], percent, INT32_MIN, INT32_MAX)) {
            return Usage();
        }
        CTaskNotifyInfo info{static_cast<uint32_t>(a), static_cast<int32_t>(b), static_cast<uint8_t>(c)};
        RequestBackgroundNotify(info, View(argv[5]), View(argv[6]), static_cast<int32_t>(percent));
    } else if (command == "proxy" && argc == 2) {
        // Registration comes before the three getters, which then print host, port and list.
        RegisterProxySubscriber();
        PrintString("host ", GetHost());
        PrintString("port ", GetPort());
        PrintString("list ", GetExclusionList());
    } else if (command == "online" && argc == 2) {
        printf("%d\n", IsOnline() ? 1 : 0);
    } else if (command == "network-info" && argc == 2) {
        const NetworkInfo* info = GetNetworkInfo();
        printf("type %u metered %d roaming %d\n", info->networkType, info->isMetered ? 1 : 0,
               info->isRoaming ? 1 : 0);
    } else if (command == "app-state" && argc == 3 && ParseI64(argv[2], a, 0, 3600)) {
        RegisterAPPStateCallback(OnAppState);
        printf("registered\n");
        fflush(stdout);
        // Keeps the process alive so that callbacks can print; with 0 seconds it ends almost at
        // once.
        sleep(static_cast<unsigned>(a));
    } else if (command == "post-task" && argc == 2) {
        RequestInitServiceHandler();
        RequestPostTask(OnTask);
        // OnTask exits the process, so the lines after this wait are reached only if the task has
        // not run within ten seconds.
        sleep(10);
        printf("task did not run\n");
        return 1;
    } else {
        return Usage();
    }
    return 0;
}

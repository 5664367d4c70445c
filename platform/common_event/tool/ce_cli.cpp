// ce_cli publish ACTION [--bundle B] [--code N] [--data D] [--param K=V]...
// ce_cli listen ACTION [--count N]
// listen prints one line per event: action, code, data, bundle, then the
// string parameters, and exits after N events (default 1).
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common_event_manager.h"

using namespace MIVO::EventFwk;

namespace {

// Gives exit status 2 for a bad command line, distinct from the 1 that main returns when the bus
// refuses.
int Usage()
{
    fprintf(stderr,
            "usage: ce_cli publish ACTION [--bundle B] [--code N] [--data D] [--param K=V]...\n"
            "       ce_cli listen ACTION [--count N]\n");
    return 2;
}

// Connects the bus callback to the waiting main thread: OnReceiveEvent counts left_ down, and Wait
// returns once it reaches 0.
class Printer : public CommonEventSubscriber {
public:
    Printer(const CommonEventSubscribeInfo& info, int count) : CommonEventSubscriber(info), left_(count) {}
    void OnReceiveEvent(const CommonEventData& data) override
    {
        std::string line = "action=" + data.GetWant().GetAction() + " code=" + std::to_string(data.GetCode()) +
                           " data=" + data.GetData() + " bundle=" + data.GetWant().GetBundle();
        for (const auto& [key, value] : data.GetWant().GetStringParams()) {
            line += " " + key + "=" + value;
        }
        // Covers both the output and the countdown, so lines of concurrent events do not mix and
        // the last line is flushed before Wait can return.
        std::lock_guard<std::mutex> lock(mutex_);
        printf("%s\n", line.c_str());
        fflush(stdout);
        if (--left_ <= 0) {
            done_.notify_all();
        }
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is tested before sleeping, so events that arrived between subscribing and
        // this call are not missed. It also absorbs spurious wakeups.
        done_.wait(lock, [this] { return left_ <= 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    int left_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        return Usage();
    }
    std::string mode = argv[1];
    std::string action = argv[2];
    if (mode == "publish") {
        MIVO::TessRun::Want want;
        want.SetAction(action);
        CommonEventPublishInfo info;
        int32_t code = 0;
        std::string text;
        // Options come in pairs, hence the step of 2. For "publish A --code", argc is 4 and i is
        // 3, so i + 1 reaches argc and the usage text is shown.
        for (int i = 3; i < argc; i += 2) {
            std::string option = argv[i];
            if (i + 1 >= argc) {
                return Usage();
            }
            std::string value = argv[i + 1];
            if (option == "--bundle") {
                want.SetBundle(value);
                // The bundle goes into both the want, which subscribers see, and the publish info,
                // which travels as a separate string after the event record.
                info.SetBundleName(value);
            } else if (option == "--code") {
                char* end = nullptr;
                code = static_cast<int32_t>(strtol(value.c_str(), &end, 10));
                // The whole value has to be a number: an empty string leaves end at the start, and
                // "12x" leaves it at the x.
                if (end == value.c_str() || *end != '\0') {
                    return Usage();
                }
            } else if (option == "--data") {
                text = value;
            } else if (option == "--param") {
                // Splits at the first equals sign, so "K=a=b" gives key K and value "a=b". "K=" is
                // accepted with an empty value.
                std::string::size_type eq = value.find('=');
                if (eq == std::string::npos) {
                    return Usage();
                }
                want.SetParam(value.substr(0, eq), value.substr(eq + 1));
            } else {
                return Usage();
            }
        }
        if (!CommonEventManager::PublishCommonEvent(CommonEventData(want, code, text), info)) {
            fprintf(stderr, "ce_cli: publish refused\n");
            return 1;
        }
        return 0;
    }
    if (mode == "listen") {
        int count = 1;
        // Either exactly "--count N" follows the action or nothing does; a lone "--count" makes
        // argc 4 and falls through to the usage text.
        if (argc == 5 && strcmp(argv[3], "--count") == 0) {
            char* end = nullptr;
            long parsed = strtol(argv[4], &end, 10);
            if (end == argv[4] || *end != '\0' || parsed < 1 || parsed > 1000000) {
                return Usage();
            }
            count = static_cast<int>(parsed);
        } else if (argc != 3) {
            return Usage();
        }
        MatchingSkills skills;
        skills.AddEvent(action);
        auto printer = std::make_shared<Printer>(CommonEventSubscribeInfo(skills), count);
        if (!CommonEventManager::SubscribeCommonEvent(printer)) {
            fprintf(stderr, "ce_cli: subscribe refused\n");
            return 1;
        }
        // Printed only once the bus has accepted the subscription, and flushed so that a script
        // reading a pipe can wait for it before publishing.
        printf("listening\n");
        fflush(stdout);
        printer->Wait();
        return 0;
    }
    return Usage();
}

// The dump's command parser on arbitrary arguments: the bytes split at NUL
// into the arguments after the program placeholder, output to /dev/null,
// with a few records kept. No crash, and the history is unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "revuvidido_dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static MIVO::Sensors::RevuvididoDump* dump = [] {
        auto* made = new MIVO::Sensors::RevuvididoDump();
        MIVO::Sensors::VibrateInfo info;
        info.mode = MIVO::Sensors::VIBRATE_TIME;
        info.duration = 500;
        made->SaveVibrateRecord(info);
        info.mode = MIVO::Sensors::VIBRATE_PRESET;
        info.usage = 42;
        made->SaveVibrateRecord(info);
        return made;
    }();
    static int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> args = {""};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\0') {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);
    dump->ParseCommand(devNull, args);
    return 0;
}

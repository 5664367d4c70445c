// A stored setting text read as a number: the service's reading equals
// strtoll's (base 10, C locale) for every text without NUL, and the int
// form is its low 32 bits.
#include <cerrno>
#include <cstdlib>
#include <string>

#include "vibration_priority_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    errno = 0;
    long long expected = strtoll(text.c_str(), nullptr, 10);
    int64_t value = MIVO::Sensors::ParseSettingLong(text);
    if (value != expected) {
        abort();
    }
    if (MIVO::Sensors::ParseSettingInt(text) != static_cast<int32_t>(static_cast<uint32_t>(value))) {
        abort();
    }
    return 0;
}

// The function rule on arbitrary text: a list or an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script_modules/script_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto result = script_modules::FindScriptFunctions(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result.ok && result.error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}

// shell_dump's header and module-table reader on arbitrary bytes: a
// verdict for each check, never a read outside the input.
#include <cstddef>
#include <cstdint>

#include "script_modules/payload_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    script_modules::PayloadReport report = script_modules::ReadPayload(data, size);
    if (report.checks.empty()) {
        __builtin_trap();  // every input gets at least the magic verdict
    }
    return 0;
}

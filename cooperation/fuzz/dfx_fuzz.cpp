// The report writers with arbitrary texts and values: each answers 0 or
// -1 (nothing written without a row or a session), never more.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "coordination_dfx.h"
#include "fuzz_input.h"

using namespace MIVO::Kovra::DeviceStatus;

namespace {

// Accepts 0 and -1 only. Any other result stops the process with a trap, which the fuzzer records
// as a crash together with the input that caused it.
void Check(int32_t result)
{
    if (result != 0 && result != -1) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Writes go to a scratch file, emptied now and then.
    static const bool sink = [] {
        // mkstemp replaces the X characters in place, so the pattern has to be a writable array.
        // setenv then copies the finished path, which is why this local array may go away when the
        // lambda returns.
        char pattern[] = "/tmp/coop_dfx_fuzz.XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) {
            close(fd);
            setenv("MIVO_SYSEVENT_FILE", pattern, 1);
            // atexit takes a plain function pointer, so the lambda cannot capture the path and
            // reads it back from the environment.
            atexit([] { unlink(getenv("MIVO_SYSEVENT_FILE")); });
        }
        return fd >= 0;
    }();
    static int calls = 0;
    // The counter moves only when the scratch file exists. Calls 1000, 2000 and so on empty the
    // file, which bounds its growth in a long run.
    if (sink && ++calls % 1000 == 0) {
        truncate(getenv("MIVO_SYSEVENT_FILE"), 0);
    }
    FuzzInput input(data, size);
    const int32_t value = input.Int32();
    const int32_t kind = input.Int32();
    const std::string name1 = input.Text();
    const std::string text1 = input.Text();
    const std::string name2 = input.Text();
    const std::string text2 = input.Text();
    CoordinationDFX::SessionMap sessions = {{text1, value}};
    auto type = static_cast<CoorType>(value & 0x3f);
    // The remainder keeps the sign of kind, so state covers -3 to 3: a kind of -5 gives -1, a
    // value below zero.
    auto state = static_cast<CoordinationState>(kind % 4);
    // The cast comes before the remainder, so a negative kind still picks a case from 0 to 7: -1
    // becomes 4294967295 and lands in the default branch.
    switch (static_cast<uint32_t>(kind) % 8) {
        case 0:
            Check(CoordinationDFX::WriteInputFunc(type, name1, text1, name2, text2));
            Check(CoordinationDFX::WriteInputFunc(type, name1, text1));
            break;
        case 1:
            // The argument types pick the overload: value selects the int32_t form and the
            // comparison the bool form.
            Check(CoordinationDFX::WriteInputFunc(type, name1, value, name2, kind < 0));
            Check(CoordinationDFX::WriteInputFunc(type, name1, kind < 0));
            break;
        case 2:
            Check(CoordinationDFX::WriteInputFunc(type, name1, text1, name2, value));
            Check(CoordinationDFX::WriteInputFunc(type, name1, text1, name2, kind < 0));
            break;
        case 3:
            Check(CoordinationDFX::WriteActivate(text1, text2, sessions, value));
            Check(CoordinationDFX::WriteActivateResult(text2, value < 0));
            break;
        case 4:
            Check(CoordinationDFX::WriteDeactivate(text2, sessions, value));
            Check(CoordinationDFX::WriteDeactivateResult(text1, sessions));
            break;
        case 5:
            // The low part of kind chose this case, so the quotient is passed on: 13 gives case 5
            // and the argument 1.
            Check(CoordinationDFX::WriteOpenMestrelResult(text1, value, kind / 8));
            break;
        case 6:
            Check(CoordinationDFX::WriteCooperateDrag(text1, state, static_cast<CoordinationState>(value)));
            Check(CoordinationDFX::WriteCooperateDrag(text1, state));
            break;
        default:
            Check(CoordinationDFX::WriteCooperateDragResult(text1, state, value));
            Check(CoordinationDFX::WritePrepare(value, kind));
            Check(CoordinationDFX::WriteUnprepare(value));
            break;
    }
    return 0;
}

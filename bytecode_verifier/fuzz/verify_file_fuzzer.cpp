// Whole files through Verify. A fatal report ends only the current input.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "qolma/logger.h"
#include "qolma/verifier.h"

namespace {

struct FatalReport {};

void ThrowFatal() { throw FatalReport {}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = [] {
        qolma::SetFatalHandler(ThrowFatal);
        return ::memfd_create("qexo_fuzz", 0);
    }();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
        return 0;
    }
    try {
        Verify("/proc/self/fd/" + std::to_string(fd));
    } catch (const FatalReport&) {
        // a structural fault: the run's verdict is failure
    }
    return 0;
}

// Any datagram with any number of descriptors: refused with a reason, or
// parsed into a message that serializes back to the same bytes and keeps
// every descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mojo/message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    size_t descriptors = data[0] % 70;
    std::vector<base::ScopedFD> fds;
    for (size_t i = 0; i < descriptors; ++i) fds.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    mojo::Message message;
    std::string error;
    if (!mojo::Message::Parse(data + 1, size - 1, std::move(fds), &message, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (message.handles.size() != descriptors) std::abort();
    std::vector<uint8_t> again = message.Serialize();
    if (again != std::vector<uint8_t>(data + 1, data + size)) std::abort();
    return 0;
}

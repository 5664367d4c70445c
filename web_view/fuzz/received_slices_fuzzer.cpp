// A received-slices text: parsing never fails loudly, and what it gives
// writes back to a text that parses to the same slices.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "port/cef/libcef/browser/download_manager_delegate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    auto slices = download::ParseReceivedSlices(text);
    if (download::ParseReceivedSlices(download::SerializeReceivedSlices(slices)) != slices) std::abort();
    return 0;
}

// Arbitrary package bytes through both raw-file calls.
#include <cstring>

#include "fuzz_support.h"
#include "mivo_adapter_helper.h"

// Opens the input as a package through the resource adapter, then asks for three entry names by
// the copying call and by the mapping call. What comes back is read, so that a wrong length or
// pointer leads to a real bad access.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace MIVO::Pexa;
    // The path goes through this process's own descriptor, so file must stay alive while the
    // package is opened by it.
    MemoryFile file(data, size);
    auto resource = MivoAdapterHelper::GetInstance()->GetResourceAdapter(file.Path());
    if (resource == nullptr) {
        return 0;
    }
    for (const char* name : {"resources/rawfile/a.bin", "resources/rawfile/b.bin", "resources/rawfile/icudtl.dat"}) {
        size_t len = 0;
        std::unique_ptr<uint8_t[]> out;
        // len > 0 keeps len - 1 from wrapping on an empty entry.
        if (resource->GetRawFileData(name, len, out, false) && len > 0) {
            volatile uint8_t sink = out[len - 1];
            (void)sink;
        }
        std::unique_ptr<MivoFileMapper> mapper;
        if (resource->MapRawFile(name, mapper, true)) {
            const auto* bytes = static_cast<const uint8_t*>(mapper->DataPointer());
            uint8_t sum = 0;
            // The XOR touches each mapped byte, not just the last.
            for (size_t i = 0; i < mapper->DataLength(); ++i) {
                sum ^= bytes[i];
            }
            volatile uint8_t sink = sum;
            (void)sink;
            std::unique_ptr<uint8_t[]> inflated;
            size_t inflatedLen = 0;
            if (mapper->Decompress(inflated, inflatedLen) && inflatedLen > 0) {
                volatile uint8_t last = inflated[inflatedLen - 1];
                (void)last;
            }
        }
    }
    return 0;
}

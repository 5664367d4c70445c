// Arbitrary bytes as a pasteboard image.
#include <string>

#include "mivo_adapter_helper.h"

// Offers the bytes to a pixelMap record as PNG data and, when they are taken, reads the image back
// and touches its last byte, so an overstated dataSize shows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace MIVO::Pexa;
    auto record = PasteDataRecordAdapter::NewRecord("pixelMap");
    if (record == nullptr || !record->SetPngData(std::string(reinterpret_cast<const char*>(data), size))) {
        return 0;
    }
    ClipBoardImageData image;
    if (record->GetImage(image) && image.dataSize > 0) {
        volatile uint8_t last = reinterpret_cast<const uint8_t*>(image.data)[image.dataSize - 1];
        (void)last;
    }
    return 0;
}

// Arbitrary bytes as a camera simulator message: the parse never crashes,
// and whatever it takes formats back to a message it takes again alike.
#include <cstdlib>
#include <string>

#include "camera_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace MIVO::Pexa;
    CameraMessage message;
    if (!ParseCameraMessage(reinterpret_cast<const char*>(data), size, message)) {
        return 0;
    }
    std::string text = FormatCameraMessage(message);
    CameraMessage again;
    if (!ParseCameraMessage(text.data(), text.size(), again) || FormatCameraMessage(again) != text) {
        std::abort();
    }
    return 0;
}

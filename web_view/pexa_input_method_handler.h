// The web view's bridge to the platform input method; here only what
// creation needs of it.
#ifndef MIVO_PEXA_INPUT_METHOD_HANDLER_H
#define MIVO_PEXA_INPUT_METHOD_HANDLER_H

namespace MIVO {
namespace Pexa {

class PexaInputMethodHandler {
public:
    PexaInputMethodHandler() = default;
    PexaInputMethodHandler(const PexaInputMethodHandler&) = delete;
    PexaInputMethodHandler& operator=(const PexaInputMethodHandler&) = delete;
    void SetVirtualDeviceRatio(float ratio) { virtual_device_ratio_ = ratio; }
    float GetVirtualDeviceRatio() const { return virtual_device_ratio_; }

private:
    float virtual_device_ratio_ = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_INPUT_METHOD_HANDLER_H

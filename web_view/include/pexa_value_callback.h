// A host callback of one value, held by the engine through a shared pointer.
#ifndef MIVO_PEXA_VALUE_CALLBACK_H
#define MIVO_PEXA_VALUE_CALLBACK_H

namespace MIVO {
namespace Pexa {

template <typename T>
class PexaValueCallback {
public:
    virtual ~PexaValueCallback() = default;
    virtual void OnReceiveValue(T value) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_VALUE_CALLBACK_H

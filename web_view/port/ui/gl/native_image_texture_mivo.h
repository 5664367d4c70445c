// A platform native image bound to an external GL texture, held by the
// texture owners that sample it.
#ifndef MIVO_PEXA_PORT_NATIVE_IMAGE_TEXTURE_MIVO_H
#define MIVO_PEXA_PORT_NATIVE_IMAGE_TEXTURE_MIVO_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "native_image_adapter.h"

namespace gl {

class NativeImageForTexture {
public:
    explicit NativeImageForTexture(std::unique_ptr<MIVO::Pexa::NativeImageAdapter> adapter)
        : adapter_(std::move(adapter))
    {
    }
    // Releases the image, then the adapter goes.
    virtual ~NativeImageForTexture();
    MIVO::Pexa::NativeImageAdapter* adapter() const { return adapter_.get(); }
    std::vector<uint8_t>& buffer() { return buffer_; }
    std::function<void()>& callback() { return callback_; }

private:
    std::unique_ptr<MIVO::Pexa::NativeImageAdapter> adapter_;
    std::vector<uint8_t> buffer_;
    std::function<void()> callback_;
};

// Reference counted (thread safe); null when the platform gives no image.
std::shared_ptr<NativeImageForTexture> CreateNativeImageForTexture(uint32_t texture_id);

}  // namespace gl

#endif  // MIVO_PEXA_PORT_NATIVE_IMAGE_TEXTURE_MIVO_H

/*
 * Creates a platform image attached to a caller's external texture and releases it when the last
 * owner goes.
 */
#include "port/ui/gl/native_image_texture_mivo.h"

#include "mivo_adapter_helper.h"

namespace gl {

// The value of GL_TEXTURE_EXTERNAL_OES, 0x8D65.
constexpr uint32_t kTextureExternalOes = 36197;

NativeImageForTexture::~NativeImageForTexture()
{
    // The constructor accepts a null adapter, hence the test.
    if (adapter_) adapter_->ReleaseImage();
}

std::shared_ptr<NativeImageForTexture> CreateNativeImageForTexture(uint32_t texture_id)
{
    std::unique_ptr<MIVO::Pexa::NativeImageAdapter> adapter =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    if (!adapter) return nullptr;
    adapter->AttachToTexture(texture_id, kTextureExternalOes);
    return std::make_shared<NativeImageForTexture>(std::move(adapter));
}

}  // namespace gl

// The native bridge's two interfaces, media.mojom.NativeBridgeHost and
// media.mojom.NativeBridgeObserver, in the kit's struct encoding (layouts
// in FORMAT.md beside this file).
#ifndef MIVO_PORT_MEDIA_MOJO_MOJOM_NATIVE_BRIDGE_MOJOM_H
#define MIVO_PORT_MEDIA_MOJO_MOJOM_NATIVE_BRIDGE_MOJOM_H

#include <cstdint>
#include <string>

#include "base/scoped_fd.h"
#include "mojo/message.h"
#include "ui/gfx/geometry/rect.h"

namespace media {
namespace mojom {

constexpr char kNativeBridgeHostName[] = "media.mojom.NativeBridgeHost";
constexpr char kNativeBridgeObserverName[] = "media.mojom.NativeBridgeObserver";

enum NativeBridgeHostOrdinal : uint32_t {
    kBindObserver = 0,
};

enum NativeBridgeObserverOrdinal : uint32_t {
    kOnNativeSurfaceCreated = 0,
    kSetEmbedElementId = 1,
    kSetNativeSource = 2,
    kOnNativeSizeChanged = 3,
    kOnNativeEmbedDestroyed = 4,
};

// observer: the receiving end of a NativeBridgeObserver pipe (may be
// invalid, sent as no handle).
mojo::Message EncodeBindObserver(base::ScopedFD observer, int32_t bridge_id);
mojo::Message EncodeOnNativeSurfaceCreated(int32_t native_embed_id, const gfx::Size& size,
                                           const std::string& native_type);
mojo::Message EncodeSetEmbedElementId(const std::string& embed_element_id);
mojo::Message EncodeSetNativeSource(const std::string& native_source);
mojo::Message EncodeOnNativeSizeChanged(const gfx::Size& size);
mojo::Message EncodeOnNativeEmbedDestroyed();

struct BindObserverParams {
    base::ScopedFD observer;  // invalid when the call carried none
    int32_t bridge_id = 0;
};

// One decoded observer call; the fields its ordinal does not carry stay
// default.
struct NativeBridgeObserverCall {
    uint32_t ordinal = 0;
    int32_t native_embed_id = 0;
    gfx::Size size;
    std::string text;  // native type, embed element id or native source
};

// Both take the message's handles. On a malformed call they return false
// with the validation error naming the interface and ordinal (an unknown
// ordinal included).
bool DecodeNativeBridgeHostCall(mojo::Message* message, BindObserverParams* out, std::string* error);
bool DecodeNativeBridgeObserverCall(mojo::Message* message, NativeBridgeObserverCall* out, std::string* error);

}  // namespace mojom
}  // namespace media

#endif

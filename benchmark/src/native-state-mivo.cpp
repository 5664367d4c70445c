#include "native-state-mivo.h"

bool NativeStateMivo::create_window(const WindowProperties& properties)
{
    properties_ = properties;
    // -1 (fullscreen) reaches the wrapper as 0xFFFFFFFF, as it expects.
    return wrapper.CreateWindow(static_cast<uint32_t>(properties.width), static_cast<uint32_t>(properties.height));
}

void* NativeStateMivo::window(WindowProperties& properties)
{
    properties = properties_;
    return wrapper.GetWindow();
}

// Pages see the device's pointer kind: where the platform's pointers are
// coarse (phones and tablets), every page starts with touch emulation on,
// so pointer and hover media queries and touch support read as a touch
// device before the first touch arrives. Fine pointers (PCs) and "none"
// leave the browser's own mouse pointer.
#ifndef MIVO_PORT_TOUCH_EMULATION_MIVO_H
#define MIVO_PORT_TOUCH_EMULATION_MIVO_H

#include <cstdint>

namespace content {

// Whether pages of a device with these pointer types get touch emulation.
bool WantsTouchEmulation(int32_t pointer_types);

// Installs the page-created hook (once, before the engine starts).
void InstallTouchEmulation();

}  // namespace content

#endif  // MIVO_PORT_TOUCH_EMULATION_MIVO_H

// `kit_driver renderer`: a renderer started the way the browser starts one,
// through the kit's child-process launcher and the platform's launch step.
#ifndef MIVO_WEB_VIEW_KIT_DRIVER_RENDERER_START_H
#define MIVO_WEB_VIEW_KIT_DRIVER_RENDERER_START_H

#include <string>

namespace kit_driver {

// Launches program (a renderer stub) with the renderer's three channels,
// reads each channel's answer, checks the arguments the stub saw and reaps
// it. One line; 0 when the stub started, answered on all three channels,
// saw its arguments and exited with 0, else 1.
int StartRenderer(const std::string& program);

}  // namespace kit_driver

#endif

// Colour judgements for security components.
#ifndef MIVO_SERVICE_LIBS_SEC_COMP_TOOL_H
#define MIVO_SERVICE_LIBS_SEC_COMP_TOOL_H

#include "sec_comp_info.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

// True when the colours lie less than 25 apart in an HSV cone of radius
// 100 and half-angle 30 degrees (alpha ignored).
bool IsColorSimilar(const SecCompColor& color1, const SecCompColor& color2);
// Alpha below 0x99.
bool IsColorTransparent(const SecCompColor& color);
// Alpha 0.
bool IsColorFullTransparent(const SecCompColor& color);

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif

// Log labels of the security-component library: one tag per class.
#ifndef MIVO_SERVICE_LIBS_SEC_COMP_LOG_H
#define MIVO_SERVICE_LIBS_SEC_COMP_LOG_H

#include "vulog/log.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

constexpr uint32_t SEC_COMP_DOMAIN = 0xD005A05;

constexpr VuviewDFX::VuLogLabel SecCompLabel(const char* tag)
{
    return {3, SEC_COMP_DOMAIN, tag};
}

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif

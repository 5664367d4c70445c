#ifndef MIVO_SERVICE_LIBS_PASTE_BUTTON_H
#define MIVO_SERVICE_LIBS_PASTE_BUTTON_H

#include "sec_comp_base.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

class PasteButton : public SecCompBase {
public:
    bool IsTextIconTypeValid() override;
    // True when type is PASTE_COMPONENT.
    bool IsCorrespondenceType() override;
    // The base comparison, then icon, text and bg.
    bool CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const override;
};

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif

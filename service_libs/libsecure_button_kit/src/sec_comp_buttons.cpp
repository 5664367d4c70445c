// The three button kinds: their style ranges and their comparison.
#include "location_button.h"
#include "paste_button.h"
#include "save_button.h"
#include "sec_comp_log.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

namespace {
// Lower bound for text and icon alike, itself accepted: -1 passes the range check and -2 does not.
constexpr int32_t NO_STYLE = -1;
constexpr int32_t MAX_ICON = 1;
constexpr int32_t MAX_LOCATION_TEXT = 10;
// The upper bounds are inclusive, so a paste button takes text -1 or 0, and 1 is already refused.
constexpr int32_t MAX_PASTE_TEXT = 0;
constexpr int32_t MAX_SAVE_TEXT = 7;

// Checks both fields against closed ranges. Only the text limit varies by kind; the icon limit is
// shared by all three.
bool TextIconValid(const SecCompBase& button, int32_t maxText)
{
    return button.text >= NO_STYLE && button.text <= maxText && button.icon >= NO_STYLE && button.icon <= MAX_ICON;
}

// The style fields are the base's, so the other side needs no cast: the base
// comparison's kind check keeps other kinds out.
bool CompareButton(const SecCompBase& self, SecCompBase* other, bool compareRects, const char* tag)
{
    // Naming the base class makes this a non-virtual call, so it cannot come back here through a
    // button's own override. It must also run first: it turns down a null other, which the style
    // comparison below would dereference.
    if (!self.SecCompBase::CompareComponentBasicInfo(other, compareRects)) {
        VuviewDFX::VuLog::Info(SecCompLabel(tag), "[%{public}s]:SecComp base not equal.", "CompareComponentBasicInfo");
        return false;
    }
    // Style values must match exactly; no tolerance applies and -1 equals only -1.
    return self.icon == other->icon && self.text == other->text && self.bg == other->bg;
}
}  // namespace

bool LocationButton::IsTextIconTypeValid()
{
    return TextIconValid(*this, MAX_LOCATION_TEXT);
}

bool LocationButton::IsCorrespondenceType()
{
    return type == LOCATION_COMPONENT;
}

bool LocationButton::CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const
{
    return CompareButton(*this, other, compareRects, "LocationButton");
}

bool PasteButton::IsTextIconTypeValid()
{
    return TextIconValid(*this, MAX_PASTE_TEXT);
}

bool PasteButton::IsCorrespondenceType()
{
    return type == PASTE_COMPONENT;
}

bool PasteButton::CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const
{
    return CompareButton(*this, other, compareRects, "PasteButton");
}

bool SaveButton::IsTextIconTypeValid()
{
    return TextIconValid(*this, MAX_SAVE_TEXT);
}

bool SaveButton::IsCorrespondenceType()
{
    return type == SAVE_COMPONENT;
}

bool SaveButton::CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const
{
    return CompareButton(*this, other, compareRects, "SaveButton");
}

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

// A security component's descriptor: its kind, look and placement, read
// from and written to its JSON form, with style checks per kind and a
// comparison of two descriptors.
#ifndef MIVO_SERVICE_LIBS_SEC_COMP_BASE_H
#define MIVO_SERVICE_LIBS_SEC_COMP_BASE_H

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sec_comp_info.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

class JsonTagConstants {
public:
    static const std::string JSON_RECT;
    static const std::string JSON_SC_TYPE;
    static const std::string JSON_NODE_ID;
    static const std::string JSON_RECT_X;
    static const std::string JSON_RECT_Y;
    static const std::string JSON_RECT_WIDTH;
    static const std::string JSON_RECT_HEIGHT;
    static const std::string JSON_WINDOW_RECT;
    static const std::string JSON_SIZE_TAG;
    static const std::string JSON_FONT_SIZE_TAG;
    static const std::string JSON_ICON_SIZE_TAG;
    static const std::string JSON_PADDING_SIZE_TAG;
    static const std::string JSON_PADDING_LEFT_TAG;
    static const std::string JSON_PADDING_TOP_TAG;
    static const std::string JSON_PADDING_RIGHT_TAG;
    static const std::string JSON_PADDING_BOTTOM_TAG;
    static const std::string JSON_TEXT_ICON_PADDING_TAG;
    static const std::string JSON_RECT_WIDTH_TAG;
    static const std::string JSON_RECT_HEIGHT_TAG;
    static const std::string JSON_COLORS_TAG;
    static const std::string JSON_FONT_COLOR_TAG;
    static const std::string JSON_ICON_COLOR_TAG;
    static const std::string JSON_BG_COLOR_TAG;
    static const std::string JSON_BORDER_TAG;
    static const std::string JSON_BORDER_WIDTH_TAG;
    static const std::string JSON_PARENT_TAG;
    static const std::string JSON_PARENT_EFFECT_TAG;
    static const std::string JSON_STYLE_TAG;
    static const std::string JSON_TEXT_TAG;
    static const std::string JSON_ICON_TAG;
    static const std::string JSON_BG_TAG;
    static const std::string JSON_WINDOW_ID;
};

class SecCompBase {
public:
    virtual ~SecCompBase() = default;

    // Fills the members in document order; after a failure the members read
    // before the failing key hold their new values. The kind is not checked
    // against the class (IsCorrespondenceType does that).
    bool FromJson(const nlohmann::json& jsonComponent);
    // Writes every member under its key into a null or object value; other
    // keys stay. Any other value is left as it is.
    void ToJson(nlohmann::json& jsonRes) const;
    // The compact text of ToJson into a fresh value, keys sorted.
    std::string ToJsonStr() const;
    // Kind, sizes, colours and border exactly; rectangles within 0.001, and
    // only when compareRects is true.
    virtual bool CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const;
    virtual bool IsTextIconTypeValid() = 0;
    virtual bool IsCorrespondenceType() = 0;

    // Each is false, with the tag-invalid line, when the key is missing or
    // of another kind.
    bool ParseDimension(const nlohmann::json& json, const std::string& tag, double& res);
    bool ParseColor(const nlohmann::json& json, const std::string& tag, SecCompColor& res);
    bool ParseBool(const nlohmann::json& json, const std::string& tag, bool& res);
    bool ParsePadding(const nlohmann::json& json, const std::string& tag, PaddingSize& res);
    bool ParseRect(const nlohmann::json& json, const std::string& tag, SecCompRect& rect);
    bool ParseSize(const nlohmann::json& json, const std::string& tag);
    bool ParseColors(const nlohmann::json& json, const std::string& tag);
    bool ParseBorders(const nlohmann::json& json, const std::string& tag);
    bool ParseParent(const nlohmann::json& json, const std::string& tag);
    bool ParseStyle(const nlohmann::json& json, const std::string& tag);

    // size
    double fontSize = 0.0;
    double iconSize = 0.0;
    PaddingSize padding;
    double textIconSpace = 0.0;

    // colors
    SecCompColor fontColor = {{0, 0, 0, 0}};
    SecCompColor iconColor = {{0, 0, 0, 0}};
    SecCompColor bgColor = {{0, 0, 0, 0}};

    // border
    double borderWidth = 0.0;

    // parent
    bool parentEffect = false;

    SecCompType type = UNKNOWN_SC_TYPE;
    SecCompRect rect;
    SecCompRect windowRect;

    // style
    int32_t text = -1;
    int32_t icon = -1;
    int32_t bg = -1;

    int32_t windowId = 0;
    int32_t nodeId = 0;
};

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

#endif

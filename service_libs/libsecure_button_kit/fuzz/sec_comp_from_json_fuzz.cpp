// Arbitrary JSON into FromJson, against a model of what it must accept:
// every key of its kind and in range, the style within the paste button's
// limits. An accepted document writes back a text that reads again as an
// equal descriptor.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "paste_button.h"

namespace {

using Json = nlohmann::json;

// Aborts rather than returning, so the fuzzer records the input as a crash; unlike assert, it also
// works in builds with NDEBUG.
void Check(bool holds, const char* what)
{
    if (!holds) {
        fprintf(stderr, "fuzz check failed: %s\n", what);
        abort();
    }
}

// Null for a missing key and for a value that is not an object, so lookups can be nested. The
// pointer leads into json and lives as long as it does.
const Json* Find(const Json& json, const char* key)
{
    if (!json.is_object()) {
        return nullptr;
    }
    auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
}

// An integer does not count: 8.0 passes, 8 fails.
bool IsFloat(const Json& json, const char* key)
{
    const Json* value = Find(json, key);
    return value != nullptr && value->is_number_float();
}

// In range of int32 (truncated) or, for colours, of uint32.
bool NumberFits(const Json* value, bool color)
{
    if (value == nullptr || !value->is_number()) {
        return false;
    }
    // Integers pass whatever their size, because the reader narrows them instead of refusing them.
    if (!value->is_number_float()) {
        return true;
    }
    // Truncation comes before the range test, so -0.5 is a valid colour (0) and 2147483647.5 a
    // valid int32.
    double d = std::trunc(value->get<double>());
    return color ? d >= 0.0 && d <= 4294967295.0 : d >= -2147483648.0 && d <= 2147483647.0;
}

// Call only after NumberFits: value must not be null, and a double outside int32 has no defined
// cast. 2.9 gives 2, and the integer 4294967298 keeps its low 32 bits, also 2.
int32_t Int(const Json* value)
{
    return value->is_number_float() ? static_cast<int32_t>(value->get<double>())
                                    : static_cast<int32_t>(value->get<int64_t>());
}

bool Rect(const Json& json, const char* key)
{
    const Json* rect = Find(json, key);
    return rect != nullptr && rect->is_object() && IsFloat(*rect, "x") && IsFloat(*rect, "y") &&
           IsFloat(*rect, "width") && IsFloat(*rect, "height");
}

bool ModelAccepts(const Json& doc)
{
    const Json* type = Find(doc, "type");
    // The || order matters: NumberFits has to refuse a bad type before Int looks at it.
    if (!NumberFits(type, false) || Int(type) < 1 || Int(type) > 3 || !NumberFits(Find(doc, "nodeId"), false) ||
        !Rect(doc, "rect") || !Rect(doc, "windowRect")) {
        return false;
    }
    const Json* size = Find(doc, "size");
    if (size == nullptr || !IsFloat(*size, "fontSize") || !IsFloat(*size, "iconSize") ||
        !IsFloat(*size, "textIconSpace")) {
        return false;
    }
    const Json* padding = Find(*size, "paddingSize");
    if (padding == nullptr || !IsFloat(*padding, "top") || !IsFloat(*padding, "right") ||
        !IsFloat(*padding, "bottom") || !IsFloat(*padding, "left")) {
        return false;
    }
    const Json* colors = Find(doc, "colors");
    if (colors == nullptr || !NumberFits(Find(*colors, "fontColor"), true) ||
        !NumberFits(Find(*colors, "iconColor"), true) || !NumberFits(Find(*colors, "bgColor"), true)) {
        return false;
    }
    const Json* border = Find(doc, "border");
    const Json* parent = Find(doc, "parent");
    const Json* effect = parent == nullptr ? nullptr : Find(*parent, "parentEffect");
    if (border == nullptr || !IsFloat(*border, "borderWidth") || effect == nullptr || !effect->is_boolean()) {
        return false;
    }
    const Json* style = Find(doc, "style");
    const Json* text = style == nullptr ? nullptr : Find(*style, "text");
    const Json* icon = style == nullptr ? nullptr : Find(*style, "icon");
    const Json* bg = style == nullptr ? nullptr : Find(*style, "bg");
    // Text may be -1 to 0, icon -1 to 1 and bg -1 to 2; again each Int runs only once all three
    // have passed NumberFits.
    if (!NumberFits(text, false) || !NumberFits(icon, false) || !NumberFits(bg, false) || Int(text) < -1 ||
        Int(text) > 0 || Int(icon) < -1 || Int(icon) > 1 || Int(bg) < -1 || Int(bg) > 2) {
        return false;
    }
    return NumberFits(Find(doc, "windowId"), false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // With exceptions switched off, malformed input yields a discarded value, which ends the run
    // quietly.
    Json doc = Json::parse(bytes, bytes + size, nullptr, false);
    if (doc.is_discarded()) {
        return 0;
    }
    MIVO::Security::SecurityComponent::PasteButton button;
    bool accepted = button.FromJson(doc);
    // Equality catches both directions: a document wrongly refused and one wrongly accepted.
    Check(accepted == ModelAccepts(doc), "FromJson disagrees with the model");
    if (accepted) {
        MIVO::Security::SecurityComponent::PasteButton again;
        // This parse does throw, so malformed text from ToJsonStr also stops the fuzzer.
        Check(again.FromJson(Json::parse(button.ToJsonStr())), "a written text does not read back");
        Check(again.CompareComponentBasicInfo(&button, true), "a written text reads back different");
    }
    return 0;
}

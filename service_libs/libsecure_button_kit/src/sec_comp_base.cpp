/*
 * Reads a component's descriptor from JSON, writes it back and compares two descriptors. FromJson
 * hands each part of the document to a Parse method, which looks up its keys, checks their kinds
 * and stores straight into the object; the first failure ends the reading. Writing has two paths
 * that must agree: ToJson fills a JSON value, while ToJsonStr produces the same text directly with
 * ObjectText and AppendDouble. A new member therefore needs its place in FromJson, ToJson and
 * ToJsonStr, and in the last at its sorted position.
 */
#include "sec_comp_base.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sec_comp_log.h"

namespace MIVO {
namespace Security {
namespace SecurityComponent {

// These strings are constructed during start-up, so a static initializer in another source file
// must not rely on them being ready.
const std::string JsonTagConstants::JSON_RECT = "rect";
const std::string JsonTagConstants::JSON_SC_TYPE = "type";
const std::string JsonTagConstants::JSON_NODE_ID = "nodeId";
const std::string JsonTagConstants::JSON_RECT_X = "x";
const std::string JsonTagConstants::JSON_RECT_Y = "y";
const std::string JsonTagConstants::JSON_RECT_WIDTH = "width";
const std::string JsonTagConstants::JSON_RECT_HEIGHT = "height";
const std::string JsonTagConstants::JSON_WINDOW_RECT = "windowRect";
const std::string JsonTagConstants::JSON_SIZE_TAG = "size";
const std::string JsonTagConstants::JSON_FONT_SIZE_TAG = "fontSize";
const std::string JsonTagConstants::JSON_ICON_SIZE_TAG = "iconSize";
const std::string JsonTagConstants::JSON_PADDING_SIZE_TAG = "paddingSize";
const std::string JsonTagConstants::JSON_PADDING_LEFT_TAG = "left";
const std::string JsonTagConstants::JSON_PADDING_TOP_TAG = "top";
const std::string JsonTagConstants::JSON_PADDING_RIGHT_TAG = "right";
const std::string JsonTagConstants::JSON_PADDING_BOTTOM_TAG = "bottom";
// This key is textIconSpace and sits beside paddingSize inside size, not within it.
const std::string JsonTagConstants::JSON_TEXT_ICON_PADDING_TAG = "textIconSpace";
const std::string JsonTagConstants::JSON_RECT_WIDTH_TAG = "width";
const std::string JsonTagConstants::JSON_RECT_HEIGHT_TAG = "height";
const std::string JsonTagConstants::JSON_COLORS_TAG = "colors";
const std::string JsonTagConstants::JSON_FONT_COLOR_TAG = "fontColor";
const std::string JsonTagConstants::JSON_ICON_COLOR_TAG = "iconColor";
const std::string JsonTagConstants::JSON_BG_COLOR_TAG = "bgColor";
const std::string JsonTagConstants::JSON_BORDER_TAG = "border";
const std::string JsonTagConstants::JSON_BORDER_WIDTH_TAG = "borderWidth";
const std::string JsonTagConstants::JSON_PARENT_TAG = "parent";
const std::string JsonTagConstants::JSON_PARENT_EFFECT_TAG = "parentEffect";
const std::string JsonTagConstants::JSON_STYLE_TAG = "style";
const std::string JsonTagConstants::JSON_TEXT_TAG = "text";
const std::string JsonTagConstants::JSON_ICON_TAG = "icon";
const std::string JsonTagConstants::JSON_BG_TAG = "bg";
const std::string JsonTagConstants::JSON_WINDOW_ID = "windowId";

namespace {
using Json = nlohmann::json;
using Tags = JsonTagConstants;
constexpr VuviewDFX::VuLogLabel LABEL = SecCompLabel("SecCompBase");
constexpr double RECT_TOLERANCE = 0.001;
// -1 is also the member's default, so a descriptor whose bg was never set passes the check in
// ParseStyle.
constexpr int32_t MIN_BG = -1;
constexpr int32_t MAX_BG = 2;
constexpr int LOG_LEVEL_DEBUG = 3;

using KindCheck = bool (Json::*)() const noexcept;

// The key's value when json is an object holding it with the wanted kind;
// otherwise null, with the tag-invalid line for the operation.
const Json* Member(const Json& json, const std::string& tag, KindCheck kind, const char* operation)
{
    if (json.is_object()) {
        auto it = json.find(tag);
        // The kind is a pointer to one of nlohmann-json's is_ methods, which lets one lookup serve
        // numbers, floats, booleans and objects.
        if (it != json.end() && ((*it).*kind)()) {
            // Points into the caller's document, so it must not be kept after the document changes
            // or goes away.
            return &*it;
        }
    }
    VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:json: %{public}s tag invalid.", operation, tag.c_str());
    return nullptr;
}

// A floating-point number is truncated toward zero; one outside the
// target's range has no value there and is refused.
bool ToInt32(const Json& number, int32_t& out)
{
    if (number.is_number_float()) {
        double value = number.get<double>();
        // The bounds are open and one past the int32 range because the fraction is dropped
        // afterwards: 2147483647.9 becomes 2147483647 and -2147483648.5 becomes -2147483648. The
        // negated form also refuses NaN, for which both comparisons are false. Casting a double
        // beyond these bounds would be undefined.
        if (!(value > -2147483649.0 && value < 2147483648.0)) {
            return false;
        }
        out = static_cast<int32_t>(value);
    } else if (number.is_number_unsigned()) {
        // Integers are narrowed to their low 32 bits, not refused: 4294967298 gives 2.
        out = static_cast<int32_t>(number.get<uint64_t>());
    } else {
        out = static_cast<int32_t>(number.get<int64_t>());
    }
    return true;
}

// Same scheme as ToInt32 for the unsigned range. On false, out is untouched.
bool ToUint32(const Json& number, uint32_t& out)
{
    if (number.is_number_float()) {
        double value = number.get<double>();
        // Anything above -1.0 truncates to zero or more, so -0.5 gives 0 while -1.0 is refused.
        if (!(value > -1.0 && value < 4294967296.0)) {
            return false;
        }
        out = static_cast<uint32_t>(value);
    } else if (number.is_number_unsigned()) {
        out = static_cast<uint32_t>(number.get<uint64_t>());
    } else {
        // A negative integer wraps modulo 2^32: -1 becomes 0xFFFFFFFF.
        out = static_cast<uint32_t>(number.get<int64_t>());
    }
    return true;
}

// An int32 member from a number; false, with the tag-invalid line, when it
// is missing, of another kind or out of range.
bool ReadInt32(const Json& json, const std::string& tag, int32_t& out, const char* operation)
{
    const Json* number = Member(json, tag, &Json::is_number, operation);
    if (number == nullptr) {
        return false;
    }
    // Member has logged nothing at this point, since the key exists and is a number; the range
    // failure needs its own line.
    if (!ToInt32(*number, out)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:json: %{public}s tag invalid.", operation, tag.c_str());
        return false;
    }
    return true;
}

// The tolerance itself is already too far apart. A NaN or infinite side never agrees, not even
// with itself, because the difference is NaN.
bool RectsAgree(const SecCompRect& a, const SecCompRect& b)
{
    auto near = [](double x, double y) { return std::fabs(x - y) < RECT_TOLERANCE; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.height, b.height);
}

// Each inner pair starts with a string, which makes nlohmann-json build an object here and not an
// array.
Json RectJson(const SecCompRect& rect)
{
    return Json{{Tags::JSON_RECT_X, rect.x},
                {Tags::JSON_RECT_Y, rect.y},
                {Tags::JSON_RECT_WIDTH, rect.width},
                {Tags::JSON_RECT_HEIGHT, rect.height}};
}
}  // namespace

// Only a number written with a fraction or exponent is a float to nlohmann-json: 16.0 is accepted,
// 16 is refused. This is why the writer has to put ".0" on integral values.
bool SecCompBase::ParseDimension(const Json& json, const std::string& tag, double& res)
{
    // __FUNCTION__ makes the log line name this method, even when the key belongs to a rectangle
    // or a padding.
    const Json* value = Member(json, tag, &Json::is_number_float, __FUNCTION__);
    if (value == nullptr) {
        return false;
    }
    res = value->get<double>();
    return true;
}

bool SecCompBase::ParseColor(const Json& json, const std::string& tag, SecCompColor& res)
{
    const Json* value = Member(json, tag, &Json::is_number, __FUNCTION__);
    // Converted into a local first, so res keeps its old colour when the number is refused.
    uint32_t color = 0;
    if (value == nullptr) {
        return false;
    }
    if (!ToUint32(*value, color)) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:json: %{public}s tag invalid.", __FUNCTION__, tag.c_str());
        return false;
    }
    res.value = color;
    return true;
}

// Takes true and false only; 0 and 1 are numbers and are refused.
bool SecCompBase::ParseBool(const Json& json, const std::string& tag, bool& res)
{
    const Json* value = Member(json, tag, &Json::is_boolean, __FUNCTION__);
    if (value == nullptr) {
        return false;
    }
    res = value->get<bool>();
    return true;
}

bool SecCompBase::ParsePadding(const Json& json, const std::string& tag, PaddingSize& res)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    // The null test must stay first, as the rest of the chain dereferences object. If right fails,
    // top has already been replaced while bottom and left are still old.
    return object != nullptr && ParseDimension(*object, Tags::JSON_PADDING_TOP_TAG, res.top) &&
           ParseDimension(*object, Tags::JSON_PADDING_RIGHT_TAG, res.right) &&
           ParseDimension(*object, Tags::JSON_PADDING_BOTTOM_TAG, res.bottom) &&
           ParseDimension(*object, Tags::JSON_PADDING_LEFT_TAG, res.left);
}

bool SecCompBase::ParseRect(const Json& json, const std::string& tag, SecCompRect& rect)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    return object != nullptr && ParseDimension(*object, Tags::JSON_RECT_X, rect.x) &&
           ParseDimension(*object, Tags::JSON_RECT_Y, rect.y) &&
           ParseDimension(*object, Tags::JSON_RECT_WIDTH, rect.width) &&
           ParseDimension(*object, Tags::JSON_RECT_HEIGHT, rect.height);
}

bool SecCompBase::ParseSize(const Json& json, const std::string& tag)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    // The inner keys are looked up in the size object, and ParsePadding then goes one level deeper
    // into the same object.
    return object != nullptr && ParseDimension(*object, Tags::JSON_FONT_SIZE_TAG, fontSize) &&
           ParseDimension(*object, Tags::JSON_ICON_SIZE_TAG, iconSize) &&
           ParseDimension(*object, Tags::JSON_TEXT_ICON_PADDING_TAG, textIconSpace) &&
           ParsePadding(*object, Tags::JSON_PADDING_SIZE_TAG, padding);
}

bool SecCompBase::ParseColors(const Json& json, const std::string& tag)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    return object != nullptr && ParseColor(*object, Tags::JSON_FONT_COLOR_TAG, fontColor) &&
           ParseColor(*object, Tags::JSON_ICON_COLOR_TAG, iconColor) &&
           ParseColor(*object, Tags::JSON_BG_COLOR_TAG, bgColor);
}

bool SecCompBase::ParseBorders(const Json& json, const std::string& tag)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    return object != nullptr && ParseDimension(*object, Tags::JSON_BORDER_WIDTH_TAG, borderWidth);
}

bool SecCompBase::ParseParent(const Json& json, const std::string& tag)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    return object != nullptr && ParseBool(*object, Tags::JSON_PARENT_EFFECT_TAG, parentEffect);
}

// All three numbers are collected before any is stored, so a missing or non-numeric value leaves
// text, icon and bg as they were. A value that fails the later limit checks does stay in its
// member.
bool SecCompBase::ParseStyle(const Json& json, const std::string& tag)
{
    const Json* object = Member(json, tag, &Json::is_object, __FUNCTION__);
    if (object == nullptr) {
        return false;
    }
    // A missing, non-numeric or out-of-range style value names the style.
    int32_t values[3] = {0, 0, 0};
    const std::string* keys[3] = {&Tags::JSON_TEXT_TAG, &Tags::JSON_ICON_TAG, &Tags::JSON_BG_TAG};
    for (int i = 0; i < 3; ++i) {
        auto it = object->find(*keys[i]);
        // The end test has to precede the use of it. Searching object directly, and not through
        // Member, lets the log line carry the style's tag in place of the inner key.
        if (it == object->end() || !it->is_number() || !ToInt32(*it, values[i])) {
            VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:json: %{public}s tag invalid.", __FUNCTION__, tag.c_str());
            return false;
        }
    }
    // IsTextIconTypeValid takes no arguments and judges the members, so text and icon have to be
    // stored before the call. It is virtual: each kind of component sets its own limits.
    text = values[0];
    icon = values[1];
    if (!IsTextIconTypeValid()) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:text or icon is invalid.", __FUNCTION__);
        return false;
    }
    bg = values[2];
    if (bg < MIN_BG || bg > MAX_BG) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:bg is invalid.", __FUNCTION__);
        return false;
    }
    return true;
}

bool SecCompBase::FromJson(const Json& jsonComponent)
{
    // The document's text is made only for a line that will be sent.
    if (VuLogIsLoggable(LABEL.domain, LABEL.tag, LOG_LEVEL_DEBUG)) {
        // The replace handler substitutes invalid UTF-8 in the document's strings; the default
        // handler would throw from a mere log line.
        VuviewDFX::VuLog::Debug(LABEL, "[%{public}s]:Button info %{public}s.", __FUNCTION__,
                                jsonComponent.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    }
    int32_t kind = 0;
    if (!ReadInt32(jsonComponent, Tags::JSON_SC_TYPE, kind, __FUNCTION__)) {
        return false;
    }
    // Kinds 1 to 3 pass. 0, the kind of a freshly made descriptor, does not, so its written text
    // can't be read back until type is set.
    if (kind < LOCATION_COMPONENT || kind > SAVE_COMPONENT) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:scType value is invalid.", __FUNCTION__);
        return false;
    }
    type = static_cast<SecCompType>(kind);
    // The order decides what a failure leaves behind: with a bad border the ids, rectangles, sizes
    // and colours before it are new, while parentEffect, the style and windowId are old.
    if (!ReadInt32(jsonComponent, Tags::JSON_NODE_ID, nodeId, __FUNCTION__) ||
        !ParseRect(jsonComponent, Tags::JSON_RECT, rect) ||
        !ParseRect(jsonComponent, Tags::JSON_WINDOW_RECT, windowRect) ||
        !ParseSize(jsonComponent, Tags::JSON_SIZE_TAG) || !ParseColors(jsonComponent, Tags::JSON_COLORS_TAG) ||
        !ParseBorders(jsonComponent, Tags::JSON_BORDER_TAG) || !ParseParent(jsonComponent, Tags::JSON_PARENT_TAG) ||
        !ParseStyle(jsonComponent, Tags::JSON_STYLE_TAG)) {
        return false;
    }
    return ReadInt32(jsonComponent, Tags::JSON_WINDOW_ID, windowId, __FUNCTION__);
}

void SecCompBase::ToJson(Json& jsonRes) const
{
    // Indexing an array or a number with a string key makes nlohmann-json throw; a null value
    // turns into an object at the first assignment below.
    if (!jsonRes.is_null() && !jsonRes.is_object()) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:json is not an object.", __FUNCTION__);
        return;
    }
    jsonRes[Tags::JSON_SC_TYPE] = static_cast<int32_t>(type);
    jsonRes[Tags::JSON_NODE_ID] = nodeId;
    jsonRes[Tags::JSON_RECT] = RectJson(rect);
    jsonRes[Tags::JSON_WINDOW_RECT] = RectJson(windowRect);
    // The order inside these braces has no effect on the output, since the object sorts its keys.
    // ToJsonStr has no such help.
    jsonRes[Tags::JSON_SIZE_TAG] = Json{{Tags::JSON_FONT_SIZE_TAG, fontSize},
                                        {Tags::JSON_ICON_SIZE_TAG, iconSize},
                                        {Tags::JSON_TEXT_ICON_PADDING_TAG, textIconSpace},
                                        {Tags::JSON_PADDING_SIZE_TAG,
                                         Json{{Tags::JSON_PADDING_TOP_TAG, padding.top},
                                              {Tags::JSON_PADDING_RIGHT_TAG, padding.right},
                                              {Tags::JSON_PADDING_BOTTOM_TAG, padding.bottom},
                                              {Tags::JSON_PADDING_LEFT_TAG, padding.left}}}};
    // Colours go out as plain unsigned decimals: 0xFF007DFF is written as 4278222335.
    jsonRes[Tags::JSON_COLORS_TAG] = Json{{Tags::JSON_FONT_COLOR_TAG, fontColor.value},
                                          {Tags::JSON_ICON_COLOR_TAG, iconColor.value},
                                          {Tags::JSON_BG_COLOR_TAG, bgColor.value}};
    jsonRes[Tags::JSON_BORDER_TAG] = Json{{Tags::JSON_BORDER_WIDTH_TAG, borderWidth}};
    jsonRes[Tags::JSON_PARENT_TAG] = Json{{Tags::JSON_PARENT_EFFECT_TAG, parentEffect}};
    jsonRes[Tags::JSON_STYLE_TAG] = Json{{Tags::JSON_TEXT_TAG, text}, {Tags::JSON_ICON_TAG, icon},
                                         {Tags::JSON_BG_TAG, bg}};
    jsonRes[Tags::JSON_WINDOW_ID] = windowId;
}

namespace {
// nlohmann-json's text of a double: the shortest digits that read back,
// fixed notation while the decimal point lies within 15 digits of them
// (and no more than 4 places left of the first), with ".0" on integral
// values, else d.ddde+XX; "null" for values JSON cannot carry.
void AppendDouble(std::string& out, double value)
{
    // ParseDimension refuses null, so a descriptor with a NaN or infinite size does not read back.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    if (value == 0.0) {
        // 0.0 and -0.0 compare equal, so the sign has to come from signbit.
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    char buffer[32];
    // Without a precision argument to_chars gives the shortest digits that restore the value, in
    // the form d.ddde+XX. It writes no terminator, so one byte is held back for the one atoi needs
    // below.
    auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value, std::chars_format::scientific);
    (void)error;  // 31 bytes hold any double
    *end = '\0';
    const char* cursor = buffer;
    // The sign goes out at once, leaving the steps below with a positive number.
    if (*cursor == '-') {
        out += '-';
        ++cursor;
    }
    // Gathers the digits without their point: 100.5 arrives as 1.005e+02 and leaves "1005", with
    // mark on the 'e'.
    std::string digits;
    const char* mark = cursor;
    while (mark < end && *mark != 'e') {
        if (*mark != '.') {
            digits += *mark;
        }
        ++mark;
    }
    // atoi accepts the sign, so "+02" gives 2. For 100.5 that makes k = 4 digits and n = 3 of them
    // before the point.
    int exponent = std::atoi(mark + 1);
    int k = static_cast<int>(digits.size());
    int n = exponent + 1;  // digits before the decimal point
    if (k <= n && n <= 15) {
        // Integral value: 2000.0 has digits "2" and n = 4, so three zeros and ".0" follow. 1e15
        // has n = 16 and takes the exponent form.
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (n > 0 && n <= 15) {
        // Here k is greater than n, so digits remain after the point: "1005" with n = 3 splits
        // into 100 and 5.
        out.append(digits, 0, static_cast<size_t>(n));
        out += '.';
        out.append(digits, static_cast<size_t>(n), std::string::npos);
    } else if (n > -4 && n <= 0) {
        // Small value: 0.001 has n = -2, giving "0.", two zeros and "1". 0.00001 has n = -4 and
        // goes to the exponent form.
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        // Exponent form, for example 1.5e+20 from digits "15" and n = 21; a single digit gets no
        // point, as in 1e-05.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        // The longest tail, such as "e+308", takes five characters and the terminator.
        char tail[8];
        snprintf(tail, sizeof(tail), "e%c%02d", n - 1 < 0 ? '-' : '+', std::abs(n - 1));
        out += tail;
    }
}

// Writes "{" then the members given as key and writer, keys already in
// nlohmann-json's (sorted) order, then "}".
class ObjectText {
public:
    explicit ObjectText(std::string& out) : out_(out) { out_ += '{'; }
    // The brace is written when the object leaves its scope, so the nesting of blocks in the code
    // is the nesting of the text. A nested ObjectText must end before its parent writes another
    // key.
    ~ObjectText() { out_ += '}'; }
    // A copy would write a second closing brace.
    ObjectText(const ObjectText&) = delete;
    ObjectText& operator=(const ObjectText&) = delete;

    // Puts a comma before every key but the first and returns the text, to which the caller must
    // append exactly one value. Keys are not escaped, so they may hold no quotes, backslashes or
    // control characters.
    std::string& Key(const std::string& key)
    {
        out_ += first_ ? "\"" : ",\"";
        first_ = false;
        out_ += key;
        out_ += "\":";
        return out_;
    }
    void Double(const std::string& key, double value) { AppendDouble(Key(key), value); }
    template <typename Integer>
    void Number(const std::string& key, Integer value)
    {
        // Meant for integers: std::to_string turns a bool into 1 or 0, which is why ToJsonStr
        // spells out parentEffect itself.
        Key(key) += std::to_string(value);
    }

private:
    // The text is borrowed and must outlive this object, whose destructor still writes to it.
    std::string& out_;
    bool first_ = true;
};

// Height comes first because the keys have to appear sorted; RectJson may list them in any order.
void AppendRect(std::string& out, const SecCompRect& rect)
{
    ObjectText object(out);
    object.Double(Tags::JSON_RECT_HEIGHT, rect.height);
    object.Double(Tags::JSON_RECT_WIDTH, rect.width);
    object.Double(Tags::JSON_RECT_X, rect.x);
    object.Double(Tags::JSON_RECT_Y, rect.y);
}
}  // namespace

// The text nlohmann-json dumps for the value ToJson fills, written straight
// out: building the value first took as long as parsing the document.
std::string SecCompBase::ToJsonStr() const
{
    std::string out;
    out.reserve(512);
    {
        // The block around root makes its closing brace land in out before the return. In the
        // function's own scope, the brace could come after out had been moved to the caller.
        ObjectText root(out);
        {
            ObjectText border(root.Key(Tags::JSON_BORDER_TAG));
            border.Double(Tags::JSON_BORDER_WIDTH_TAG, borderWidth);
        }
        {
            ObjectText colors(root.Key(Tags::JSON_COLORS_TAG));
            colors.Number(Tags::JSON_BG_COLOR_TAG, bgColor.value);
            colors.Number(Tags::JSON_FONT_COLOR_TAG, fontColor.value);
            colors.Number(Tags::JSON_ICON_COLOR_TAG, iconColor.value);
        }
        root.Number(Tags::JSON_NODE_ID, nodeId);
        {
            ObjectText parent(root.Key(Tags::JSON_PARENT_TAG));
            // The literal words keep the value a JSON boolean, the only kind ParseBool accepts.
            parent.Key(Tags::JSON_PARENT_EFFECT_TAG) += parentEffect ? "true" : "false";
        }
        AppendRect(root.Key(Tags::JSON_RECT), rect);
        {
            ObjectText size(root.Key(Tags::JSON_SIZE_TAG));
            size.Double(Tags::JSON_FONT_SIZE_TAG, fontSize);
            size.Double(Tags::JSON_ICON_SIZE_TAG, iconSize);
            {
                ObjectText paddingText(size.Key(Tags::JSON_PADDING_SIZE_TAG));
                paddingText.Double(Tags::JSON_PADDING_BOTTOM_TAG, padding.bottom);
                paddingText.Double(Tags::JSON_PADDING_LEFT_TAG, padding.left);
                paddingText.Double(Tags::JSON_PADDING_RIGHT_TAG, padding.right);
                paddingText.Double(Tags::JSON_PADDING_TOP_TAG, padding.top);
            }
            size.Double(Tags::JSON_TEXT_ICON_PADDING_TAG, textIconSpace);
        }
        {
            ObjectText style(root.Key(Tags::JSON_STYLE_TAG));
            style.Number(Tags::JSON_BG_TAG, bg);
            style.Number(Tags::JSON_ICON_TAG, icon);
            style.Number(Tags::JSON_TEXT_TAG, text);
        }
        root.Number(Tags::JSON_SC_TYPE, static_cast<int32_t>(type));
        // windowId precedes windowRect because the sort goes by character code and 'I' is below
        // 'R'.
        root.Number(Tags::JSON_WINDOW_ID, windowId);
        AppendRect(root.Key(Tags::JSON_WINDOW_RECT), windowRect);
    }
    return out;
}

// nodeId, windowId, parentEffect and the style values take no part here; a derived class adds what
// it needs, as PasteButton does for the style.
bool SecCompBase::CompareComponentBasicInfo(SecCompBase* other, bool compareRects) const
{
    if (other == nullptr) {
        VuviewDFX::VuLog::Error(LABEL, "[%{public}s]:other is nullptr.", __FUNCTION__);
        return false;
    }
    // Without compareRects the other's rectangles are compared with themselves, which lets one
    // expression serve both cases; they agree as long as their values are finite.
    const SecCompRect& ownRect = compareRects ? rect : other->rect;
    const SecCompRect& ownWindowRect = compareRects ? windowRect : other->windowRect;
    // Sizes are compared without tolerance, which still holds after a round trip through the text
    // because AppendDouble writes digits that restore the exact double. Comparing value covers all
    // four colour channels, alpha included.
    return type == other->type && fontSize == other->fontSize && iconSize == other->iconSize &&
           textIconSpace == other->textIconSpace && padding.top == other->padding.top &&
           padding.right == other->padding.right && padding.bottom == other->padding.bottom &&
           padding.left == other->padding.left && fontColor.value == other->fontColor.value &&
           bgColor.value == other->bgColor.value && iconColor.value == other->iconColor.value &&
           borderWidth == other->borderWidth && RectsAgree(ownRect, other->rect) &&
           RectsAgree(ownWindowRect, other->windowRect);
}

}  // namespace SecurityComponent
}  // namespace Security
}  // namespace MIVO

/*
 * Converts between DevTools JSON and CefValue trees, in both directions. JsonToValue and
 * ValueToJson start recursive walkers at depth 0, and both walkers stop at the same depth limit.
 * RemoteObjectToValue reads the description of a JavaScript result, handles the cases plain JSON
 * cannot carry, and hands ordinary values to JsonToValue. The trip is not lossless: binary data
 * comes back as a list of numbers, and non-finite doubles become null.
 */
#include "kit/value_conversion.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>

using devtools::Json;

namespace cef_kit {
namespace {

// Whole numbers in int range become ints, so 3.0 is stored as int 3 while 2.5 stays a double.
// Negative zero stays a double because an int would lose its sign; NaN and the infinities also end
// up as doubles.
void SetNumber(CefRefPtr<CefValue> v, double d)
{
    if (std::isfinite(d) && d == std::floor(d) && d >= INT_MIN && d <= INT_MAX && !(d == 0 && std::signbit(d))) {
        v->SetInt(static_cast<int>(d));
    } else {
        v->SetDouble(d);
    }
}

}  // namespace

namespace {
// The root is at depth 0 and the tests use >, so depth 64 is still converted.
constexpr int kMaxDepth = 64;  // deeper parts become null values
}

static CefRefPtr<CefValue> JsonToValueAt(const Json& json, int depth)
{
    CefRefPtr<CefValue> v = CefValue::Create();
    if (depth > kMaxDepth) return v;
    switch (json.type()) {
        case Json::value_t::boolean: v->SetBool(json.get<bool>()); break;
        case Json::value_t::number_integer: {
            int64_t n = json.get<int64_t>();
            if (n >= INT_MIN && n <= INT_MAX) {
                v->SetInt(static_cast<int>(n));
            } else {
                // Past int range the number moves to a double, which is exact only up to 2^53 in
                // size.
                v->SetDouble(static_cast<double>(n));
            }
            break;
        }
        case Json::value_t::number_unsigned: {
            uint64_t n = json.get<uint64_t>();
            // Only the upper bound needs a test here, as an unsigned number cannot be negative:
            // 2147483647 stays an int, 2147483648 becomes a double.
            if (n <= static_cast<uint64_t>(INT_MAX)) {
                v->SetInt(static_cast<int>(n));
            } else {
                v->SetDouble(static_cast<double>(n));
            }
            break;
        }
        case Json::value_t::number_float: SetNumber(v, json.get<double>()); break;
        case Json::value_t::string: v->SetString(json.get<std::string>()); break;
        case Json::value_t::array: {
            CefRefPtr<CefListValue> list = CefListValue::Create();
            size_t i = 0;
            for (const Json& item : json) list->SetValue(i++, JsonToValueAt(item, depth + 1));
            v->SetList(list);
            break;
        }
        case Json::value_t::object: {
            CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
            for (auto it = json.begin(); it != json.end(); ++it) dict->SetValue(it.key(), JsonToValueAt(it.value(), depth + 1));
            v->SetDictionary(dict);
            break;
        }
        default: v->SetNull(); break;
    }
    return v;
}

CefRefPtr<CefValue> JsonToValue(const Json& json) { return JsonToValueAt(json, 0); }

// Fields that are missing or of the wrong type read as empty strings and match no branch, so bad
// input yields the untouched value from Create rather than an error.
CefRefPtr<CefValue> RemoteObjectToValue(const Json& ro)
{
    CefRefPtr<CefValue> v = CefValue::Create();
    if (!ro.is_object()) return v;
    auto type_it = ro.find("type");
    std::string type = type_it != ro.end() && type_it->is_string() ? type_it->get<std::string>() : "";
    auto value = ro.find("value");
    auto unserializable = ro.find("unserializableValue");
    std::string special = unserializable != ro.end() && unserializable->is_string() ? unserializable->get<std::string>() : "";
    std::string subtype = ro.contains("subtype") && ro["subtype"].is_string() ? ro["subtype"].get<std::string>() : "";
    std::string description =
        ro.contains("description") && ro["description"].is_string() ? ro["description"].get<std::string>() : "";
    if (type == "number") {
        // JSON has no literal for NaN or the infinities, so they arrive as text in
        // unserializableValue, as does -0.
        if (special == "NaN") {
            v->SetDouble(std::numeric_limits<double>::quiet_NaN());
        } else if (special == "Infinity") {
            v->SetDouble(std::numeric_limits<double>::infinity());
        } else if (special == "-Infinity") {
            v->SetDouble(-std::numeric_limits<double>::infinity());
        } else if (special == "-0") {
            v->SetDouble(-0.0);
        } else if (value != ro.end() && value->is_number()) {
            return JsonToValue(*value);
        }
        return v;
    }
    if (type == "bigint") {
        // The digits may come from either field, with the JavaScript suffix: "42n" becomes int 42,
        // while "9007199254740993n" is out of int range and becomes the string "9007199254740993",
        // keeping each digit.
        std::string digits = special.empty() ? description : special;
        if (!digits.empty() && digits.back() == 'n') digits.pop_back();
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // look like a new one.
        errno = 0;
        char* end = nullptr;
        long long n = std::strtoll(digits.c_str(), &end, 10);
        // A stop before the terminator means there was something other than digits, and the text
        // is then kept as a string.
        if (!digits.empty() && end && *end == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX) {
            v->SetInt(static_cast<int>(n));
        } else if (!digits.empty()) {
            v->SetString(digits);
        }
        return v;
    }
    if (type == "boolean" || type == "string") {
        if (value != ro.end() && (value->is_boolean() || value->is_string())) return JsonToValue(*value);
        return v;
    }
    if (type == "object") {
        if (subtype == "null") return v;
        if (value != ro.end() && (value->is_object() || value->is_array())) {
            if (subtype == "date" || subtype == "regexp" || subtype == "error") {
                // Dates, regular expressions and errors often serialize to an empty object; the
                // description then says more. A value with contents is still converted in full.
                if (!description.empty() && value->empty()) {
                    v->SetString(description);
                    return v;
                }
            }
            return JsonToValue(*value);
        }
        // With no usable value, these three subtypes still give their description; other objects
        // stay as created.
        if ((subtype == "date" || subtype == "regexp" || subtype == "error") && !description.empty()) {
            v->SetString(description);
        }
        return v;
    }
    return v;  // undefined, function, symbol, anything unknown
}

static Json ValueToJsonAt(CefRefPtr<CefValue> value, int depth)
{
    // A value tree can hold itself; the depth limit ends that too.
    if (!value || depth > kMaxDepth) return nullptr;
    switch (value->GetType()) {
        case VTYPE_BOOL: return value->GetBool();
        case VTYPE_INT: return value->GetInt();
        case VTYPE_DOUBLE: {
            double d = value->GetDouble();
            // JSON cannot express NaN or infinity.
            return std::isfinite(d) ? Json(d) : Json(nullptr);
        }
        case VTYPE_STRING: return value->GetString().ToString();
        case VTYPE_BINARY: {
            CefRefPtr<CefBinaryValue> bin = value->GetBinary();
            Json bytes = Json::array();
            const uint8_t* p = static_cast<const uint8_t*>(bin->GetRawData());
            // Each byte becomes a number from 0 to 255.
            for (size_t i = 0; i < bin->GetSize(); ++i) bytes.push_back(p[i]);
            return bytes;
        }
        case VTYPE_LIST: {
            Json list = Json::array();
            CefRefPtr<CefListValue> l = value->GetList();
            for (size_t i = 0; i < l->GetSize(); ++i) list.push_back(ValueToJsonAt(l->GetValue(i), depth + 1));
            return list;
        }
        case VTYPE_DICTIONARY: {
            Json dict = Json::object();
            CefRefPtr<CefDictionaryValue> d = value->GetDictionary();
            CefDictionaryValue::KeyList keys;
            d->GetKeys(keys);
            for (const CefString& k : keys) dict[k.ToString()] = ValueToJsonAt(d->GetValue(k), depth + 1);
            return dict;
        }
        default: return nullptr;
    }
}

}  // namespace cef_kit

namespace cef_kit {
Json ValueToJson(CefRefPtr<CefValue> value) { return ValueToJsonAt(value, 0); }
}  // namespace cef_kit

/*
 * Writes a CefValue tree as JSON text on one line. ToJson walks lists and dictionaries depth first
 * and builds a devtools::Json tree, which CefWriteJSON then dumps. When ToJson returns false, the
 * enclosing list or dictionary skips that member.
 */
#include <cmath>

#include "devtools/message.h"
#include "include/cef_parser.h"

namespace {

constexpr int kMaxDepth = 200;

// False when the value is left out.
bool ToJson(CefRefPtr<CefValue> value, int options, int depth, devtools::Json* out)
{
    // Bounds the recursion: the root has depth 0, so a value at depth 201 is written as null and
    // not descended into.
    if (!value || depth > kMaxDepth) {
        *out = nullptr;
        return true;
    }
    switch (value->GetType()) {
        case VTYPE_BOOL: *out = value->GetBool(); return true;
        case VTYPE_INT: *out = value->GetInt(); return true;
        case VTYPE_DOUBLE: {
            // JSON has no NaN or infinity, so both become null.
            double d = value->GetDouble();
            *out = std::isfinite(d) ? devtools::Json(d) : devtools::Json(nullptr);
            return true;
        }
        case VTYPE_STRING: *out = value->GetString().ToString(); return true;
        case VTYPE_BINARY: {
            if (options & JSON_WRITER_OMIT_BINARY_VALUES) return false;
            CefRefPtr<CefBinaryValue> binary = value->GetBinary();
            // Bytes are written as an array of numbers: 1 and 255 give [1,255].
            devtools::Json bytes = devtools::Json::array();
            const uint8_t* p = static_cast<const uint8_t*>(binary->GetRawData());
            for (size_t i = 0; i < binary->GetSize(); ++i) bytes.push_back(p[i]);
            *out = bytes;
            return true;
        }
        case VTYPE_LIST: {
            devtools::Json list = devtools::Json::array();
            CefRefPtr<CefListValue> l = value->GetList();
            for (size_t i = 0; l && i < l->GetSize(); ++i) {
                devtools::Json member;
                // A skipped member leaves no null behind, so the later ones move up: 1, a binary,
                // 2 becomes [1,2].
                if (ToJson(l->GetValue(i), options, depth + 1, &member)) list.push_back(member);
            }
            *out = list;
            return true;
        }
        case VTYPE_DICTIONARY: {
            devtools::Json dict = devtools::Json::object();
            CefRefPtr<CefDictionaryValue> d = value->GetDictionary();
            CefDictionaryValue::KeyList keys;
            if (d) d->GetKeys(keys);
            for (const CefString& k : keys) {
                devtools::Json member;
                if (ToJson(d->GetValue(k), options, depth + 1, &member)) dict[k.ToString()] = member;
            }
            *out = dict;
            return true;
        }
        default: *out = nullptr; return true;
    }
}

}  // namespace

CefString CefWriteJSON(CefRefPtr<CefValue> node, int options)
{
    if (!node) return CefString();
    devtools::Json json;
    // Happens when the root itself is a binary value and the options omit those.
    if (!ToJson(node, options, 0, &json)) return CefString();
    // By default dump throws on invalid UTF-8; replace writes the Unicode replacement character
    // there.
    return json.dump(-1, ' ', false, devtools::Json::error_handler_t::replace);
}

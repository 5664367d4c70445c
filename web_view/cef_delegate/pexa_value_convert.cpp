/*
 * Converts value trees in both directions between the framework's CefValue and the host's
 * PexaValue, switching on the type and recursing into dictionary and list members. AddPexaValueCef
 * and ParsePexaValueToValueHelper mirror each other and do the work; the two list functions apply
 * them to the leading members of a list and to its first slot. Input without a counterpart is
 * logged and comes out as an empty value instead of an error, so callers have to look at the type
 * of what they get. No state is kept between calls.
 */
#include "cef_delegate/pexa_value_convert.h"

#include "base/logging.h"

namespace MIVO {
namespace Pexa {

// Starts from a fresh PexaValue, which every branch that converts nothing returns as it is.
// Recursion can therefore dereference the result for each member without a null check.
std::shared_ptr<PexaValue> AddPexaValueCef(CefRefPtr<CefValue> value)
{
    auto out = std::make_shared<PexaValue>();
    if (!value) {
        LOG(ERROR) << "AddPexaValueCef: argument is null";
        return out;
    }
    switch (value->GetType()) {
        case VTYPE_BOOL:
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_BOOL bool = " << value->GetBool();
            out->SetBoolean(value->GetBool());
            break;
        case VTYPE_INT:
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_INT int = " << value->GetInt();
            out->SetInt(value->GetInt());
            break;
        case VTYPE_DOUBLE:
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_DOUBLE double = " << value->GetDouble();
            out->SetDouble(value->GetDouble());
            break;
        case VTYPE_STRING:
            // Only the label is logged here, not the text, unlike the scalar cases above.
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_STRING string = ";
            out->SetString(value->GetString().ToString());
            break;
        case VTYPE_BINARY: {
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_BINARY";
            CefRefPtr<CefBinaryValue> binary = value->GetBinary();
            std::string bytes(binary ? binary->GetSize() : 0, '\0');
            // The size check covers both a null binary and an empty one, so neither GetData nor
            // &bytes[0] is reached without bytes to fill.
            if (!bytes.empty()) binary->GetData(&bytes[0], bytes.size(), 0);
            out->SetBinary(bytes);
            break;
        }
        case VTYPE_DICTIONARY: {
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_DICTIONARY";
            // Set before the members are added, so a dictionary with no keys still comes out as
            // DICTIONARY and not as NONE. LIST does the same below.
            out->SetType(PexaValue::Type::DICTIONARY);
            CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
            CefDictionaryValue::KeyList keys;
            if (dict) dict->GetKeys(keys);
            for (const CefString& key : keys) out->InsertToDictionary(key.ToString(), *AddPexaValueCef(dict->GetValue(key)));
            break;
        }
        case VTYPE_LIST: {
            LOG(DEBUG) << "AddPexaValueCef: VTYPE_LIST";
            out->SetType(PexaValue::Type::LIST);
            CefRefPtr<CefListValue> list = value->GetList();
            size_t size = list ? list->GetSize() : 0;
            for (size_t i = 0; i < size; ++i) out->AddListValue(*AddPexaValueCef(list->GetValue(i)));
            break;
        }
        case VTYPE_INVALID: LOG(DEBUG) << "AddPexaValueCef: VTYPE_INVALID"; break;
        // VTYPE_NULL lands here too, so a framework null becomes NONE, and NONE becomes a null
        // value again on the way back.
        default: LOG(INFO) << "AddPexaValueCef: not support value"; break;
    }
    return out;
}

CefRefPtr<CefValue> ParsePexaValueToValueHelper(std::shared_ptr<PexaValue> value)
{
    CefRefPtr<CefValue> out = CefValue::Create();
    if (!value) {
        LOG(ERROR) << "ParsePexaValueToValueHelper: value is null";
        return out;
    }
    switch (value->GetType()) {
        case PexaValue::Type::NONE: LOG(DEBUG) << "ParsePexaValueToValueHelper: NONE"; break;
        case PexaValue::Type::BOOLEAN:
            LOG(DEBUG) << "ParsePexaValueToValueHelper: BOOLEAN = " << value->GetBoolean();
            out->SetBool(value->GetBoolean());
            break;
        case PexaValue::Type::INTEGER:
            LOG(DEBUG) << "ParsePexaValueToValueHelper: INTEGER = " << value->GetInt();
            out->SetInt(value->GetInt());
            break;
        case PexaValue::Type::DOUBLE:
            LOG(DEBUG) << "ParsePexaValueToValueHelper: DOUBLE = " << value->GetDouble();
            out->SetDouble(value->GetDouble());
            break;
        case PexaValue::Type::STRING:
            LOG(DEBUG) << "ParsePexaValueToValueHelper: STRING";
            out->SetString(value->GetString());
            break;
        case PexaValue::Type::BINARY: {
            // The zero byte lets the bridge read the bytes as text.
            std::string bytes = value->GetBinary();
            LOG(DEBUG) << "ParsePexaValueToValueHelper: BINARY str=" << ", size=" << bytes.size() + 1;
            // The size is passed explicitly, so zero bytes inside the data survive. The 3 bytes
            // "abc" are sent as 4, and AddPexaValueCef would read them back as 4, because it keeps
            // the whole size.
            out->SetBinary(CefBinaryValue::Create(bytes.c_str(), bytes.size() + 1));
            break;
        }
        case PexaValue::Type::DICTIONARY: {
            LOG(DEBUG) << "ParsePexaValueToValueHelper: DICTIONARY";
            CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
            for (const auto& entry : value->GetDictionary()) {
                // The helper takes a shared_ptr, so each member is copied into one of its own and
                // the source tree stays unchanged.
                dict->SetValue(entry.first, ParsePexaValueToValueHelper(std::make_shared<PexaValue>(entry.second)));
            }
            out->SetDictionary(dict);
            break;
        }
        case PexaValue::Type::LIST: {
            LOG(DEBUG) << "ParsePexaValueToValueHelper: LIST";
            CefRefPtr<CefListValue> list = CefListValue::Create();
            const std::vector<PexaValue>& members = value->GetList();
            for (size_t i = 0; i < members.size(); ++i) {
                // Indexes rise from 0 without gaps, so each call adds one member at the end and
                // the order of the source is kept.
                list->SetValue(i, ParsePexaValueToValueHelper(std::make_shared<PexaValue>(members[i])));
            }
            out->SetList(list);
            break;
        }
        default: LOG(ERROR) << "ParsePexaValueToValueHelper: not support value type"; break;
    }
    return out;
}

std::vector<std::shared_ptr<PexaValue>> ConvertCefListToPexaValues(CefRefPtr<CefListValue> list, int count)
{
    std::vector<std::shared_ptr<PexaValue>> values;
    if (!list || count < 1) return values;
    // A member that comes back null is stored as NONE and not skipped, so the result has exactly
    // count entries and positions still match the arguments.
    for (int i = 0; i < count; ++i) values.push_back(AddPexaValueCef(list->GetValue(static_cast<size_t>(i))));
    return values;
}

CefRefPtr<CefListValue> SetPexaValueAsFirstListMember(CefRefPtr<CefListValue> list, std::shared_ptr<PexaValue> value)
{
    // A null list is handed back as null. A null value still fills index 0, with a framework null.
    if (list) list->SetValue(0, ParsePexaValueToValueHelper(value));
    return list;
}

}  // namespace Pexa
}  // namespace MIVO

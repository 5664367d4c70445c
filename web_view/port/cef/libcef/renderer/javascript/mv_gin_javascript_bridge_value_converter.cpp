/*
 * Translates between script values and the base::Value trees that travel to the browser. Script
 * values without a plain equivalent, such as undefined, NaN, functions, promises and wrapped
 * native objects, become markers built by MvGinJavascriptBridgeValue. Functions, promises and
 * objects that list their methods are first registered with the dispatcher, so the host receives a
 * number to call back with instead of a copy. The way back handles plain values only, and the
 * callers in the dispatcher and the invocation helper check for a top-level marker before they use
 * it.
 */
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_value_converter.h"

#include <cmath>
#include <limits>

#include "base/logging.h"
#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"
#include "port/cef/libcef/renderer/javascript/mv_gin_javascript_bridge_dispatcher.h"

namespace PEXA {

namespace {

// The framework converter's own bound on nesting.
constexpr int kMaxRecursionDepth = 100;

// Moves a value to the heap, since the converters return pointers in which null means "no value",
// as distinct from a script null.
std::unique_ptr<base::Value> Own(base::Value value) { return std::make_unique<base::Value>(std::move(value)); }

}  // namespace

std::unique_ptr<base::Value> MvGinJavascriptBridgeValueConverter::FromV8Value(const v8::ValueRef& value) const
{
    return FromV8ValueAt(value, 0);
}

std::unique_ptr<base::Value> MvGinJavascriptBridgeValueConverter::FromV8ValueAt(const v8::ValueRef& value,
                                                                                 int depth) const
{
    // The top value has depth 0, so depths 0 to 100 are converted and a value at depth 101 gives
    // null. This also ends the recursion for an object that contains itself.
    if (!value || depth > kMaxRecursionDepth) return nullptr;
    std::unique_ptr<base::Value> out;
    switch (value->kind()) {
        case v8::Value::Kind::kNull: return Own(base::Value());
        case v8::Value::Kind::kBoolean: return Own(base::Value(value->BooleanValue()));
        case v8::Value::Kind::kNumber: {
            double n = value->NumberValue();
            // Takes NaN and the infinities out first, so the range test and the cast to int below
            // see finite numbers only.
            if (FromV8Number(n, &out)) return out;
            // Whole numbers in int range are ints; -0 stays a double.
            if (n == std::floor(n) && n >= std::numeric_limits<int32_t>::min() &&
                n <= std::numeric_limits<int32_t>::max() && !(n == 0 && std::signbit(n))) {
                // For example, 3 becomes an int, while 2.5 and 2147483648 stay doubles, the latter
                // being one above the int range.
                return Own(base::Value(static_cast<int>(n)));
            }
            return Own(base::Value(n));
        }
        case v8::Value::Kind::kString: return Own(base::Value(value->StringValue()));
        case v8::Value::Kind::kUndefined:
            // Undefined travels as a marker so that the receiver can tell it from null, which is a
            // plain empty value.
            if (FromV8Undefined(&out)) return out;
            return nullptr;
        case v8::Value::Kind::kFunction:
        case v8::Value::Kind::kPromise:
            if (FromV8FunctionOrPromise(value, &out, value->IsFunction(), value->IsPromise())) return out;
            break;  // as an ordinary object
        case v8::Value::Kind::kArray: {
            base::Value::List list;
            for (const v8::ValueRef& element : value->Elements()) {
                std::unique_ptr<base::Value> member = FromV8ValueAt(element, depth + 1);
                // A member without a value becomes null so that later members keep their index.
                // The object case below drops such a property instead.
                list.push_back(member ? std::move(*member) : base::Value());
            }
            return Own(base::Value(std::move(list)));
        }
        case v8::Value::Kind::kTypedArray:
        case v8::Value::Kind::kArrayBuffer:
        case v8::Value::Kind::kDataView:
            FromV8ArrayBuffer(value, &out);
            return out;
        case v8::Value::Kind::kBridgeObject:
        case v8::Value::Kind::kObject:
            // Wrappers and objects with a method list go out as ids. Other objects fall through to
            // the property copy below.
            if (FromV8Object(value, &out)) return out;
            break;
    }
    base::Value::Dict dict;
    for (const auto& property : value->Properties()) {
        std::unique_ptr<base::Value> member = FromV8ValueAt(property.second, depth + 1);
        if (member) dict[property.first] = std::move(*member);
    }
    return Own(base::Value(std::move(dict)));
}

// Registers the value and packs its id and callable names into one string, each part closed by a
// semicolon. Id 4 with the methods add and sub gives "4;add;sub;", and a promise with that id
// gives "4;then;catch;finally;".
bool MvGinJavascriptBridgeValueConverter::H5ObjectMarker(const v8::ValueRef& value, bool is_promise,
                                                         std::unique_ptr<base::Value>* out) const
{
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
    if (!dispatcher) return false;
    // The id must come first, because GetH5ObjectMethodNames files the names under it for later
    // checks.
    int32_t id = dispatcher->AddH5Object(value);
    std::string marker = std::to_string(id) + ";";
    for (const std::string& name : dispatcher->GetH5ObjectMethodNames(value, id, is_promise)) marker += name + ";";
    *out = Own(MvGinJavascriptBridgeValue::CreateH5ObjectIDValue(marker));
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object return true";
    return true;
}

// Returns false when the object should be copied property by property, and leaves out untouched in
// that case.
bool MvGinJavascriptBridgeValueConverter::FromV8Object(const v8::ValueRef& object,
                                                       std::unique_ptr<base::Value>* out) const
{
    // A wrapper goes back as the id of its native object. This needs no dispatcher, as nothing new
    // is registered.
    if (object->kind() == v8::Value::Kind::kBridgeObject) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object native object";
        *out = Own(MvGinJavascriptBridgeValue::CreateObjectIDValue(object->bridge_object_id()));
        return true;
    }
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
    if (!dispatcher || !dispatcher->HasH5ObjectMethod(object)) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object return false";
        return false;
    }
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object HasH5ObjectMethod true";
    return H5ObjectMarker(object, false, out);
}

bool MvGinJavascriptBridgeValueConverter::FromV8FunctionOrPromise(const v8::ValueRef& value,
                                                                  std::unique_ptr<base::Value>* out, bool is_function,
                                                                  bool is_promise) const
{
    std::shared_ptr<MvGinJavascriptBridgeDispatcher> dispatcher = dispatcher_.lock();
    if (!dispatcher) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object dispatcher_ null";
        return false;
    }
    // A function is sent as a bare id without names. OnDoCallH5Function calls such a value
    // directly when the method name is empty.
    if (is_function) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object function true";
        *out = Own(MvGinJavascriptBridgeValue::CreateH5FunctionIDValue(dispatcher->AddH5Object(value)));
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object return true";
        return true;
    }
    if (is_promise) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object promise true";
        // The flag makes the dispatcher enter the fixed promise methods instead of reading a name
        // list from the value.
        return H5ObjectMarker(value, true, out);
    }
    if (dispatcher->HasH5ObjectMethod(value)) {
        LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object HasH5ObjectMethod true";
        return H5ObjectMarker(value, false, out);
    }
    LOG(DEBUG) << "MvGinJavascriptBridgeDispatcher::FromV8Object return false";
    return false;
}

bool MvGinJavascriptBridgeValueConverter::FromV8ArrayBuffer(const v8::ValueRef& value,
                                                            std::unique_ptr<base::Value>* out) const
{
    // Only typed arrays with readable contents are copied. ArrayBuffer and DataView values reach
    // the host as undefined.
    if (value->kind() != v8::Value::Kind::kTypedArray || !value->contents_accessible()) {
        *out = Own(MvGinJavascriptBridgeValue::CreateUndefinedValue());
        return true;
    }
    base::Value::List list;
    for (double element : value->TypedElements()) {
        // The elements arrive as doubles, so the array's kind decides the type sent. Kinds of up
        // to 32 signed bits fit an int exactly.
        switch (value->typed_array_kind()) {
            case v8::TypedArrayKind::kInt8:
            case v8::TypedArrayKind::kUint8:
            case v8::TypedArrayKind::kUint8Clamped:
            case v8::TypedArrayKind::kInt16:
            case v8::TypedArrayKind::kUint16:
            case v8::TypedArrayKind::kInt32: list.push_back(base::Value(static_cast<int>(element))); break;
            case v8::TypedArrayKind::kUint32:
                // Values such as 4294967295 exceed the int range, so unsigned 32-bit elements each
                // travel as a marker.
                list.push_back(MvGinJavascriptBridgeValue::CreateUInt32Value(static_cast<uint32_t>(element)));
                break;
            case v8::TypedArrayKind::kFloat32:
            case v8::TypedArrayKind::kFloat64: list.push_back(base::Value(element)); break;
            default:
                *out = Own(MvGinJavascriptBridgeValue::CreateUndefinedValue());
                // A kind not listed above makes the whole result undefined instead of a partial
                // list. An array without elements never gets here and gives an empty list.
                return true;
        }
    }
    *out = Own(base::Value(std::move(list)));
    return true;
}

bool MvGinJavascriptBridgeValueConverter::FromV8Number(double number, std::unique_ptr<base::Value>* out) const
{
    // False means that the number is finite and that the caller must choose between int and
    // double.
    if (std::isfinite(number)) return false;
    *out = Own(MvGinJavascriptBridgeValue::CreateNonFiniteValue(number));
    return true;
}

bool MvGinJavascriptBridgeValueConverter::FromV8Undefined(std::unique_ptr<base::Value>* out) const
{
    *out = Own(MvGinJavascriptBridgeValue::CreateUndefinedValue());
    return true;
}

// Builds the script value recursively through dictionaries and lists. Int and double both become a
// script number, so the split made on the way out is not visible to the page.
v8::ValueRef MvGinJavascriptBridgeValueConverter::ToV8Value(const base::Value& value) const
{
    switch (value.type()) {
        case base::Value::Type::NONE: return v8::Value::Null();
        case base::Value::Type::BOOLEAN: return v8::Value::Boolean(value.GetBool());
        case base::Value::Type::INTEGER: return v8::Value::Number(value.GetInt());
        case base::Value::Type::DOUBLE: return v8::Value::Number(value.GetDouble());
        case base::Value::Type::STRING: return v8::Value::String(value.GetString());
        case base::Value::Type::BINARY: return v8::Value::ArrayBuffer(value.GetBlob().size());
        case base::Value::Type::DICT: {
            std::vector<std::pair<std::string, v8::ValueRef>> properties;
            for (const auto& entry : value.GetDict()) properties.emplace_back(entry.first, ToV8Value(entry.second));
            return v8::Value::Object(std::move(properties));
        }
        case base::Value::Type::LIST: {
            std::vector<v8::ValueRef> elements;
            for (const base::Value& member : value.GetList()) elements.push_back(ToV8Value(member));
            return v8::Value::Array(std::move(elements));
        }
    }
    // The listed types have all returned by now, so this serves only a type value outside them.
    return v8::Value::Undefined();
}

}  // namespace PEXA

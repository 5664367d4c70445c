/*
 * Each factory allocates a Value of one kind, fills the fields that kind uses and returns it as a
 * pointer to const, after which nothing changes it. Fields of other kinds keep their defaults, so
 * NumberValue() on a string value gives 0 instead of failing, and kind() has to be checked to tell
 * the two apart.
 */
#include "v8/v8_value.h"

namespace v8 {

namespace {

// The constructor is private, so std::make_shared cannot reach it; the factories call new and pass
// ownership here. The result is not const yet, which lets them set fields before it becomes a
// ValueRef.
std::shared_ptr<Value> Make(Value* value) { return std::shared_ptr<Value>(value); }

}  // namespace

ValueRef Value::Undefined() { return Make(new Value(Kind::kUndefined)); }
ValueRef Value::Null() { return Make(new Value(Kind::kNull)); }

ValueRef Value::Boolean(bool value)
{
    auto v = Make(new Value(Kind::kBoolean));
    v->boolean_ = value;
    return v;
}

ValueRef Value::Number(double value)
{
    auto v = Make(new Value(Kind::kNumber));
    v->number_ = value;
    return v;
}

ValueRef Value::String(std::string value)
{
    auto v = Make(new Value(Kind::kString));
    v->string_ = std::move(value);
    return v;
}

ValueRef Value::Array(std::vector<ValueRef> elements)
{
    auto v = Make(new Value(Kind::kArray));
    v->elements_ = std::move(elements);
    return v;
}

ValueRef Value::Object(std::vector<std::pair<std::string, ValueRef>> properties, int32_t handle)
{
    auto v = Make(new Value(Kind::kObject));
    v->properties_ = std::move(properties);
    v->handle_ = handle;
    return v;
}

ValueRef Value::Function(int32_t handle)
{
    auto v = Make(new Value(Kind::kFunction));
    v->handle_ = handle;
    return v;
}

ValueRef Value::Promise(int32_t handle)
{
    auto v = Make(new Value(Kind::kPromise));
    v->handle_ = handle;
    return v;
}

ValueRef Value::TypedArray(TypedArrayKind kind, std::vector<double> elements, bool accessible)
{
    auto v = Make(new Value(Kind::kTypedArray));
    v->typed_kind_ = kind;
    v->typed_elements_ = std::move(elements);
    v->accessible_ = accessible;
    return v;
}

ValueRef Value::ArrayBuffer(size_t byte_length)
{
    auto v = Make(new Value(Kind::kArrayBuffer));
    v->byte_length_ = byte_length;
    return v;
}

ValueRef Value::DataView(size_t byte_length)
{
    auto v = Make(new Value(Kind::kDataView));
    v->byte_length_ = byte_length;
    return v;
}

ValueRef Value::BridgeObject(int32_t object_id, int32_t frame_routing_id)
{
    auto v = Make(new Value(Kind::kBridgeObject));
    v->bridge_object_id_ = object_id;
    v->frame_routing_id_ = frame_routing_id;
    return v;
}

ValueRef Value::Get(const std::string& name, bool* threw) const
{
    // Cleared first, so a flag reused from an earlier call cannot report an old failure.
    if (threw) *threw = false;
    for (const auto& property : properties_) {
        if (property.first != name) continue;
        // A null entry marks a read that throws: null comes back with the flag set, while an
        // absent name gives null with it clear.
        if (!property.second && threw) *threw = true;
        return property.second;
    }
    return nullptr;
}

}  // namespace v8

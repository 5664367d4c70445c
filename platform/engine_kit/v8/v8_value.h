// The kit's stand-ins for page script values on the renderer side: what a
// page's argument snapshot holds (primitives, arrays, plain objects with
// their own properties, functions and promises by page handle, typed arrays
// with their kind, buffers and views, bridge wrappers by object id), and a
// try/catch scope's outcome as a flag. Values are immutable once built.
#ifndef ENGINE_KIT_V8_V8_VALUE_H
#define ENGINE_KIT_V8_V8_VALUE_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace v8 {

class Value;
using ValueRef = std::shared_ptr<const Value>;

enum class TypedArrayKind {
    kInt8,
    kUint8,
    kUint8Clamped,
    kInt16,
    kUint16,
    kInt32,
    kUint32,
    kFloat32,
    kFloat64,
    kBigInt64,
    kBigUint64,
};

class Value {
public:
    enum class Kind {
        kUndefined,
        kNull,
        kBoolean,
        kNumber,
        kString,
        kArray,
        kObject,
        kFunction,
        kPromise,
        kTypedArray,
        kArrayBuffer,
        kDataView,
        kBridgeObject,  // a wrapper of a native object
    };

    static ValueRef Undefined();
    static ValueRef Null();
    static ValueRef Boolean(bool value);
    static ValueRef Number(double value);
    static ValueRef String(std::string value);
    static ValueRef Array(std::vector<ValueRef> elements);
    // Own properties in order; a property whose read throws has a null value.
    static ValueRef Object(std::vector<std::pair<std::string, ValueRef>> properties, int32_t handle = 0);
    static ValueRef Function(int32_t handle);
    static ValueRef Promise(int32_t handle);
    // Elements as numbers (uint32 ones are their raw bits); inaccessible
    // contents read as none.
    static ValueRef TypedArray(TypedArrayKind kind, std::vector<double> elements, bool accessible = true);
    static ValueRef ArrayBuffer(size_t byte_length);
    static ValueRef DataView(size_t byte_length);
    static ValueRef BridgeObject(int32_t object_id, int32_t frame_routing_id);

    Kind kind() const { return kind_; }
    bool IsUndefined() const { return kind_ == Kind::kUndefined; }
    bool IsNull() const { return kind_ == Kind::kNull; }
    bool IsFunction() const { return kind_ == Kind::kFunction; }
    bool IsPromise() const { return kind_ == Kind::kPromise; }
    bool IsArray() const { return kind_ == Kind::kArray; }
    bool IsString() const { return kind_ == Kind::kString; }
    bool IsObjectLike() const
    {
        return kind_ == Kind::kObject || kind_ == Kind::kFunction || kind_ == Kind::kPromise ||
               kind_ == Kind::kBridgeObject;
    }
    bool BooleanValue() const { return boolean_; }
    double NumberValue() const { return number_; }
    const std::string& StringValue() const { return string_; }
    const std::vector<ValueRef>& Elements() const { return elements_; }
    const std::vector<std::pair<std::string, ValueRef>>& Properties() const { return properties_; }
    // The own property of that name; null when absent or its read threw.
    ValueRef Get(const std::string& name, bool* threw) const;
    int32_t handle() const { return handle_; }
    TypedArrayKind typed_array_kind() const { return typed_kind_; }
    const std::vector<double>& TypedElements() const { return typed_elements_; }
    bool contents_accessible() const { return accessible_; }
    int32_t bridge_object_id() const { return bridge_object_id_; }
    int32_t frame_routing_id() const { return frame_routing_id_; }

private:
    explicit Value(Kind kind) : kind_(kind) {}
    Kind kind_;
    bool boolean_ = false;
    double number_ = 0;
    std::string string_;
    std::vector<ValueRef> elements_;
    std::vector<std::pair<std::string, ValueRef>> properties_;
    int32_t handle_ = 0;
    TypedArrayKind typed_kind_ = TypedArrayKind::kUint8;
    std::vector<double> typed_elements_;
    bool accessible_ = true;
    size_t byte_length_ = 0;
    int32_t bridge_object_id_ = 0;
    int32_t frame_routing_id_ = 0;
};

}  // namespace v8

#endif

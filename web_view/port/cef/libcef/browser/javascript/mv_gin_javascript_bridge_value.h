// Marker values: what a plain wire value cannot say (undefined, non-finite
// numbers, object and page-object references, uint32 elements), carried as
// a binary value holding one pickle with a 12-byte header (FORMAT.md).
#ifndef MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_VALUE_H
#define MIVO_PORT_MV_GIN_JAVASCRIPT_BRIDGE_VALUE_H

#include <cstdint>
#include <memory>
#include <string>

#include "base/pickle.h"
#include "base/values.h"

namespace PEXA {

class MvGinJavascriptBridgeValue {
public:
    enum Type : uint32_t {
        TYPE_UNDEFINED = 0,
        TYPE_NON_FINITE = 1,
        TYPE_OBJECT_ID = 2,
        TYPE_H5_OBJECT_ID = 3,
        TYPE_H5_FUNCTION_ID = 4,
        TYPE_UINT32 = 5,
        TYPE_LAST_VALUE = 6,
    };
    static constexpr uint32_t kHeaderMagic = 0xBEEFCAFE;
    static constexpr size_t kHeaderSize = 12;

    static base::Value CreateUndefinedValue();
    static base::Value CreateNonFiniteValue(double value);  // narrowed to float
    static base::Value CreateObjectIDValue(int32_t object_id);
    static base::Value CreateH5ObjectIDValue(const std::string& marker_string);
    static base::Value CreateH5FunctionIDValue(int32_t object_id);
    static base::Value CreateUInt32Value(uint32_t bits);

    // A binary value of at least 12 bytes whose declared payload size makes
    // up the whole length, with the magic and a type below 6.
    static bool ContainsMvGinJavascriptBridgeValue(const base::Value& value);
    // The marker inside a value, or null when it holds none.
    static std::unique_ptr<const MvGinJavascriptBridgeValue> FromValue(const base::Value& value);

    Type GetType() const { return type_; }
    bool IsType(Type type) const { return type_ == type; }
    bool GetAsNonFinite(float* out) const;
    // Types 2 and 4.
    bool GetAsObjectID(int32_t* out) const;
    // Type 3.
    bool GetAsH5ObjectID(std::string* out) const;
    bool GetAsUInt32(uint32_t* out) const;

private:
    explicit MvGinJavascriptBridgeValue(const base::Value::BlobStorage& bytes);
    static base::Value Seal(base::Pickle& pickle, Type type);

    base::Pickle pickle_;
    Type type_ = TYPE_UNDEFINED;
};

}  // namespace PEXA

#endif

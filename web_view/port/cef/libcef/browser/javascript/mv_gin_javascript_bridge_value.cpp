#include "port/cef/libcef/browser/javascript/mv_gin_javascript_bridge_value.h"

namespace PEXA {

base::Value MvGinJavascriptBridgeValue::Seal(base::Pickle& pickle, Type type)
{
    pickle.set_header_word(1, kHeaderMagic);
    pickle.set_header_word(2, type);
    const uint8_t* bytes = static_cast<const uint8_t*>(pickle.data());
    return base::Value(base::Value::BlobStorage(bytes, bytes + pickle.size()));
}

base::Value MvGinJavascriptBridgeValue::CreateUndefinedValue()
{
    base::Pickle pickle(kHeaderSize);
    return Seal(pickle, TYPE_UNDEFINED);
}

base::Value MvGinJavascriptBridgeValue::CreateNonFiniteValue(double value)
{
    base::Pickle pickle(kHeaderSize);
    pickle.WriteFloat(static_cast<float>(value));
    return Seal(pickle, TYPE_NON_FINITE);
}

base::Value MvGinJavascriptBridgeValue::CreateObjectIDValue(int32_t object_id)
{
    base::Pickle pickle(kHeaderSize);
    pickle.WriteInt(object_id);
    return Seal(pickle, TYPE_OBJECT_ID);
}

base::Value MvGinJavascriptBridgeValue::CreateH5ObjectIDValue(const std::string& marker_string)
{
    base::Pickle pickle(kHeaderSize);
    pickle.WriteString(marker_string);
    return Seal(pickle, TYPE_H5_OBJECT_ID);
}

base::Value MvGinJavascriptBridgeValue::CreateH5FunctionIDValue(int32_t object_id)
{
    base::Pickle pickle(kHeaderSize);
    pickle.WriteInt(object_id);
    return Seal(pickle, TYPE_H5_FUNCTION_ID);
}

base::Value MvGinJavascriptBridgeValue::CreateUInt32Value(uint32_t bits)
{
    base::Pickle pickle(kHeaderSize);
    pickle.WriteUInt32(bits);
    return Seal(pickle, TYPE_UINT32);
}

bool MvGinJavascriptBridgeValue::ContainsMvGinJavascriptBridgeValue(const base::Value& value)
{
    if (!value.is_blob()) return false;
    const base::Value::BlobStorage& bytes = value.GetBlob();
    if (bytes.size() < kHeaderSize) return false;
    const char* start = reinterpret_cast<const char*>(bytes.data());
    if (base::Pickle::PeekSize(start, start + bytes.size(), kHeaderSize) != bytes.size()) return false;
    base::Pickle pickle(start, bytes.size(), kHeaderSize);
    return pickle.is_valid() && pickle.header_word(1) == kHeaderMagic && pickle.header_word(2) < TYPE_LAST_VALUE;
}

std::unique_ptr<const MvGinJavascriptBridgeValue> MvGinJavascriptBridgeValue::FromValue(const base::Value& value)
{
    if (!ContainsMvGinJavascriptBridgeValue(value)) return nullptr;
    return std::unique_ptr<const MvGinJavascriptBridgeValue>(new MvGinJavascriptBridgeValue(value.GetBlob()));
}

MvGinJavascriptBridgeValue::MvGinJavascriptBridgeValue(const base::Value::BlobStorage& bytes)
    : pickle_(reinterpret_cast<const char*>(bytes.data()), bytes.size(), kHeaderSize),
      type_(static_cast<Type>(pickle_.header_word(2)))
{
}

bool MvGinJavascriptBridgeValue::GetAsNonFinite(float* out) const
{
    if (type_ != TYPE_NON_FINITE) return false;
    base::PickleIterator it(pickle_);
    return it.ReadFloat(out);
}

bool MvGinJavascriptBridgeValue::GetAsObjectID(int32_t* out) const
{
    if (type_ != TYPE_OBJECT_ID && type_ != TYPE_H5_FUNCTION_ID) return false;
    base::PickleIterator it(pickle_);
    return it.ReadInt(out);
}

bool MvGinJavascriptBridgeValue::GetAsH5ObjectID(std::string* out) const
{
    if (type_ != TYPE_H5_OBJECT_ID) return false;
    base::PickleIterator it(pickle_);
    return it.ReadString(out);
}

bool MvGinJavascriptBridgeValue::GetAsUInt32(uint32_t* out) const
{
    if (type_ != TYPE_UINT32) return false;
    base::PickleIterator it(pickle_);
    return it.ReadUInt32(out);
}

}  // namespace PEXA

#include "format.h"

namespace MIVO {
namespace Media {

FormatData* Format::Put(const std::string& key, FormatDataType type) {
  if (key.empty()) {
    return nullptr;
  }
  formatVecMap_.erase(key);
  FormatData& data = formatMap_[key];
  data = FormatData();
  data.type = type;
  return &data;
}

const FormatData* Format::Find(const std::string& key, FormatDataType type) const {
  auto it = formatMap_.find(key);
  return it != formatMap_.end() && it->second.type == type ? &it->second : nullptr;
}

bool Format::PutIntValue(const std::string& key, int32_t value) {
  FormatData* data = Put(key, FORMAT_TYPE_INT32);
  return data != nullptr && ((data->int32Val = value), true);
}

bool Format::PutLongValue(const std::string& key, int64_t value) {
  FormatData* data = Put(key, FORMAT_TYPE_INT64);
  return data != nullptr && ((data->int64Val = value), true);
}

bool Format::PutFloatValue(const std::string& key, float value) {
  FormatData* data = Put(key, FORMAT_TYPE_FLOAT);
  return data != nullptr && ((data->floatVal = value), true);
}

bool Format::PutDoubleValue(const std::string& key, double value) {
  FormatData* data = Put(key, FORMAT_TYPE_DOUBLE);
  return data != nullptr && ((data->doubleVal = value), true);
}

bool Format::PutStringValue(const std::string& key, const std::string& value) {
  FormatData* data = Put(key, FORMAT_TYPE_STRING);
  return data != nullptr && ((data->stringVal = value), true);
}

bool Format::PutBuffer(const std::string& key, const uint8_t* addr, size_t size) {
  if (addr == nullptr && size != 0) {
    return false;
  }
  FormatData* data = Put(key, FORMAT_TYPE_ADDR);
  if (data == nullptr) {
    return false;
  }
  data->buffer.assign(addr, addr + size);
  return true;
}

bool Format::PutFormatVector(const std::string& key, const std::vector<Format>& value) {
  if (key.empty()) {
    return false;
  }
  formatMap_.erase(key);
  formatVecMap_[key] = value;
  return true;
}

bool Format::GetIntValue(const std::string& key, int32_t& value) const {
  const FormatData* data = Find(key, FORMAT_TYPE_INT32);
  return data != nullptr && ((value = data->int32Val), true);
}

bool Format::GetLongValue(const std::string& key, int64_t& value) const {
  const FormatData* data = Find(key, FORMAT_TYPE_INT64);
  return data != nullptr && ((value = data->int64Val), true);
}

bool Format::GetFloatValue(const std::string& key, float& value) const {
  const FormatData* data = Find(key, FORMAT_TYPE_FLOAT);
  return data != nullptr && ((value = data->floatVal), true);
}

bool Format::GetDoubleValue(const std::string& key, double& value) const {
  const FormatData* data = Find(key, FORMAT_TYPE_DOUBLE);
  return data != nullptr && ((value = data->doubleVal), true);
}

bool Format::GetStringValue(const std::string& key, std::string& value) const {
  const FormatData* data = Find(key, FORMAT_TYPE_STRING);
  return data != nullptr && ((value = data->stringVal), true);
}

bool Format::GetBuffer(const std::string& key, uint8_t** addr, size_t& size) const {
  const FormatData* data = Find(key, FORMAT_TYPE_ADDR);
  if (data == nullptr || addr == nullptr) {
    return false;
  }
  *addr = const_cast<uint8_t*>(data->buffer.data());
  size = data->buffer.size();
  return true;
}

bool Format::GetFormatVector(const std::string& key, std::vector<Format>& value) const {
  auto it = formatVecMap_.find(key);
  return it != formatVecMap_.end() && ((value = it->second), true);
}

bool Format::ContainKey(const std::string& key) const {
  return formatMap_.count(key) != 0 || formatVecMap_.count(key) != 0;
}

FormatDataType Format::GetValueType(const std::string& key) const {
  auto it = formatMap_.find(key);
  return it != formatMap_.end() ? it->second.type : FORMAT_TYPE_NONE;
}

void Format::RemoveKey(const std::string& key) {
  formatMap_.erase(key);
  formatVecMap_.erase(key);
}

}  // namespace Media
}  // namespace MIVO

// Key-value record of the media foundation: copyable values under text keys.
#ifndef MIVO_MEDIA_FORMAT_H
#define MIVO_MEDIA_FORMAT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {

enum FormatDataType : int32_t {
  FORMAT_TYPE_NONE = 0,
  FORMAT_TYPE_INT32 = 1,
  FORMAT_TYPE_INT64 = 2,
  FORMAT_TYPE_FLOAT = 3,
  FORMAT_TYPE_DOUBLE = 4,
  FORMAT_TYPE_STRING = 5,
  FORMAT_TYPE_ADDR = 6,
};

class Format;

struct FormatData {
  FormatDataType type = FORMAT_TYPE_NONE;
  int32_t int32Val = 0;
  int64_t int64Val = 0;
  float floatVal = 0;
  double doubleVal = 0;
  std::string stringVal;
  std::vector<uint8_t> buffer;
};

class Format {
 public:
  using FormatDataMap = std::map<std::string, FormatData>;
  using FormatVectorMap = std::map<std::string, std::vector<Format>>;

  // Each Put replaces whatever the key held; false for an empty key (and for
  // a null buffer with a non-zero size).
  bool PutIntValue(const std::string& key, int32_t value);
  bool PutLongValue(const std::string& key, int64_t value);
  bool PutFloatValue(const std::string& key, float value);
  bool PutDoubleValue(const std::string& key, double value);
  bool PutStringValue(const std::string& key, const std::string& value);
  // Copies `size` bytes.
  bool PutBuffer(const std::string& key, const uint8_t* addr, size_t size);
  bool PutFormatVector(const std::string& key, const std::vector<Format>& value);

  // True with the value when the key holds that type; the out value is left
  // unchanged otherwise.
  bool GetIntValue(const std::string& key, int32_t& value) const;
  bool GetLongValue(const std::string& key, int64_t& value) const;
  bool GetFloatValue(const std::string& key, float& value) const;
  bool GetDoubleValue(const std::string& key, double& value) const;
  bool GetStringValue(const std::string& key, std::string& value) const;
  // The address stays valid until the key is changed or the record dies.
  bool GetBuffer(const std::string& key, uint8_t** addr, size_t& size) const;
  bool GetFormatVector(const std::string& key, std::vector<Format>& value) const;

  bool ContainKey(const std::string& key) const;
  // FORMAT_TYPE_NONE for a missing key.
  FormatDataType GetValueType(const std::string& key) const;
  void RemoveKey(const std::string& key);
  const FormatDataMap& GetFormatMap() const { return formatMap_; }
  const FormatVectorMap& GetFormatVectorMap() const { return formatVecMap_; }

 private:
  FormatData* Put(const std::string& key, FormatDataType type);
  const FormatData* Find(const std::string& key, FormatDataType type) const;
  FormatDataMap formatMap_;
  FormatVectorMap formatVecMap_;
};

}  // namespace Media
}  // namespace MIVO

#endif

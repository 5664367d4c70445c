// The value tree the host and the engine exchange for script values:
// results of scripts, arguments and results of the host's script objects,
// port messages. A value type: copies are deep. Header-only, so that a
// host and the engine share one definition without exported symbols.
#ifndef MIVO_PEXA_VALUE_H
#define MIVO_PEXA_VALUE_H

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

class PexaValue {
public:
    enum class Type : uint8_t {
        NONE = 0,
        BOOLEAN = 1,
        INTEGER = 2,
        DOUBLE = 3,
        STRING = 4,
        BINARY = 5,
        DICTIONARY = 6,
        LIST = 7,
        ERROR = 8,
        STRINGARRAY = 9,
        BOOLEANARRAY = 10,
        DOUBLEARRAY = 11,
        INT64ARRAY = 12,
    };

    PexaValue() = default;
    explicit PexaValue(Type type) : type_(type) {}
    explicit PexaValue(bool value) : type_(Type::BOOLEAN), bool_(value) {}
    explicit PexaValue(int value) : type_(Type::INTEGER), int_(value) {}
    explicit PexaValue(double value) : type_(Type::DOUBLE), double_(value) {}
    explicit PexaValue(const char* value) : type_(Type::STRING), string_(value ? value : "") {}
    explicit PexaValue(std::string value) : type_(Type::STRING), string_(std::move(value)) {}

    Type GetType() const { return type_; }
    void SetType(Type type) { type_ = type; }
    // 0 is success; the host sets it on a script object's answer.
    int32_t GetErrorCode() const { return error_code_; }
    void SetErrorCode(int32_t code) { error_code_ = code; }

    // A read of another type prints "error: Invalid type" and reads the
    // member anyway (NONE reads without a word).
    bool CheckType(Type expected) const
    {
        if (type_ != Type::NONE && type_ != expected) {
            std::printf("error: Invalid type\n");
            return false;
        }
        return true;
    }

    bool GetBoolean() const { return CheckType(Type::BOOLEAN), bool_; }
    void SetBoolean(bool value) { type_ = Type::BOOLEAN, bool_ = value; }
    int GetInt() const { return CheckType(Type::INTEGER), int_; }
    void SetInt(int value) { type_ = Type::INTEGER, int_ = value; }
    double GetDouble() const { return CheckType(Type::DOUBLE), double_; }
    void SetDouble(double value) { type_ = Type::DOUBLE, double_ = value; }
    std::string GetString() const { return CheckType(Type::STRING), string_; }
    void SetString(const std::string& value) { type_ = Type::STRING, string_ = value; }
    // The bytes of a BINARY value live in the string member.
    std::string GetBinary() const { return CheckType(Type::BINARY), string_; }
    void SetBinary(const std::string& bytes) { type_ = Type::BINARY, string_ = bytes; }

    const std::map<std::string, PexaValue>& GetDictionary() const { return CheckType(Type::DICTIONARY), dict_; }
    void SetDictionary(const std::map<std::string, PexaValue>& dict) { type_ = Type::DICTIONARY, dict_ = dict; }
    void InsertToDictionary(const std::string& key, const PexaValue& value)
    {
        type_ = Type::DICTIONARY;
        dict_[key] = value;
    }
    const std::vector<PexaValue>& GetList() const { return CheckType(Type::LIST), list_; }
    void SetList(const std::vector<PexaValue>& list) { type_ = Type::LIST, list_ = list; }
    void AddListValue(const PexaValue& value)
    {
        type_ = Type::LIST;
        list_.push_back(value);
    }

    const std::string& GetErrorName() const { return error_name_; }
    const std::string& GetErrorDescription() const { return error_message_; }
    void SetErrorName(const std::string& name) { error_name_ = name; }
    void SetErrorDescription(const std::string& message) { error_message_ = message; }

    const std::vector<std::string>& GetStringArray() const { return string_array_; }
    const std::vector<bool>& GetBooleanArray() const { return bool_array_; }
    const std::vector<double>& GetDoubleArray() const { return double_array_; }
    const std::vector<int64_t>& GetInt64Array() const { return int64_array_; }
    void SetStringArray(const std::vector<std::string>& value) { string_array_ = value; }
    void SetBooleanArray(const std::vector<bool>& value) { bool_array_ = value; }
    void SetDoubleArray(const std::vector<double>& value) { double_array_ = value; }
    void SetInt64Array(const std::vector<int64_t>& value) { int64_array_ = value; }

private:
    Type type_ = Type::NONE;
    int32_t error_code_ = 0;
    bool bool_ = false;
    int int_ = 0;
    double double_ = 0;
    std::string string_;
    std::map<std::string, PexaValue> dict_;
    std::vector<PexaValue> list_;
    std::string error_name_;
    std::string error_message_;
    std::vector<std::string> string_array_;
    std::vector<bool> bool_array_;
    std::vector<double> double_array_;
    std::vector<int64_t> int64_array_;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_VALUE_H

// The kit's value tree (the framework's wire values): none, bool, int,
// double, string, binary, dictionary (ordered by key) and list.
#ifndef ENGINE_KIT_BASE_VALUES_H
#define ENGINE_KIT_BASE_VALUES_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace base {

class Value {
public:
    enum class Type : unsigned char { NONE = 0, BOOLEAN, INTEGER, DOUBLE, STRING, BINARY, DICT, LIST };
    using BlobStorage = std::vector<uint8_t>;
    using Dict = std::map<std::string, Value>;
    using List = std::vector<Value>;

    Value() = default;
    explicit Value(Type type);
    explicit Value(bool value) : type_(Type::BOOLEAN), bool_(value) {}
    explicit Value(int value) : type_(Type::INTEGER), int_(value) {}
    explicit Value(double value) : type_(Type::DOUBLE), double_(value) {}
    explicit Value(const char* value) : type_(Type::STRING), string_(value) {}
    explicit Value(std::string value) : type_(Type::STRING), string_(std::move(value)) {}
    explicit Value(BlobStorage value) : type_(Type::BINARY), blob_(std::move(value)) {}
    explicit Value(Dict value);
    explicit Value(List value);
    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value() = default;

    Type type() const { return type_; }
    bool is_none() const { return type_ == Type::NONE; }
    bool is_bool() const { return type_ == Type::BOOLEAN; }
    bool is_int() const { return type_ == Type::INTEGER; }
    bool is_double() const { return type_ == Type::DOUBLE; }
    bool is_string() const { return type_ == Type::STRING; }
    bool is_blob() const { return type_ == Type::BINARY; }
    bool is_dict() const { return type_ == Type::DICT; }
    bool is_list() const { return type_ == Type::LIST; }

    // Each getter answers the empty value of its type for another type.
    bool GetBool() const { return is_bool() && bool_; }
    int GetInt() const { return is_int() ? int_ : 0; }
    double GetDouble() const { return is_double() ? double_ : (is_int() ? int_ : 0.0); }
    const std::string& GetString() const;
    const BlobStorage& GetBlob() const;
    const Dict& GetDict() const;
    Dict& GetDict();
    const List& GetList() const;
    List& GetList();

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    Type type_ = Type::NONE;
    bool bool_ = false;
    int int_ = 0;
    double double_ = 0;
    std::string string_;
    BlobStorage blob_;
    // Dictionaries and lists live behind a pointer so that Value can hold
    // its own kind.
    std::unique_ptr<Dict> dict_;
    std::unique_ptr<List> list_;
};

}  // namespace base

#endif

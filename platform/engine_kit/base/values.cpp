/*
 * Implements a tagged value in which the type tag decides which storage member counts, with
 * dictionaries and lists held in heap containers owned by the value. Copying duplicates the whole
 * tree. Read-only getters answer a shared empty object on a type mismatch, while the mutable ones
 * turn the value into the requested kind. The constructors pair a DICT or LIST tag with a non-null
 * pointer, and the getters and the comparison dereference that pointer on the strength of the tag
 * alone.
 */
#include "base/values.h"

namespace base {

namespace {

const std::string& EmptyString()
{
    static const std::string empty;
    return empty;
}

}  // namespace

Value::Value(Type type) : type_(type)
{
    if (type == Type::DICT) dict_ = std::make_unique<Dict>();
    if (type == Type::LIST) list_ = std::make_unique<List>();
}

Value::Value(Dict value) : type_(Type::DICT), dict_(std::make_unique<Dict>(std::move(value))) {}

Value::Value(List value) : type_(Type::LIST), list_(std::make_unique<List>(std::move(value))) {}

Value::Value(const Value& other)
    : type_(other.type_),
      bool_(other.bool_),
      int_(other.int_),
      double_(other.double_),
      string_(other.string_),
      blob_(other.blob_),
      dict_(other.dict_ ? std::make_unique<Dict>(*other.dict_) : nullptr),
      list_(other.list_ ? std::make_unique<List>(*other.list_) : nullptr)
{
}

Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        // The copy is complete before anything owned here is released, so v = v.GetList()[0] still
        // reads its source intact.
        Value copy(other);
        *this = std::move(copy);
    }
    return *this;
}

const std::string& Value::GetString() const { return is_string() ? string_ : EmptyString(); }

const Value::BlobStorage& Value::GetBlob() const
{
    static const BlobStorage empty;
    return is_blob() ? blob_ : empty;
}

const Value::Dict& Value::GetDict() const
{
    static const Dict empty;
    return is_dict() ? *dict_ : empty;
}

Value::Dict& Value::GetDict()
{
    // A value of another kind loses its content here: INTEGER 5 becomes an empty dictionary.
    if (!is_dict()) *this = Value(Type::DICT);
    return *dict_;
}

const Value::List& Value::GetList() const
{
    static const List empty;
    return is_list() ? *list_ : empty;
}

Value::List& Value::GetList()
{
    if (!is_list()) *this = Value(Type::LIST);
    return *list_;
}

bool Value::operator==(const Value& other) const
{
    // Kinds are not converted, so INTEGER 1 and DOUBLE 1.0 are unequal.
    if (type_ != other.type_) return false;
    switch (type_) {
        case Type::NONE: return true;
        case Type::BOOLEAN: return bool_ == other.bool_;
        case Type::INTEGER: return int_ == other.int_;
        case Type::DOUBLE: return double_ == other.double_;
        case Type::STRING: return string_ == other.string_;
        case Type::BINARY: return blob_ == other.blob_;
        case Type::DICT: return *dict_ == *other.dict_;
        case Type::LIST: return *list_ == *other.list_;
    }
    return false;
}

}  // namespace base

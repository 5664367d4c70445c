/*
 * Implements the tagged value and its binary, dictionary and list containers. type_ tells which
 * member of a CefValue counts; each setter clears them all before setting its own. Containers hold
 * counted pointers to CefValues, so getters and SetValue share objects with the caller, and only
 * Copy makes separate ones. The typed container setters go through Slot, which puts a fresh value
 * in place, so someone still holding the old element sees no change. Stored element pointers are
 * kept non-null, which Copy and IsEqual rely on when they dereference them.
 */
#include "include/cef_values.h"

#include <cstring>

CefValue::~CefValue() = default;

// Leaves type_ alone, so each setter must assign it right after. Clearing child_ drops this
// value's hold on a container.
void CefValue::Reset()
{
    bool_ = false;
    int_ = 0;
    double_ = 0;
    string_.clear();
    child_ = nullptr;
}

CefRefPtr<CefBinaryValue> CefValue::GetBinary() const
{
    // child_ is kept as a base pointer, so the type test is what makes the cast valid; a value of
    // another type gives null.
    return type_ == VTYPE_BINARY ? static_cast<CefBinaryValue*>(child_.get()) : nullptr;
}

CefRefPtr<CefDictionaryValue> CefValue::GetDictionary() const
{
    return type_ == VTYPE_DICTIONARY ? static_cast<CefDictionaryValue*>(child_.get()) : nullptr;
}

CefRefPtr<CefListValue> CefValue::GetList() const
{
    return type_ == VTYPE_LIST ? static_cast<CefListValue*>(child_.get()) : nullptr;
}

bool CefValue::SetNull()
{
    Reset();
    type_ = VTYPE_NULL;
    return true;
}

bool CefValue::SetBool(bool value)
{
    Reset();
    type_ = VTYPE_BOOL;
    bool_ = value;
    return true;
}

bool CefValue::SetInt(int value)
{
    Reset();
    type_ = VTYPE_INT;
    int_ = value;
    return true;
}

bool CefValue::SetDouble(double value)
{
    Reset();
    type_ = VTYPE_DOUBLE;
    double_ = value;
    return true;
}

bool CefValue::SetString(const CefString& value)
{
    Reset();
    type_ = VTYPE_STRING;
    string_ = value;
    return true;
}

bool CefValue::SetBinary(CefRefPtr<CefBinaryValue> value)
{
    // Null is stored as a null value, and the call still succeeds. So a binary, dictionary or list
    // type always comes with a child, and Copy and IsEqual need no check.
    if (!value) return SetNull();
    Reset();
    type_ = VTYPE_BINARY;
    child_ = value.get();
    return true;
}

bool CefValue::SetDictionary(CefRefPtr<CefDictionaryValue> value)
{
    if (!value) return SetNull();
    Reset();
    type_ = VTYPE_DICTIONARY;
    // The dictionary is shared, not copied: later changes through the caller's pointer show here.
    // The parameter holds its own reference, so the object survives Reset even if it was already
    // this value's child.
    child_ = value.get();
    return true;
}

bool CefValue::SetList(CefRefPtr<CefListValue> value)
{
    if (!value) return SetNull();
    Reset();
    type_ = VTYPE_LIST;
    child_ = value.get();
    return true;
}

// Containers are copied all the way down, so changes to the copy's lists and dictionaries do not
// reach this one.
CefRefPtr<CefValue> CefValue::Copy() const
{
    CefRefPtr<CefValue> v = Create();
    switch (type_) {
        case VTYPE_BOOL: v->SetBool(bool_); break;
        case VTYPE_INT: v->SetInt(int_); break;
        case VTYPE_DOUBLE: v->SetDouble(double_); break;
        case VTYPE_STRING: v->SetString(string_); break;
        case VTYPE_BINARY: v->SetBinary(GetBinary()->Copy()); break;
        // false keeps empty children, so the copy has the same entries.
        case VTYPE_DICTIONARY: v->SetDictionary(GetDictionary()->Copy(false)); break;
        case VTYPE_LIST: v->SetList(GetList()->Copy()); break;
        default: break;
    }
    return v;
}

bool CefValue::IsEqual(CefRefPtr<CefValue> that) const
{
    // Types must match before contents are looked at, so int 1 and double 1.0 are not equal.
    if (!that || that->type_ != type_) return false;
    switch (type_) {
        case VTYPE_BOOL: return bool_ == that->bool_;
        case VTYPE_INT: return int_ == that->int_;
        // Plain floating-point comparison: NaN differs even from itself, and 0.0 equals -0.0.
        case VTYPE_DOUBLE: return double_ == that->double_;
        case VTYPE_STRING: return string_ == that->string_;
        case VTYPE_BINARY: return GetBinary()->IsEqual(that->GetBinary());
        case VTYPE_DICTIONARY: {
            auto a = GetDictionary();
            auto b = that->GetDictionary();
            CefDictionaryValue::KeyList keys;
            a->GetKeys(keys);
            // With equal sizes, finding each key of one side in the other is enough; no reverse
            // pass is needed.
            if (a->GetSize() != b->GetSize()) return false;
            for (const CefString& k : keys) {
                auto va = a->GetValue(k);
                // A key missing on the other side gives null, which IsEqual answers with false.
                if (!va->IsEqual(b->GetValue(k))) return false;
            }
            return true;
        }
        case VTYPE_LIST: {
            auto a = GetList();
            auto b = that->GetList();
            if (a->GetSize() != b->GetSize()) return false;
            for (size_t i = 0; i < a->GetSize(); ++i) {
                if (!a->GetValue(i)->IsEqual(b->GetValue(i))) return false;
            }
            return true;
        }
        // Types without contents, such as null, are equal once the types match.
        default: return true;
    }
}

// The bytes are copied, so the caller's buffer may go away afterwards. Null data or a zero size
// gives an empty value, not a null pointer.
CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size)
{
    CefRefPtr<CefBinaryValue> v = new CefBinaryValue();
    if (data && data_size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        v->data_.assign(p, p + data_size);
    }
    return v;
}

size_t CefBinaryValue::GetData(void* buffer, size_t buffer_size, size_t data_offset) const
{
    if (!buffer || data_offset >= data_.size()) return 0;
    // The offset is below the size here, so the subtraction cannot wrap. Ten bytes read from
    // offset 8 into a 16-byte buffer copy 2.
    size_t n = std::min(buffer_size, data_.size() - data_offset);
    std::memcpy(buffer, data_.data() + data_offset, n);
    return n;
}

CefRefPtr<CefValue>& CefDictionaryValue::Slot(const CefString& key)
{
    // A fresh value each time: the old one may be shared with a caller.
    CefRefPtr<CefValue>& slot = values_[key.ToString()];
    slot = CefValue::Create();
    return slot;
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Copy(bool exclude_empty_children) const
{
    CefRefPtr<CefDictionaryValue> d = Create();
    for (const auto& entry : values_) {
        CefRefPtr<CefValue> v = entry.second->Copy();
        // Only direct children are tested. A child dictionary whose sole entry is an empty list is
        // kept, list included, because the nested copy runs with false.
        if (exclude_empty_children &&
            ((v->GetType() == VTYPE_DICTIONARY && v->GetDictionary()->GetSize() == 0) ||
             (v->GetType() == VTYPE_LIST && v->GetList()->GetSize() == 0))) {
            continue;
        }
        d->values_[entry.first] = v;
    }
    return d;
}

bool CefDictionaryValue::Clear()
{
    values_.clear();
    return true;
}

bool CefDictionaryValue::GetKeys(KeyList& keys) const
{
    // Whatever the caller had in the list is dropped first.
    keys.clear();
    for (const auto& entry : values_) keys.emplace_back(entry.first);
    return true;
}

CefValueType CefDictionaryValue::GetType(const CefString& key) const
{
    auto v = GetValue(key);
    // VTYPE_INVALID means the key is absent; a stored null reports VTYPE_NULL instead.
    return v ? v->GetType() : VTYPE_INVALID;
}

// Returns the stored object itself, so setting it through this pointer changes the dictionary.
CefRefPtr<CefValue> CefDictionaryValue::GetValue(const CefString& key) const
{
    auto it = values_.find(key.ToString());
    return it == values_.end() ? nullptr : it->second;
}

// The typed getters go through GetValue, and a missing key gives false, zero, an empty string or a
// null pointer. Use GetType to tell a missing key from a stored default.
bool CefDictionaryValue::GetBool(const CefString& key) const { auto v = GetValue(key); return v && v->GetBool(); }
int CefDictionaryValue::GetInt(const CefString& key) const { auto v = GetValue(key); return v ? v->GetInt() : 0; }
double CefDictionaryValue::GetDouble(const CefString& key) const { auto v = GetValue(key); return v ? v->GetDouble() : 0; }
CefString CefDictionaryValue::GetString(const CefString& key) const { auto v = GetValue(key); return v ? v->GetString() : CefString(); }
// Null can mean either a missing key or a value of another type; the same holds for the next two.
CefRefPtr<CefBinaryValue> CefDictionaryValue::GetBinary(const CefString& key) const { auto v = GetValue(key); return v ? v->GetBinary() : nullptr; }
CefRefPtr<CefDictionaryValue> CefDictionaryValue::GetDictionary(const CefString& key) const { auto v = GetValue(key); return v ? v->GetDictionary() : nullptr; }
CefRefPtr<CefListValue> CefDictionaryValue::GetList(const CefString& key) const { auto v = GetValue(key); return v ? v->GetList() : nullptr; }

bool CefDictionaryValue::SetValue(const CefString& key, CefRefPtr<CefValue> value)
{
    // Refusing null keeps an existing entry as it was and keeps null pointers out of the map.
    if (!value) return false;
    values_[key.ToString()] = value;
    return true;
}
// These setters replace the whole entry, adding the key if needed, whatever type it had before.
bool CefDictionaryValue::SetNull(const CefString& key) { return Slot(key)->SetNull(); }
bool CefDictionaryValue::SetBool(const CefString& key, bool value) { return Slot(key)->SetBool(value); }
bool CefDictionaryValue::SetInt(const CefString& key, int value) { return Slot(key)->SetInt(value); }
bool CefDictionaryValue::SetDouble(const CefString& key, double value) { return Slot(key)->SetDouble(value); }
bool CefDictionaryValue::SetString(const CefString& key, const CefString& value) { return Slot(key)->SetString(value); }
// A null container here does not fail or remove the key: it leaves a null value under it. The next
// two do the same.
bool CefDictionaryValue::SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) { return Slot(key)->SetBinary(value); }
bool CefDictionaryValue::SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) { return Slot(key)->SetDictionary(value); }
bool CefDictionaryValue::SetList(const CefString& key, CefRefPtr<CefListValue> value) { return Slot(key)->SetList(value); }

CefRefPtr<CefValue>& CefListValue::Slot(size_t index)
{
    // Writing past the end grows the list: with 2 elements, index 5 makes it 6 long, and 2 to 4
    // hold newly created values.
    if (index >= values_.size()) SetSize(index + 1);
    // Replaced, not changed in place, as a caller may still hold the old element.
    values_[index] = CefValue::Create();
    return values_[index];
}

CefRefPtr<CefListValue> CefListValue::Copy() const
{
    CefRefPtr<CefListValue> l = Create();
    for (const auto& v : values_) l->values_.push_back(v->Copy());
    return l;
}

bool CefListValue::SetSize(size_t size)
{
    size_t old = values_.size();
    values_.resize(size);
    // resize adds null pointers, which would break Copy and IsEqual, so each new place gets a
    // value. When shrinking, the loop does not run.
    for (size_t i = old; i < size; ++i) values_[i] = CefValue::Create();
    return true;
}

bool CefListValue::Clear()
{
    values_.clear();
    return true;
}

bool CefListValue::Remove(size_t index)
{
    if (index >= values_.size()) return false;
    // Later elements move down by one, so a loop that removes by index should run from the back.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Reading never grows the list: an index past the end gives VTYPE_INVALID here, and null or a
// default from the getters below.
CefValueType CefListValue::GetType(size_t index) const { auto v = GetValue(index); return v ? v->GetType() : VTYPE_INVALID; }
CefRefPtr<CefValue> CefListValue::GetValue(size_t index) const { return index < values_.size() ? values_[index] : nullptr; }
bool CefListValue::GetBool(size_t index) const { auto v = GetValue(index); return v && v->GetBool(); }
int CefListValue::GetInt(size_t index) const { auto v = GetValue(index); return v ? v->GetInt() : 0; }
double CefListValue::GetDouble(size_t index) const { auto v = GetValue(index); return v ? v->GetDouble() : 0; }
CefString CefListValue::GetString(size_t index) const { auto v = GetValue(index); return v ? v->GetString() : CefString(); }
CefRefPtr<CefBinaryValue> CefListValue::GetBinary(size_t index) const { auto v = GetValue(index); return v ? v->GetBinary() : nullptr; }
CefRefPtr<CefDictionaryValue> CefListValue::GetDictionary(size_t index) const { auto v = GetValue(index); return v ? v->GetDictionary() : nullptr; }
CefRefPtr<CefListValue> CefListValue::GetList(size_t index) const { auto v = GetValue(index); return v ? v->GetList() : nullptr; }

bool CefListValue::SetValue(size_t index, CefRefPtr<CefValue> value)
{
    // Tested before Slot, so a refused call does not lengthen the list.
    if (!value) return false;
    // Slot is used for its growth; the value it creates is at once replaced by the caller's
    // object, which the list then shares.
    Slot(index) = value;
    return true;
}
// As with Slot itself, an index past the end extends the list instead of failing.
bool CefListValue::SetNull(size_t index) { return Slot(index)->SetNull(); }
bool CefListValue::SetBool(size_t index, bool value) { return Slot(index)->SetBool(value); }
bool CefListValue::SetInt(size_t index, int value) { return Slot(index)->SetInt(value); }
bool CefListValue::SetDouble(size_t index, double value) { return Slot(index)->SetDouble(value); }
bool CefListValue::SetString(size_t index, const CefString& value) { return Slot(index)->SetString(value); }
// A null container is stored as a null element, so the list still grows; SetValue refuses null
// instead.
bool CefListValue::SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) { return Slot(index)->SetBinary(value); }
bool CefListValue::SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) { return Slot(index)->SetDictionary(value); }
bool CefListValue::SetList(size_t index, CefRefPtr<CefListValue> value) { return Slot(index)->SetList(value); }

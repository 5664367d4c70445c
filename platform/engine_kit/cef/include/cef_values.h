// The framework's value tree. A dictionary or list held by a value is shared,
// not copied: changing what GetDictionary returns changes the value.
#ifndef CEF_INCLUDE_CEF_VALUES_H_
#define CEF_INCLUDE_CEF_VALUES_H_

#include <cstdint>
#include <map>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_string.h"

// Holds JSON-like data as a tree of reference-counted nodes. A CefValue carries one type tag and
// either a scalar or a reference to a binary, dictionary or list; dictionaries and lists in turn
// store CefValue references, which is how nesting arises. Objects come from the static Create
// calls, and the setters return a bool. The tag decides which stored field counts, so the inline
// scalar getters test it first and answer with a default on a mismatch.
enum cef_value_type_t {
    VTYPE_INVALID = 0,
    VTYPE_NULL,
    VTYPE_BOOL,
    VTYPE_INT,
    VTYPE_DOUBLE,
    VTYPE_STRING,
    VTYPE_BINARY,
    VTYPE_DICTIONARY,
    VTYPE_LIST,
};
using CefValueType = cef_value_type_t;

// Declared ahead because CefValue's signatures name these classes while the two containers store
// CefValue; CefRefPtr to an incomplete type is enough for a declaration.
class CefBinaryValue;
class CefDictionaryValue;
class CefListValue;

class CefValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefValue> Create() { return new CefValue(); }  // a null value

    // Constant, so it tells nothing about the content: a null value is valid too.
    bool IsValid() const { return true; }
    CefRefPtr<CefValue> Copy() const;  // deep copy
    bool IsEqual(CefRefPtr<CefValue> that) const;
    CefValueType GetType() const { return type_; }
    bool GetBool() const { return type_ == VTYPE_BOOL && bool_; }
    // No conversion from other types: a stored double 2.5 reads as 0, the same answer as a stored
    // 0, so check GetType when the difference matters.
    int GetInt() const { return type_ == VTYPE_INT ? int_ : 0; }
    // The one getter here that widens: a stored int 3 reads as 3.0, while a bool or string reads
    // as 0.0.
    double GetDouble() const { return type_ == VTYPE_DOUBLE ? double_ : (type_ == VTYPE_INT ? int_ : 0.0); }
    // Numbers are not formatted: a stored int 5 gives an empty string.
    CefString GetString() const { return type_ == VTYPE_STRING ? string_ : CefString(); }
    CefRefPtr<CefBinaryValue> GetBinary() const;
    CefRefPtr<CefDictionaryValue> GetDictionary() const;
    CefRefPtr<CefListValue> GetList() const;

    bool SetNull();
    bool SetBool(bool value);
    bool SetInt(int value);
    bool SetDouble(double value);
    bool SetString(const CefString& value);
    bool SetBinary(CefRefPtr<CefBinaryValue> value);
    bool SetDictionary(CefRefPtr<CefDictionaryValue> value);
    bool SetList(CefRefPtr<CefListValue> value);

private:
    CefValue() = default;
    ~CefValue() override;
    void Reset();

    // Says which field below is meaningful; it must change together with that field, or the
    // getters read the wrong one.
    CefValueType type_ = VTYPE_NULL;
    bool bool_ = false;
    int int_ = 0;
    double double_ = 0;
    CefString string_;
    // One slot serves three kinds through their common base, so type_ must be checked before
    // casting down. The reference keeps the child alive; a child that led back to this value would
    // form a cycle that counting cannot free.
    CefRefPtr<CefBaseRefCounted> child_;  // binary, dictionary or list
    IMPLEMENT_REFCOUNTING(CefValue);
};

class CefBinaryValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefBinaryValue> Create(const void* data, size_t data_size);

    bool IsValid() const { return true; }
    // An empty vector may give a null data pointer, so Create has to accept null with size 0.
    CefRefPtr<CefBinaryValue> Copy() const { return Create(data_.data(), data_.size()); }
    size_t GetSize() const { return data_.size(); }
    // Copies at most buffer_size bytes starting at data_offset; returns how many.
    size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) const;
    // Borrowed from this object: keep a reference while using the pointer, and take the length
    // from GetSize, as no terminator is added.
    const void* GetRawData() const { return data_.data(); }
    // Compares length and bytes, not identity; a null argument is unequal.
    bool IsEqual(CefRefPtr<CefBinaryValue> that) const { return that && that->data_ == data_; }

private:
    CefBinaryValue() = default;
    std::vector<uint8_t> data_;
    IMPLEMENT_REFCOUNTING(CefBinaryValue);
};

class CefDictionaryValue : public CefBaseRefCounted {
public:
    using KeyList = std::vector<CefString>;
    static CefRefPtr<CefDictionaryValue> Create() { return new CefDictionaryValue(); }

    bool IsValid() const { return true; }
    CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) const;
    size_t GetSize() const { return values_.size(); }
    bool Clear();
    // True for a key that holds a null value as well, which separates it from an absent key.
    bool HasKey(const CefString& key) const { return values_.count(key.ToString()) != 0; }
    bool GetKeys(KeyList& keys) const;
    // False when the key was absent. A caller still holding the removed CefValue keeps it alive.
    bool Remove(const CefString& key) { return values_.erase(key.ToString()) != 0; }
    CefValueType GetType(const CefString& key) const;
    // The stored value itself (shared); null when absent.
    CefRefPtr<CefValue> GetValue(const CefString& key) const;
    bool GetBool(const CefString& key) const;
    int GetInt(const CefString& key) const;
    double GetDouble(const CefString& key) const;
    CefString GetString(const CefString& key) const;
    CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) const;
    CefRefPtr<CefListValue> GetList(const CefString& key) const;

    bool SetValue(const CefString& key, CefRefPtr<CefValue> value);
    bool SetNull(const CefString& key);
    bool SetBool(const CefString& key, bool value);
    bool SetInt(const CefString& key, int value);
    bool SetDouble(const CefString& key, double value);
    bool SetString(const CefString& key, const CefString& value);
    bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value);
    bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value);
    bool SetList(const CefString& key, CefRefPtr<CefListValue> value);

private:
    CefDictionaryValue() = default;
    // Returns the map's own pointer by reference, so assigning to it replaces the entry; inserting
    // other keys leaves the reference valid, erasing this one does not.
    CefRefPtr<CefValue>& Slot(const CefString& key);
    // Keyed by the converted std::string, so iteration follows string order, not insertion order.
    std::map<std::string, CefRefPtr<CefValue>> values_;
    IMPLEMENT_REFCOUNTING(CefDictionaryValue);
};

class CefListValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefListValue> Create() { return new CefListValue(); }

    bool IsValid() const { return true; }
    CefRefPtr<CefListValue> Copy() const;
    // Growing fills with null values.
    bool SetSize(size_t size);
    size_t GetSize() const { return values_.size(); }
    bool Clear();
    bool Remove(size_t index);
    CefValueType GetType(size_t index) const;
    CefRefPtr<CefValue> GetValue(size_t index) const;
    bool GetBool(size_t index) const;
    int GetInt(size_t index) const;
    double GetDouble(size_t index) const;
    CefString GetString(size_t index) const;
    CefRefPtr<CefBinaryValue> GetBinary(size_t index) const;
    CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) const;
    CefRefPtr<CefListValue> GetList(size_t index) const;

    // Setting past the end grows the list.
    bool SetValue(size_t index, CefRefPtr<CefValue> value);
    // Setting index 3 of an empty list leaves it with size 4.
    bool SetNull(size_t index);
    bool SetBool(size_t index, bool value);
    bool SetInt(size_t index, int value);
    bool SetDouble(size_t index, double value);
    bool SetString(size_t index, const CefString& value);
    bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value);
    bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value);
    bool SetList(size_t index, CefRefPtr<CefListValue> value);

private:
    CefListValue() = default;
    // Refers into the vector, so any later growth may move the storage and invalidate it; use the
    // reference before touching the list again.
    CefRefPtr<CefValue>& Slot(size_t index);
    std::vector<CefRefPtr<CefValue>> values_;
    IMPLEMENT_REFCOUNTING(CefListValue);
};

#endif

// The framework's string: UTF-16, converted from and to UTF-8 on demand.
#ifndef CEF_INCLUDE_CEF_STRING_H_
#define CEF_INCLUDE_CEF_STRING_H_

#include <string>
#include <vector>

class CefString {
public:
    CefString() = default;
    CefString(const std::string& utf8) { FromString(utf8); }
    // Null gives an empty string; the check matters because building a std::string from a null
    // pointer is undefined.
    CefString(const char* utf8) { if (utf8) FromString(utf8); }
    CefString(const std::u16string& utf16) : str_(utf16) {}
    CefString(const char16_t* utf16) { if (utf16) str_ = utf16; }

    // Invalid UTF-8 becomes U+FFFD; the conversion never fails.
    void FromString(const std::string& utf8);
    std::string ToString() const;
    const std::u16string& ToString16() const { return str_; }
    const char16_t* c_str() const { return str_.c_str(); }
    // Counts UTF-16 code units, not characters or UTF-8 bytes: U+1F600 has length 2 here but takes
    // 4 bytes in UTF-8.
    size_t length() const { return str_.size(); }
    bool empty() const { return str_.empty(); }
    void clear() { str_.clear(); }
    operator std::string() const { return ToString(); }

    bool operator==(const CefString& o) const { return str_ == o.str_; }
    bool operator!=(const CefString& o) const { return str_ != o.str_; }
    // Orders by code unit, case-sensitively, so "Z" (0x5A) sorts before "a" (0x61). Maps keyed by
    // CefString depend on this.
    bool operator<(const CefString& o) const { return str_ < o.str_; }

private:
    std::u16string str_;
};

using CefStringList = std::vector<CefString>;

#endif

// A SHA-256 hash of a public key (SubjectPublicKeyInfo); its text form is
// "sha256/" followed by Base64.
#ifndef ENGINE_KIT_NET_BASE_HASH_VALUE_H
#define ENGINE_KIT_NET_BASE_HASH_VALUE_H

#include <array>
#include <cstdint>
#include <string>

namespace net {

class HashValue {
public:
    HashValue() = default;
    explicit HashValue(const std::array<uint8_t, 32>& sha256) : data_(sha256) {}
    std::string ToString() const;
    // Parses the text form; false for another prefix or bad Base64.
    bool FromString(const std::string& text);
    const std::array<uint8_t, 32>& data() const { return data_; }
    bool operator==(const HashValue& o) const { return data_ == o.data_; }
    bool operator<(const HashValue& o) const { return data_ < o.data_; }

private:
    std::array<uint8_t, 32> data_{};
};

}  // namespace net

#endif

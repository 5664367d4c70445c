// Metadata of a sample or a track: values of any type under string keys.
#ifndef MIVO_PLATFORM_CODEC_FRAMEWORK_META_H
#define MIVO_PLATFORM_CODEC_FRAMEWORK_META_H

#include <any>
#include <map>
#include <string>

namespace MIVO {
namespace Media {

// Well-known keys.
struct Tag {
    // std::vector<uint8_t>: the sample's common-encryption record.
    static constexpr const char DRM_CENC_INFO[] = "drm_cenc_info";
};

class Meta {
public:
    template <typename T>
    void SetData(const std::string& key, const T& value)
    {
        values_[key] = value;
    }

    // False, leaving value alone, when the key is absent or holds another type.
    template <typename T>
    bool GetData(const std::string& key, T& value) const
    {
        auto it = values_.find(key);
        if (it == values_.end()) {
            return false;
        }
        const T* stored = std::any_cast<T>(&it->second);
        if (stored == nullptr) {
            return false;
        }
        value = *stored;
        return true;
    }

    bool Find(const std::string& key) const { return values_.count(key) != 0; }
    void Remove(const std::string& key) { values_.erase(key); }
    void Clear() { values_.clear(); }
    size_t Size() const { return values_.size(); }

private:
    std::map<std::string, std::any> values_;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_PLATFORM_CODEC_FRAMEWORK_META_H

#include "base/files/file_path.h"

#include <cstring>

#include "base/logging.h"

namespace base {
namespace {

std::string StripTrailing(const std::string& p)
{
    std::string s = p;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

}  // namespace

bool FilePath::ReferencesParent() const
{
    size_t start = 0;
    while (start <= path_.size()) {
        size_t end = path_.find('/', start);
        if (path_.compare(start, (end == std::string::npos ? path_.size() : end) - start, "..") == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

FilePath FilePath::DirName() const
{
    std::string s = StripTrailing(path_);
    size_t slash = s.rfind('/');
    if (slash == std::string::npos) return FilePath(".");
    if (slash == 0) return FilePath("/");
    return FilePath(StripTrailing(s.substr(0, slash)));
}

FilePath FilePath::BaseName() const
{
    std::string s = StripTrailing(path_);
    if (s == "/") return FilePath("/");
    size_t slash = s.rfind('/');
    return FilePath(slash == std::string::npos ? s : s.substr(slash + 1));
}

std::string FilePath::Extension() const
{
    std::string base = BaseName().value();
    size_t dot = base.rfind('.');
    if (dot == std::string::npos || dot == 0 || base == "..") return "";
    return base.substr(dot);
}

FilePath FilePath::RemoveExtension() const
{
    std::string ext = Extension();
    if (ext.empty()) return *this;
    std::string s = StripTrailing(path_);
    return FilePath(s.substr(0, s.size() - ext.size()));
}

FilePath FilePath::Append(const std::string& component) const
{
    FilePath c(component);
    if (component.empty() || c.IsAbsolute() || c.ReferencesParent() || component.find('\0') != std::string::npos) {
        LOG(ERROR) << "path component refused: \"" << component << "\"";
        return FilePath();
    }
    if (path_.empty() || path_ == ".") return c;
    if (path_.back() == '/') return FilePath(path_ + component);
    return FilePath(path_ + "/" + component);
}

bool FilePath::IsDatashareUri() const
{
    static const char* const kPrefixes[] = {"datashare://", "dataability://", "file://media/", "file://docs/"};
    for (const char* prefix : kPrefixes) {
        size_t n = std::strlen(prefix);
        if (path_.size() < n) continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            char c = path_[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == prefix[i];
        }
        if (same) return true;
    }
    return false;
}

}  // namespace base

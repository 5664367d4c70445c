// A file system path as text, with the kit's component operations.
#ifndef ENGINE_KIT_BASE_FILES_FILE_PATH_H
#define ENGINE_KIT_BASE_FILES_FILE_PATH_H

#include <string>

namespace base {

class FilePath {
public:
    FilePath() = default;
    explicit FilePath(std::string path) : path_(std::move(path)) {}

    const std::string& value() const { return path_; }
    bool empty() const { return path_.empty(); }
    bool IsAbsolute() const { return !path_.empty() && path_[0] == '/'; }
    // Whether a component is "..".
    bool ReferencesParent() const;
    // The path without its last component ("." for a bare name, "/" for
    // the root); trailing separators are ignored.
    FilePath DirName() const;
    FilePath BaseName() const;
    // The last extension with its dot ("" when none); "a.tar.gz" -> ".gz".
    std::string Extension() const;
    FilePath RemoveExtension() const;
    // Joins a relative component. An absolute or empty component, or one
    // with "..", is refused (logged) and gives an empty path.
    FilePath Append(const std::string& component) const;
    FilePath Append(const FilePath& component) const { return Append(component.value()); }
    // A platform datashare URI instead of a path: it begins, ignoring ASCII
    // case, with "datashare://", "dataability://", "file://media/" or
    // "file://docs/".
    bool IsDatashareUri() const;
    bool operator==(const FilePath& o) const { return path_ == o.path_; }
    bool operator!=(const FilePath& o) const { return path_ != o.path_; }

private:
    std::string path_;
};

}  // namespace base

#endif

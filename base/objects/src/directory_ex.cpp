/*
 * Path string helpers and operations on whole directory trees: listing, sizing, creating, removing
 * and changing modes. Removal and mode changes work relative to open directory descriptors, so
 * entries are addressed by name within their parent and links met below the top are not followed.
 * Removal keeps its own stacks and may run several passes, while listing and mode changes recurse.
 * Results are reported through return values, and an absent path counts as success in some
 * functions and as failure in others.
 */
#include "directory_ex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bounds_checked.h"
#include "utils_log.h"

namespace MIVO {

namespace {

constexpr size_t PATH_BUFFER_SIZE = 4096;

bool IsDotEntry(const char* name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

// The entry's type, asking the file system when readdir does not say.
unsigned char EntryType(int dirFd, const struct dirent* entry)
{
    // Some file systems leave d_type as DT_UNKNOWN, so the extra fstatat is paid just for those.
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type;
    }
    struct stat st;
    // Without AT_SYMLINK_NOFOLLOW a link to a directory would be reported as a directory, and the
    // tree walks would descend through it.
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    if (S_ISDIR(st.st_mode)) {
        return DT_DIR;
    }
    if (S_ISLNK(st.st_mode)) {
        return DT_LNK;
    }
    // Sockets, pipes and devices also end up here; the callers only need to tell directories and
    // links from the rest.
    return DT_REG;
}

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// One pass of the removal below an open top directory. Returns the number of
// names removed; tooManyFiles is set when a directory could not be opened
// for lack of descriptors.
size_t RemoveTreePass(DIR* top, bool& tooManyFiles)
{
    // The first loop unlinks non-directories and queues subdirectories; the second removes the
    // directories, by then hopefully empty. The top handle stays open, and closing it is left to
    // the caller.
    size_t removed = 0;
    std::vector<DIR*> readStack = {top};
    std::vector<DirectoryNode> nodeStack;
    while (!readStack.empty()) {
        DIR* dir = readStack.back();
        readStack.pop_back();
        const int dirFd = dirfd(dir);
        if (dirFd < 0) {
            continue;
        }
        struct dirent* entry;
        while ((entry = readdir(dir)) != nullptr) {
            if (IsDotEntry(entry->d_name)) {
                continue;
            }
            if (EntryType(dirFd, entry) == DT_DIR) {
                // O_NOFOLLOW makes the open fail if the entry has become a link since its type was
                // read.
                const int subFd = openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (subFd < 0) {
                    // errno is examined before any further call can overwrite it. The flag is
                    // sticky: once set, later failures of another kind do not clear it.
                    tooManyFiles = tooManyFiles || errno == EMFILE || errno == ENFILE;
                    continue;
                }
                DIR* subDir = fdopendir(subFd);
                if (subDir == nullptr) {
                    tooManyFiles = tooManyFiles || errno == EMFILE || errno == ENFILE || errno == ENOMEM;
                    // A failed fdopendir does not take over the descriptor, so it must be closed
                    // here.
                    close(subFd);
                    continue;
                }
                // The parent descriptor is borrowed, not duplicated. It stays valid because
                // handles are closed only in the second loop, where a parent comes after its
                // children.
                DirectoryNode node{subDir, dirFd, {0}};
                const errno_t ret = strcpy_s(node.name_, sizeof(node.name_), entry->d_name);
                if (ret != EOK) {
                    UTILS_LOGE("Failed to exec strcpy_s, name= %{public}s, strRet= %{public}d", entry->d_name, ret);
                }
                nodeStack.push_back(node);
                readStack.push_back(subDir);
                continue;
            }
            if (faccessat(dirFd, entry->d_name, F_OK, AT_SYMLINK_NOFOLLOW) != 0 ||
                unlinkat(dirFd, entry->d_name, 0) != 0) {
                break;
            }
            ++removed;
        }
    }
    // Children come after their parents: the deepest directories go first.
    while (!nodeStack.empty()) {
        DirectoryNode node = nodeStack.back();
        nodeStack.pop_back();
        closedir(node.dirHandle_);
        // Fails for a directory that still has entries, which then is not counted. For a/b/c below
        // the top, the order is c, b, a, each removed through the still open descriptor of its
        // parent.
        if (unlinkat(node.parentFd_, node.name_, AT_REMOVEDIR) == 0) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace

std::string GetCurrentProcFullFileName()
{
    // readlink adds no terminator and may fill all 4096 bytes; the extra byte leaves room for the
    // one written at buffer[length].
    char buffer[PATH_BUFFER_SIZE + 1] = {0};
    const ssize_t length = readlink("/proc/self/exe", buffer, PATH_BUFFER_SIZE);
    if (length < 0) {
        return std::string();
    }
    buffer[length] = '\0';
    return std::string(buffer);
}

std::string GetCurrentProcPath()
{
    return ExtractFilePath(GetCurrentProcFullFileName());
}

// Keeps the final slash: "/a/b.txt" gives "/a/", and a name without a slash gives an empty string.
std::string ExtractFilePath(const std::string& fileFullName)
{
    const std::string::size_type pos = fileFullName.rfind('/');
    return pos == std::string::npos ? std::string() : fileFullName.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& fileFullName)
{
    const std::string::size_type pos = fileFullName.rfind('/');
    return pos == std::string::npos ? fileFullName : fileFullName.substr(pos + 1);
}

// Takes what follows the last dot, without the dot: "a.tar.gz" gives "gz". No dot, or a dot at the
// end, gives an empty string.
std::string ExtractFileExt(const std::string& fileName)
{
    const std::string::size_type pos = fileName.rfind('.');
    return pos == std::string::npos ? std::string() : fileName.substr(pos + 1);
}

// Strips a single slash, so "/a//" becomes "/a/".
std::string ExcludeTrailingPathDelimiter(const std::string& path)
{
    if (!path.empty() && path.back() == '/') {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string IncludeTrailingPathDelimiter(const std::string& path)
{
    // An empty path stays empty; adding a slash would turn it into the root directory.
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

// Appends to files without clearing it, which the recursion relies on. A directory that cannot be
// opened contributes nothing. Links are listed like files and not entered, so a link back to an
// ancestor cannot cause endless recursion.
void GetDirFiles(const std::string& path, std::vector<std::string>& files)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = IncludeTrailingPathDelimiter(path);
    struct dirent* entry;
    while ((entry = readdir(dir)) != nullptr) {
        if (IsDotEntry(entry->d_name)) {
            continue;
        }
        const std::string sub = prefix + entry->d_name;
        if (EntryType(dirfd(dir), entry) == DT_DIR) {
            GetDirFiles(sub, files);
        } else {
            files.push_back(sub);
        }
    }
    closedir(dir);
}

// Directories are not listed by GetDirFiles, so a folder holding nothing but empty subfolders
// counts as empty, and so does a path that cannot be opened.
bool IsEmptyFolder(const std::string& path)
{
    std::vector<std::string> files;
    GetDirFiles(path, files);
    return files.empty();
}

uint64_t GetFolderSize(const std::string& path)
{
    std::vector<std::string> files;
    GetDirFiles(path, files);
    uint64_t total = 0;
    for (const auto& file : files) {
        struct stat st;
        // stat follows links, so a link adds the size of its target; an entry that cannot be
        // examined adds nothing.
        if (stat(file.c_str(), &st) == 0) {
            total += static_cast<uint64_t>(st.st_size);
        }
    }
    return total;
}

bool ForceCreateDirectory(const std::string& path)
{
    std::string::size_type index = 0;
    do {
        // Searching from index + 1 steps over a leading slash. For "/a/b" the prefixes are "/a"
        // and then "/a/b", after which next is npos and the loop ends.
        const std::string::size_type next = path.find('/', index + 1);
        const std::string prefix = next == std::string::npos ? path : path.substr(0, next);
        if (!prefix.empty() && access(prefix.c_str(), F_OK) != 0) {
            // EEXIST is accepted because another process or thread may create the directory
            // between the access check and mkdir.
            if (mkdir(prefix.c_str(), S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH) != 0 && errno != EEXIST) {
                return false;
            }
        }
        index = next;
    } while (index != std::string::npos);
    return Exists(path);
}

// Returns true only when nothing is left under the name. A path that does not exist at the start
// yields false, since neither the open nor lstat succeeds.
bool ForceRemoveDirectory(const std::string& path)
{
    // A trailing '/' would make the open follow a link named by path.
    std::string top = path;
    while (top.size() > 1 && top.back() == '/') {
        top.pop_back();
    }
    for (;;) {
        const int topFd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (topFd < 0) {
            struct stat st;
            if (lstat(top.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                // A link is removed as a link, never through it.
                return unlink(top.c_str()) == 0 || faccessat(AT_FDCWD, top.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
            }
            return false;
        }
        DIR* dir = fdopendir(topFd);
        if (dir == nullptr) {
            close(topFd);
            return false;
        }
        bool tooManyFiles = false;
        const size_t removed = RemoveTreePass(dir, tooManyFiles);
        // Also closes topFd, which the stream took over in fdopendir.
        closedir(dir);
        // Each directory holds a descriptor until the end of a pass; a wider
        // tree than the limit takes more passes.
        if (!tooManyFiles || removed == 0) {
            break;
        }
    }
    // The passes empty the top directory but leave it in place; it goes here, and remove fails if
    // entries survived.
    if (faccessat(AT_FDCWD, top.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0 && remove(top.c_str()) != 0) {
        return false;
    }
    return faccessat(AT_FDCWD, top.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0;
}

bool RemoveFile(const std::string& fileName)
{
    // A file that is already absent counts as removed.
    if (access(fileName.c_str(), F_OK) != 0) {
        return true;
    }
    return remove(fileName.c_str()) == 0;
}

bool ChangeMode(const std::string& fileName, const mode_t& mode)
{
    return chmod(fileName.c_str(), mode) == 0;
}

bool ChangeModeFile(const std::string& fileName, const mode_t& mode)
{
    if (access(fileName.c_str(), F_OK) != 0) {
        return false;
    }
    return ChangeMode(fileName, mode);
}

namespace {

// Applies mode below an open directory; dir is closed on return.
bool ChangeModeBelow(DIR* dir, const mode_t& mode)
{
    // Failures on subdirectories are remembered in result while the walk goes on; a failed change
    // on another entry ends this level at once. Both exits close dir.
    const int dirFd = dirfd(dir);
    bool result = true;
    struct dirent* entry;
    while ((entry = readdir(dir)) != nullptr) {
        if (IsDotEntry(entry->d_name)) {
            continue;
        }
        const unsigned char type = EntryType(dirFd, entry);
        if (type == DT_LNK) {
            continue;  // a link could lead out of the tree
        }
        if (type == DT_DIR) {
            const int subFd = openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            DIR* subDir = subFd < 0 ? nullptr : fdopendir(subFd);
            if (subDir == nullptr) {
                if (subFd >= 0) {
                    // Reached when openat worked but fdopendir did not, so the descriptor is still
                    // owned here.
                    close(subFd);
                }
                result = false;
                continue;
            }
            if (!ChangeModeBelow(subDir, mode)) {
                result = false;
            }
            // The directory changes after its contents: a mode without search permission, such as
            // 0644, could otherwise bar an unprivileged caller from the entries below. ENOENT
            // means it vanished meanwhile and is no failure.
            if (fchmodat(dirFd, entry->d_name, mode, AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
                result = false;
            }
            continue;
        }
        // An entry removed since readdir returned it is skipped rather than reported as an error.
        if (faccessat(dirFd, entry->d_name, F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (fchmodat(dirFd, entry->d_name, mode, AT_SYMLINK_NOFOLLOW) != 0) {
            closedir(dir);
            return false;
        }
    }
    closedir(dir);
    return result;
}

}  // namespace

bool ChangeModeDirectory(const std::string& path, const mode_t& mode)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return false;
    }
    // Takes over dir and closes it, so no closedir follows. The top directory's own mode is set
    // afterwards, for the same reason as in the recursion.
    const bool result = ChangeModeBelow(dir, mode);
    const std::string top = ExcludeTrailingPathDelimiter(path);
    if (Exists(top) && chmod(top.c_str(), mode) != 0) {
        return false;
    }
    return result;
}

bool PathToRealPath(const std::string& path, std::string& realPath)
{
    // Leaves realPath untouched, as does a failed realpath, which needs the path to exist. The
    // output is written in full only after resolution succeeds.
    if (path.empty() || path.size() >= PATH_BUFFER_SIZE) {
        return false;
    }
    char resolved[PATH_BUFFER_SIZE] = {0};
    if (realpath(path.c_str(), resolved) == nullptr) {
        return false;
    }
    realPath = resolved;
    return access(resolved, F_OK) == 0;
}

}  // namespace MIVO

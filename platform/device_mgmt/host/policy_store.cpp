/*
 * Keeps policy texts in files that mirror the policy manager. Load decodes each file and fills the
 * manager at start; Commit takes the manager's texts, applies one administrator's change, encodes
 * the whole set and replaces the file before updating the manager. Files that fail to decode are
 * recorded in damaged_, which callers must ask about through IsDamaged before they commit. Commit
 * reads, changes and writes without a lock of its own, so callers must keep commits of the same
 * policy apart.
 */
#include "policy_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "directory_ex.h"
#include "file_ex.h"
#include "ipolicy_manager.h"
#include "vulog/log.h"

namespace MIVO {
namespace ZAZ {

namespace {

constexpr VuviewDFX::VuLogLabel STORE_LABEL = {3, 0xD001E00, "ZazPolicyHost"};
// Decode compares this whole line, so changing it makes every file already stored count as
// damaged.
constexpr const char* MAGIC = "MIVOPOLICY 1\n";
// WriteWhole adds this suffix and Load deletes files that end in it, so no real store file may
// carry it.
constexpr const char* TEMP_SUFFIX = ".tmp";

// Reads "<keyword> <number>[ <number>]\n" at pos.
bool ReadLine(const std::string& content, size_t& pos, const std::string& keyword, size_t* first, size_t* second)
{
    size_t end = content.find('\n', pos);
    if (end == std::string::npos) {
        return false;
    }
    std::string line = content.substr(pos, end - pos);
    // The space is part of the comparison, so a longer word that begins with the keyword does not
    // match.
    if (line.compare(0, keyword.size() + 1, keyword + " ") != 0) {
        return false;
    }
    // For "admin 5 12" this leaves "5 12", which gives 5 and 12. In "admin 5 12 7" the second part
    // is "12 7", and its space fails the digit test.
    std::string numbers = line.substr(keyword.size() + 1);
    size_t space = numbers.find(' ');
    auto parse = [](const std::string& text, size_t* out) {
        // Twelve digits fit easily into 64 bits, so stoull cannot throw on a damaged file. Signs
        // and blanks are refused as well.
        if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        *out = static_cast<size_t>(std::stoull(text));
        return true;
    };
    if (second == nullptr) {
        if (space != std::string::npos || !parse(numbers, first)) {
            return false;
        }
    } else if (space == std::string::npos || !parse(numbers.substr(0, space), first) ||
               !parse(numbers.substr(space + 1), second)) {
        return false;
    }
    // Moved only on success, past the newline, so pos is at most content.size() as TakeBytes
    // needs.
    pos = end + 1;
    return true;
}

bool TakeBytes(const std::string& content, size_t& pos, size_t size, std::string& out)
{
    // Compares with the bytes left: at position 15 of 20, a size of 6 is more than 5 and fails.
    // The caller must keep pos within content, or the unsigned subtraction would wrap.
    if (size > content.size() - pos) {
        return false;
    }
    out = content.substr(pos, size);
    pos += size;
    return true;
}

}  // namespace

// Code 12 of user 100 gives "policy_12_user_100". Load parses this form and builds it again to
// compare, so both must change together.
std::string PolicyStore::FileName(int32_t userId, uint32_t code) const
{
    return "policy_" + std::to_string(code) + "_user_" + std::to_string(userId);
}

// Sizes stand before the bytes, so texts may hold newlines or words such as "end" without
// escaping. With merged text "xy" and administrator "a" holding "xy", the lines after the header
// are "merged 2", "xy", "admin 1 2", "axy" and "end 1".
std::string PolicyStore::Encode(const std::map<std::string, std::string>& adminTexts, const std::string& mergedText)
{
    std::string content = MAGIC;
    content += "merged " + std::to_string(mergedText.size()) + "\n" + mergedText + "\n";
    for (const auto& [admin, text] : adminTexts) {
        content += "admin " + std::to_string(admin.size()) + " " + std::to_string(text.size()) + "\n" + admin + text +
                   "\n";
    }
    // A file cut at an entry boundary still lacks this line.
    content += "end " + std::to_string(adminTexts.size()) + "\n";
    return content;
}

// Accepts only a complete file. On failure the outputs may be partly filled, so the caller must
// discard them.
bool PolicyStore::Decode(const std::string& content, std::map<std::string, std::string>& adminTexts,
                         std::string& mergedText, std::string& error)
{
    adminTexts.clear();
    mergedText.clear();
    size_t magic = strlen(MAGIC);
    if (content.compare(0, magic, MAGIC) != 0) {
        error = "no store header";
        return false;
    }
    size_t pos = magic;
    size_t size = 0;
    // The parts are read in order, each moving pos for the next, and the bound is tested before
    // the closing newline is read.
    if (!ReadLine(content, pos, "merged", &size, nullptr) || !TakeBytes(content, pos, size, mergedText) ||
        pos >= content.size() || content[pos++] != '\n') {
        error = "bad merged entry";
        return false;
    }
    // pos never passes the end here, so compare cannot throw. In a file cut after an entry nothing
    // is left to match, the loop goes on, and ReadLine fails.
    while (content.compare(pos, 4, "end ") != 0) {
        size_t nameSize = 0;
        size_t textSize = 0;
        std::string admin;
        std::string text;
        // An empty text is refused because Commit drops such an administrator instead of writing
        // it. A repeated name is refused because emplace would silently keep just the first text.
        if (!ReadLine(content, pos, "admin", &nameSize, &textSize) || !TakeBytes(content, pos, nameSize, admin) ||
            !TakeBytes(content, pos, textSize, text) || pos >= content.size() || content[pos++] != '\n' ||
            admin.empty() || text.empty() || adminTexts.count(admin) != 0) {
            error = "bad administrator entry at byte " + std::to_string(pos);
            return false;
        }
        adminTexts.emplace(std::move(admin), std::move(text));
    }
    size_t count = 0;
    // The count reveals lost or added entries, and the position test refuses bytes after the last
    // line.
    if (!ReadLine(content, pos, "end", &count, nullptr) || count != adminTexts.size() || pos != content.size()) {
        error = "bad end of file";
        return false;
    }
    return true;
}

// Fails only when the directory cannot be created or opened; a bad file affects its own user and
// policy alone.
bool PolicyStore::Load(const std::function<std::string(uint32_t)>& nameOfCode)
{
    if (!ForceCreateDirectory(directory_)) {
        VuviewDFX::VuLog::Error(STORE_LABEL, "cannot create store directory %{public}s", directory_.c_str());
        return false;
    }
    DIR* dir = opendir(directory_.c_str());
    if (dir == nullptr) {
        VuviewDFX::VuLog::Error(STORE_LABEL, "cannot open store directory %{public}s", directory_.c_str());
        return false;
    }
    IPolicyManager* manager = IPolicyManager::GetInstance();
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        std::string path = directory_ + "/" + name;
        // Left by a write that never reached its rename.
        if (name.size() > strlen(TEMP_SUFFIX) &&
            name.compare(name.size() - strlen(TEMP_SUFFIX), strlen(TEMP_SUFFIX), TEMP_SUFFIX) == 0) {
            unlink(path.c_str());
            continue;
        }
        unsigned int code = 0;
        int userId = 0;
        char tail = 0;
        // The extra %c catches trailing characters: "policy_12_user_100x" gives three matches
        // instead of two. Rebuilding the name also refuses "policy_012_user_100", which parses to
        // the same numbers but is not the name Commit would write.
        if (sscanf(name.c_str(), "policy_%u_user_%d%c", &code, &userId, &tail) != 2 ||
            FileName(userId, code) != name) {
            VuviewDFX::VuLog::Warn(STORE_LABEL, "store: ignoring %{public}s", name.c_str());
            continue;
        }
        std::string policyName = nameOfCode(code);
        if (policyName.empty()) {
            VuviewDFX::VuLog::Warn(STORE_LABEL, "store: no policy %{public}u is loaded; %{public}s kept as it is", code,
                                   name.c_str());
            continue;
        }
        std::string content;
        std::map<std::string, std::string> adminTexts;
        std::string merged;
        std::string error;
        // The file is decoded in full before any text reaches the manager, so a damaged one is
        // never half loaded.
        if (!LoadStringFromFile(path, content) || !Decode(content, adminTexts, merged, error)) {
            VuviewDFX::VuLog::Error(STORE_LABEL,
                                    "store: %{public}s unreadable (%{public}s); policy %{public}u of user "
                                    "%{public}d refused until it is repaired",
                                    name.c_str(), error.c_str(), code, userId);
            std::lock_guard<std::mutex> lock(damagedMutex_);
            damaged_.insert({userId, code});
            continue;
        }
        for (const auto& [admin, text] : adminTexts) {
            manager->SetAdminPolicy(userId, policyName, admin, text);
        }
        manager->SetMergedPolicy(userId, policyName, merged);
    }
    closedir(dir);
    return true;
}

// Nothing takes an entry out of damaged_, so a repaired file is accepted only after a new store
// object has loaded it.
bool PolicyStore::IsDamaged(int32_t userId, uint32_t code)
{
    std::lock_guard<std::mutex> lock(damagedMutex_);
    return damaged_.count({userId, code}) != 0;
}

// Writes and syncs a temporary file, then renames it over the old one, so a reader or a crash
// meets either the old content or the new. Syncing before the rename keeps the final name from
// pointing at data that is not yet on disk.
bool PolicyStore::WriteWhole(const std::string& path, const std::string& content)
{
    std::string temp = path + TEMP_SUFFIX;
    // O_TRUNC clears what an interrupted write left behind, O_NOFOLLOW refuses a symbolic link at
    // the temporary name, and mode 0600 limits access to the owner.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        VuviewDFX::VuLog::Error(STORE_LABEL, "store: cannot create %{public}s: %{public}d", temp.c_str(), errno);
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        // write may take only part of the data: if 60 of 100 bytes go out, the next round starts
        // at 60 and offers 40. An interrupted call is simply repeated.
        ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            VuviewDFX::VuLog::Error(STORE_LABEL, "store: cannot write %{public}s: %{public}d", temp.c_str(), errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        VuviewDFX::VuLog::Error(STORE_LABEL, "store: cannot replace %{public}s: %{public}d", path.c_str(), errno);
        unlink(temp.c_str());
        return false;
    }
    // Syncing the directory makes the rename itself durable. Its outcome does not affect the
    // result, since the new file is already in place.
    int dirFd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return true;
}

bool PolicyStore::Commit(int32_t userId, uint32_t code, const std::string& policyName, const std::string& adminName,
                         const std::string& adminText, const std::string& mergedText)
{
    IPolicyManager* manager = IPolicyManager::GetInstance();
    // A local copy, so a failed write leaves the manager's texts as they were.
    std::map<std::string, std::string> adminTexts = manager->GetAllAdminPolicies(userId, policyName);
    if (adminText.empty()) {
        adminTexts.erase(adminName);
    } else {
        adminTexts[adminName] = adminText;
    }
    std::string path = directory_ + "/" + FileName(userId, code);
    // With nothing left to keep, the file is removed, and a file that never existed counts as
    // success. If only the merged text remains, a file with no administrator entries is written.
    if (adminTexts.empty() && mergedText.empty()) {
        if (unlink(path.c_str()) != 0 && errno != ENOENT) {
            VuviewDFX::VuLog::Error(STORE_LABEL, "store: cannot remove %{public}s: %{public}d", path.c_str(), errno);
            return false;
        }
    } else if (!WriteWhole(path, Encode(adminTexts, mergedText))) {
        return false;
    }
    // Reached only after the disk step succeeded, so the manager does not show texts that a
    // restart would lose.
    manager->SetAdminPolicy(userId, policyName, adminName, adminText);
    manager->SetMergedPolicy(userId, policyName, mergedText);
    return true;
}

}  // namespace ZAZ
}  // namespace MIVO

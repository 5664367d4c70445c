// The policy texts on disk: one file per (user, policy) under the store
// directory, holding every administrator's text and the merged text (see
// ../README.md). Files are replaced whole, by temporary file and rename.
#ifndef MIVO_PLATFORM_DEVICE_MGMT_POLICY_STORE_H
#define MIVO_PLATFORM_DEVICE_MGMT_POLICY_STORE_H

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace MIVO {
namespace ZAZ {

class PolicyStore {
public:
    explicit PolicyStore(std::string directory) : directory_(std::move(directory)) {}

    // Creates the directory and loads every file whose policy code
    // nameOfCode knows ("" for unknown) into the policy manager. A file that
    // cannot be read marks its (user, policy) damaged; it is kept as it is.
    bool Load(const std::function<std::string(uint32_t)>& nameOfCode);
    bool IsDamaged(int32_t userId, uint32_t code);

    // Replaces the administrator's text (empty drops it) and the merged text
    // of (user, policy), on disk first and then in the policy manager; false,
    // with nothing changed, when the file cannot be written.
    bool Commit(int32_t userId, uint32_t code, const std::string& policyName, const std::string& adminName,
                const std::string& adminText, const std::string& mergedText);

    static std::string Encode(const std::map<std::string, std::string>& adminTexts, const std::string& mergedText);
    static bool Decode(const std::string& content, std::map<std::string, std::string>& adminTexts,
                       std::string& mergedText, std::string& error);
    std::string FileName(int32_t userId, uint32_t code) const;

private:
    bool WriteWhole(const std::string& path, const std::string& content);

    const std::string directory_;
    std::mutex damagedMutex_;
    std::set<std::pair<int32_t, uint32_t>> damaged_;
};

}  // namespace ZAZ
}  // namespace MIVO

#endif

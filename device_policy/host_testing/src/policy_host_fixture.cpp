#include "policy_host_fixture.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "func_code_utils.h"
#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "parameter_watch.h"
#include "policy_host_protocol.h"

namespace MIVO {
namespace ZAZ {
namespace testing {

using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

namespace {

sptr<IRemoteObject> FetchHost()
{
    auto registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry == nullptr ? nullptr : registry->GetSystemAbility(POLICY_HOST_SERVICE_ID);
}

std::unique_ptr<Answer> Request(uint32_t code, const std::string& admin, int32_t user,
                                const std::function<void(MessageParcel&)>& fill)
{
    auto answer = std::make_unique<Answer>();
    auto host = FetchHost();
    if (host == nullptr) {
        return answer;
    }
    MessageParcel data;
    WritePolicyRequestHeader(data, {admin, user});
    if (fill) {
        fill(data);
    }
    MessageParcel reply;
    MessageOption option;
    if (host->SendRequest(code, data, reply, option) != 0 || !reply.ReadInt32(answer->result)) {
        answer->result = -1;
        return answer;
    }
    answer->reply.WriteUnpadBuffer(reinterpret_cast<const void*>(reply.GetData() + reply.GetReadPosition()),
                                   reply.GetReadableBytes());
    return answer;
}

}  // namespace

PolicyHostFixture::~PolicyHostFixture()
{
    Stop();
}

bool PolicyHostFixture::Start(const std::vector<std::string>& libraries, const std::vector<std::string>& permissions,
                              const std::vector<std::string>& services)
{
    char pattern[] = "/tmp/policy_libs_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return false;
    }
    dir_ = pattern;
    setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
    setenv("MIVO_PARAM_DIR", dir_.c_str(), 1);
    setenv("MIVO_CALL_JOURNAL_DIR", dir_.c_str(), 1);
    setenv("MIVO_POLICY_STORE_DIR", (dir_ + "/store").c_str(), 1);
    setenv("MIVO_ACCESS_TOKEN_TABLE", (dir_ + "/tokens").c_str(), 1);
    setenv("MIVO_BUNDLE_TABLE", (dir_ + "/bundles").c_str(), 1);
    setenv("MIVO_BUNDLE_SCRIPT", (dir_ + "/script").c_str(), 1);
    SetParam("persist.vulog.private", "false");
    {
        std::ofstream tokens(dir_ + "/tokens");
        tokens << "0 0 0 1";
        for (const auto& permission : permissions) {
            tokens << " " << permission;
        }
        tokens << "\n";
    }
    capture_ = std::make_unique<MIVO::testing::LogCapture>();
    registry_ = SpawnChild({IPC_REGISTRYD_PATH});
    if (!WaitUntil([this] { return access((dir_ + "/registry").c_str(), F_OK) == 0; })) {
        return false;
    }
    std::vector<std::string> serviceArgv = {SA_HOST_PATH, ACCESS_TOKEN_SA_PATH};
    serviceArgv.insert(serviceArgv.end(), services.begin(), services.end());
    tokenHost_ = SpawnChild(serviceArgv);
    if (!WaitUntil([] {
            auto registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(3503) != nullptr;
        })) {
        return false;
    }
    std::vector<std::string> argv = {POLICY_HOST_PATH, "--serve"};
    argv.insert(argv.end(), libraries.begin(), libraries.end());
    host_ = SpawnChild(argv);
    return WaitUntil([] { return Request(POLICY_HOST_LIST, "", 100, nullptr)->result == 0; });
}

int PolicyHostFixture::Stop()
{
    int status = 0;
    if (host_ > 0) {
        status = StopChild(host_, SIGTERM);
        host_ = -1;
    }
    if (tokenHost_ > 0) {
        StopChild(tokenHost_, SIGKILL);
        tokenHost_ = -1;
    }
    if (registry_ > 0) {
        StopChild(registry_, SIGTERM);
        registry_ = -1;
    }
    capture_.reset();
    if (!dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::unique_ptr<Answer> PolicyHostFixture::Send(uint32_t policyCode, uint32_t operate, const std::string& admin,
                                                const std::function<void(MessageParcel&)>& fill, int32_t user)
{
    return Request((operate << 16) | policyCode, admin, user, fill);
}

std::unique_ptr<Answer> PolicyHostFixture::RemoveAdmin(const std::string& admin, int32_t user)
{
    return Request(POLICY_HOST_REMOVE_ADMIN, admin, user, nullptr);
}

std::vector<std::string> PolicyHostFixture::Journal()
{
    std::string text = ReadFileText(dir_ + "/journal");
    std::vector<std::string> lines;
    if (journalOffset_ > text.size()) {
        journalOffset_ = 0;
    }
    std::istringstream fresh(text.substr(journalOffset_));
    journalOffset_ = text.size();
    std::string line;
    while (std::getline(fresh, line)) {
        lines.push_back(line);
    }
    return lines;
}

void PolicyHostFixture::Script(const std::string& text)
{
    // A fresh last line makes every script differ from the one before, so
    // the fakes drop their state even when the text repeats.
    std::string temp = dir_ + "/script.tmp";
    std::ofstream(temp) << text << "\n# generation " << ++scriptGeneration_ << "\n";
    std::filesystem::rename(temp, dir_ + "/script");
}

std::optional<std::string> PolicyHostFixture::Param(const std::string& key) const
{
    std::string path = dir_ + "/" + key;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return ReadFileText(path);
}

// The files are changed by hand (any text, a missing or unreadable file),
// then the parameters' shared area is told, so the service sees the change
// at its next read.
void PolicyHostFixture::SetParam(const std::string& key, const std::string& value) const
{
    std::ofstream(dir_ + "/" + key, std::ios::binary | std::ios::trunc) << value;
    MIVO::system::ReloadParameter(key);
}

void PolicyHostFixture::ClearParam(const std::string& key) const
{
    std::error_code ignored;
    std::filesystem::remove_all(dir_ + "/" + key, ignored);
    MIVO::system::ReloadParameter(key);
}

void PolicyHostFixture::RefuseParam(const std::string& key) const
{
    ClearParam(key);
    std::filesystem::create_directory(dir_ + "/" + key);
    MIVO::system::ReloadParameter(key);
}

std::vector<std::string> PolicyHostFixture::Logs()
{
    std::vector<std::string> lines;
    for (const auto& record : capture_->Take()) {
        if (record.tag == "ZAZ") {
            lines.push_back(record.message);
            allLogs_.push_back(record.message);
        }
    }
    return lines;
}

std::string PolicyHostFixture::Everything()
{
    Logs();
    std::string all = ReadFileText(dir_ + "/journal");
    for (const auto& line : allLogs_) {
        all += line + "\n";
    }
    return all;
}

}  // namespace testing
}  // namespace ZAZ
}  // namespace MIVO

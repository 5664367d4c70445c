// Test fixture: a private IPC directory, parameter directory, token table
// and system-event file; ipc_registryd, the simulators and sa_host as
// children; vibrator_cli and light_cli run under application uids.
#ifndef MIVO_REVUVIDIDO_TEST_ENV_H
#define MIVO_REVUVIDIDO_TEST_ENV_H

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"

namespace revuvidido_test {

// Sets up a private world for the tests and runs its processes. The first Env::Get creates the
// directories and files and points the environment variables at them; children inherit these,
// which is how the registry, host, simulators and tools find each other. Service and Vudumper do
// not call Get themselves, so it has to have run before them. StartHost brings up the registry
// when needed and returns once the services answer, after which RunCli and Vudumper can be used.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

inline size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    // The search goes on one character after each match, so overlapping ones count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

struct CliResult {
    int exitStatus = -1;
    std::string output;
    // Every "result N" in order.
    std::vector<int32_t> Results() const
    {
        std::vector<int32_t> results;
        for (size_t at = output.find("result "); at != std::string::npos; at = output.find("result ", at + 1)) {
            // 7 is the length of "result ". The number ends at the first character that is not a
            // digit, so "result 0", then "result -7" on the next line, give 0 and -7.
            results.push_back(std::atoi(output.c_str() + at + 7));
        }
        return results;
    }
    int32_t Result() const
    {
        auto all = Results();
        // INT32_MIN keeps a tool that printed no result apart from one that printed 0 or an error
        // code.
        return all.empty() ? INT32_MIN : all.back();
    }
};

class Env {
public:
    // Uids of the token table: no permission, vibrate, light control, both.
    static constexpr int APP = 10001;
    static constexpr int APP_VIBRATE = 10002;
    static constexpr int APP_LIGHT = 10003;
    static constexpr int APP_BOTH = 10004;

    static Env& Get()
    {
        // Never deleted, and the destructor is deleted to match, so the object stays usable until
        // the process ends.
        static Env* env = new Env();
        return *env;
    }

    const std::string& dir() const { return dir_; }
    const std::string& eventFile() const { return eventFile_; }
    pid_t host() const { return host_; }

    bool EnsureRegistry()
    {
        if (registry_ > 0) {
            return true;
        }
        registry_ = MIVO::testing::SpawnChild({IPC_REGISTRYD_PATH});
        // The registry counts as ready once its entry shows up in the IPC directory.
        return MIVO::testing::WaitUntil([this] { return access((ipcDir_ + "/registry").c_str(), F_OK) == 0; });
    }

    static MIVO::sptr<MIVO::IRemoteObject> Service(int32_t id)
    {
        MIVO::sptr<MIVO::ISystemAbilityManager> registry =
            MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        // Null stands for both an unreachable registry and an id that is not registered, so
        // callers can poll this while things start.
        return registry == nullptr ? nullptr : registry->GetSystemAbility(id);
    }

    // sa_host with the given libraries; true once every id answers.
    bool StartHost(const std::vector<std::string>& libraries, const std::vector<int32_t>& ids,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10), int outFd = -1)
    {
        // With a host already running this returns true at once and ignores the arguments; other
        // libraries need a StopHost first. Without a registry it returns false.
        if (host_ > 0 || !EnsureRegistry()) {
            return host_ > 0;
        }
        // Waits for the ids of an earlier host to disappear; otherwise the poll below could take
        // an old registration for the new host.
        MIVO::testing::WaitUntil([&ids] {
            for (int32_t id : ids) {
                if (Service(id) != nullptr) {
                    return false;
                }
            }
            return true;
        });
        std::vector<std::string> argv = {SA_HOST_PATH};
        argv.insert(argv.end(), libraries.begin(), libraries.end());
        host_ = MIVO::testing::SpawnChild(argv, outFd);
        bool up = MIVO::testing::WaitUntil(
            [&ids] {
                for (int32_t id : ids) {
                    if (Service(id) == nullptr) {
                        return false;
                    }
                }
                return true;
            },
            timeout);
        if (!up) {
            // A host that came up only in part is stopped again, which also resets host_ so that a
            // later call can start anew.
            StopHost();
        }
        return up;
    }

    void StopHost()
    {
        MIVO::testing::StopChild(host_, SIGTERM);
        host_ = -1;
    }

    // Runs a tool with args as uid (its own group), collecting stdout.
    CliResult RunCli(int uid, const char* tool, const std::vector<std::string>& args)
    {
        // Both ids are changed and root's supplementary groups dropped, so the tool has only what
        // the token table grants the uid. The "--" ends setpriv's own options.
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(uid), "--clear-groups", "--", tool};
        argv.insert(argv.end(), args.begin(), args.end());
        MIVO::testing::ChildOutput run = MIVO::testing::RunChild(argv);
        CliResult result;
        result.exitStatus = run.status;
        result.output = std::move(run.out);
        return result;
    }

    // Truncating empties the file or creates it if it is not there yet.
    void ClearEvents() { std::ofstream(eventFile_, std::ios::trunc).flush(); }

private:
    Env()
    {
        // Removed at exit; the children are gone by then (they die with
        // this process).
        static MIVO::testing::TempDir root("revuvidido_test");
        dir_ = root.path();
        // Application uids have to pass through this directory to reach the registry and the files
        // written for them.
        chmod(dir_.c_str(), 0755);
        ipcDir_ = dir_ + "/ipc";
        mkdir(ipcDir_.c_str(), 0777);
        // mkdir's mode is reduced by the umask, 0777 to 0755 under 022, so the full mode is set
        // once more for the other uids.
        chmod(ipcDir_.c_str(), 0777);
        std::string params = dir_ + "/params";
        mkdir(params.c_str(), 0755);
        std::string table = dir_ + "/tokens";
        // The row for uid 0 gives this process both permissions, which requests sent without a
        // tool rely on.
        std::ofstream(table) << "# uid token full-token type name permissions\n"
                                "0 0 0 1 name=revuvidido_test_host mivo.permission.VIBRATE "
                                "mivo.permission.SYSTEM_LIGHT_CONTROL\n"
                                "10001 10001 10001 0 name=mivo.app.plain\n"
                                "10002 10002 10002 0 name=mivo.app.vibrate mivo.permission.VIBRATE\n"
                                "10003 10003 10003 0 name=mivo.app.light mivo.permission.SYSTEM_LIGHT_CONTROL\n"
                                "10004 10004 10004 0 name=mivo.app.both mivo.permission.VIBRATE "
                                "mivo.permission.SYSTEM_LIGHT_CONTROL\n";
        chmod(table.c_str(), 0644);
        eventFile_ = dir_ + "/events.jsonl";
        ClearEvents();
        // These have to be set before the first child is started, since a child gets its copy of
        // the environment at that moment.
        setenv("MIVO_IPC_DIR", ipcDir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", params.c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", table.c_str(), 1);
        setenv("MIVO_SYSEVENT_FILE", eventFile_.c_str(), 1);
        setenv("MIVO_DATASHARE_DB", (dir_ + "/settings.db").c_str(), 1);
    }
    ~Env() = delete;

    std::string dir_;
    std::string ipcDir_;
    std::string eventFile_;
    pid_t registry_ = -1;
    pid_t host_ = -1;
};

// A simulator as a child, its stdout in a file per start.
class Simulator {
public:
    explicit Simulator(const char* path) : path_(path) {}
    ~Simulator() { Kill(); }
    bool Start(const std::vector<std::string>& args)
    {
        ++starts_;
        // The name changes with each start, so the wait below cannot find the line that an earlier
        // run left behind.
        log_ = Env::Get().dir() + "/sim" + std::to_string(reinterpret_cast<uintptr_t>(this) % 997) + "." +
               std::to_string(starts_) + ".log";
        std::vector<std::string> argv = {path_};
        argv.insert(argv.end(), args.begin(), args.end());
        int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_ = MIVO::testing::SpawnChild(argv, fd);
        // Closes only this process's descriptor; the child writes through its own.
        close(fd);
        // The simulator prints this line when it has registered, so a host started afterwards can
        // find it.
        return MIVO::testing::WaitUntil([this] { return ReadFile(log_).find("registered pid") != std::string::npos; });
    }
    void Kill()
    {
        if (pid_ > 0) {
            MIVO::testing::StopChild(pid_, SIGKILL);
        }
        // Kill may run twice, from a test's TearDown and from the destructor; with -1 the second
        // call does nothing.
        pid_ = -1;
    }

private:
    std::string path_;
    pid_t pid_ = -1;
    int starts_ = 0;
    std::string log_;
};

// What vudumper -s 3602 with args writes to its standard output.
inline std::string Vudumper(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {VUDUMPER_PATH, "-s", "3602"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The tool runs under this process's own uid, unlike those of RunCli, and its exit status is
    // dropped: a failed dump shows only in its text.
    return MIVO::testing::RunChild(argv).out;
}

}  // namespace revuvidido_test

#endif

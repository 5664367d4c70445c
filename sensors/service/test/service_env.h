// Test fixture: a private IPC directory, parameter directory, token table
// and system-event file; ipc_registryd and a service host with the access
// token and sensor services as children; sensor_cli run under other uids.
#ifndef MIVO_SENSORS_SERVICE_TEST_SERVICE_ENV_H
#define MIVO_SENSORS_SERVICE_TEST_SERVICE_ENV_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "iservice_registry.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "mivo_testing/wait_until.h"

namespace sensor_test {

struct CliResult {
    int exitStatus = -1;
    std::string output;
    // The number after the last "result ", or INT32_MIN when none.
    int32_t Result() const
    {
        size_t at = output.rfind("result ");
        return at == std::string::npos ? INT32_MIN : std::atoi(output.c_str() + at + 7);
    }
    // Every "result N" in order.
    std::vector<int32_t> Results() const
    {
        std::vector<int32_t> results;
        for (size_t at = output.find("result "); at != std::string::npos; at = output.find("result ", at + 1)) {
            results.push_back(std::atoi(output.c_str() + at + 7));
        }
        return results;
    }
};

// A sensor_cli under uid writing to a pipe; the pid is the client's own.
struct Background {
    pid_t pid = -1;
    int readFd = -1;
    std::string output;

    Background(int uid, const std::vector<std::string>& args)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(uid), "--clear-groups", "--", SENSOR_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        pid = MIVO::testing::SpawnChild(argv, fds[1]);
        close(fds[1]);
        readFd = fds[0];
    }
    ~Background()
    {
        if (pid > 0) {
            MIVO::testing::StopChild(pid, SIGKILL);
        }
        if (readFd >= 0) {
            close(readFd);
        }
    }
    // Everything until the child closes its end.
    const std::string& Finish()
    {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(readFd, buffer, sizeof(buffer))) > 0) {
            output.append(buffer, static_cast<size_t>(n));
        }
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return output;
    }
    // Reads what is there now, without waiting.
    void Drain()
    {
        struct pollfd pfd = {readFd, POLLIN, 0};
        char buffer[4096];
        while (poll(&pfd, 1, 0) > 0) {
            ssize_t n = read(readFd, buffer, sizeof(buffer));
            if (n <= 0) {
                break;
            }
            output.append(buffer, static_cast<size_t>(n));
        }
    }
    // Reads what is there now, up to the text.
    bool WaitFor(const std::string& text)
    {
        return MIVO::testing::WaitUntil([this, &text] {
            struct pollfd pfd = {readFd, POLLIN, 0};
            char buffer[4096];
            while (poll(&pfd, 1, 0) > 0) {
                ssize_t n = read(readFd, buffer, sizeof(buffer));
                if (n <= 0) {
                    break;
                }
                output.append(buffer, static_cast<size_t>(n));
            }
            return output.find(text) != std::string::npos;
        });
    }
};

class ServiceEnv {
public:
    // Uids of the table: an application, an application holding the
    // accelerometer permission, a system application, a native process
    // without the manage permission. Root (the host and the test) is native
    // with the manage permission.
    static constexpr int APP = 10001;
    static constexpr int APP_WITH_ACCELEROMETER = 10002;
    static constexpr int SYSTEM_APP = 10003;
    static constexpr int NATIVE_WITHOUT_MANAGE = 10004;

    static ServiceEnv& Get()
    {
        static ServiceEnv* env = new ServiceEnv();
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
        return MIVO::testing::WaitUntil([this] { return access((ipcDir_ + "/registry").c_str(), F_OK) == 0; });
    }

    static MIVO::sptr<MIVO::IRemoteObject> Service(int32_t id)
    {
        MIVO::sptr<MIVO::ISystemAbilityManager> registry =
            MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry == nullptr ? nullptr : registry->GetSystemAbility(id);
    }

    // Starts the host unless it runs; true once both services answer.
    bool StartHost()
    {
        if (host_ > 0) {
            return true;
        }
        if (!EnsureRegistry()) {
            return false;
        }
        // A previous host's entries go when the registry sees it die.
        MIVO::testing::WaitUntil([] { return Service(3601) == nullptr && Service(3503) == nullptr; });
        host_ = MIVO::testing::SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH, SENSOR_SA_PATH});
        bool up = MIVO::testing::WaitUntil([] { return Service(3601) != nullptr && Service(3503) != nullptr; });
        if (!up) {
            StopHost();
        }
        return up;
    }

    // A host with the access-token service only.
    bool StartAccessTokenHost()
    {
        if (host_ > 0 || !EnsureRegistry()) {
            return host_ > 0;
        }
        MIVO::testing::WaitUntil([] { return Service(3503) == nullptr; });
        host_ = MIVO::testing::SpawnChild({SA_HOST_PATH, ACCESS_TOKEN_SA_PATH});
        bool up = MIVO::testing::WaitUntil([] { return Service(3503) != nullptr; });
        if (!up) {
            StopHost();
        }
        return up;
    }

    void StopHost()
    {
        MIVO::testing::StopChild(host_, SIGTERM);
        host_ = -1;
    }

    // Runs sensor_cli with args as uid (its own group), collecting stdout.
    CliResult RunCli(int uid, const std::vector<std::string>& args)
    {
        std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(uid), "--clear-groups", "--", SENSOR_CLI_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        MIVO::testing::ChildOutput run = MIVO::testing::RunChild(argv);
        CliResult result;
        result.exitStatus = run.status;
        result.output = std::move(run.out);
        return result;
    }

    void ClearEvents() { std::ofstream(eventFile_, std::ios::trunc).flush(); }

private:
    ServiceEnv()
    {
        // Removed at exit; the environment itself lives on to the end, as
        // its children do.
        static const MIVO::testing::TempDir temp("sensor_service_test");
        dir_ = temp.path();
        chmod(dir_.c_str(), 0755);
        ipcDir_ = dir_ + "/ipc";
        mkdir(ipcDir_.c_str(), 0777);
        // Clients under other uids make their sockets here.
        chmod(ipcDir_.c_str(), 0777);
        std::string params = dir_ + "/params";
        mkdir(params.c_str(), 0755);
        std::string table = dir_ + "/tokens";
        std::ofstream(table) << "# uid token full-token type name permissions\n"
                                "0 0 0 1 name=sensor_test_host mivo.permission.MANAGE_SENSOR\n"
                                "10001 10001 10001 0 name=mivo.app.plain\n"
                                "10002 10002 10002 0 name=mivo.app.accel mivo.permission.ACCELEROMETER\n"
                                "10003 10003 4294977299 0 name=mivo.app.system\n"
                                "10004 10004 10004 1 name=native_no_manage\n";
        chmod(table.c_str(), 0644);
        eventFile_ = dir_ + "/events.jsonl";
        ClearEvents();
        setenv("MIVO_IPC_DIR", ipcDir_.c_str(), 1);
        setenv("MIVO_PARAM_DIR", params.c_str(), 1);
        setenv("MIVO_ACCESS_TOKEN_TABLE", table.c_str(), 1);
        setenv("MIVO_SYSEVENT_FILE", eventFile_.c_str(), 1);
    }
    ~ServiceEnv() = delete;

    std::string dir_;
    std::string ipcDir_;
    std::string eventFile_;
    pid_t registry_ = -1;
    pid_t host_ = -1;
};

}  // namespace sensor_test

#endif

// Test helper: a private runtime directory with ipc_registryd, service
// hosts started and stopped by pid, and small C-interface helpers.
#ifndef MIVO_IPC_C_API_TEST_ENV_H
#define MIVO_IPC_C_API_TEST_ENV_H

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "c_process.h"
#include "c_remote_object.h"
#include "mivo_testing/child_process.h"

namespace ipc_test {

inline bool AllocString(void* value, char** buffer, int32_t len)
{
    auto* text = static_cast<std::string*>(value);
    text->resize(static_cast<size_t>(len));
    *buffer = len == 0 ? nullptr : &(*text)[0];
    return true;
}

inline bool AllocU16(void* value, uint16_t** buffer, int32_t len)
{
    auto* text = static_cast<std::u16string*>(value);
    text->resize(static_cast<size_t>(len));
    *buffer = len == 0 ? nullptr : reinterpret_cast<uint16_t*>(&(*text)[0]);
    return true;
}

inline int CountFds(pid_t pid)
{
    std::string path = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

// One runtime directory for the whole test binary: the process's own
// listening socket is made once, in the directory of the first call.
class Env {
public:
    static Env& Get()
    {
        static Env* env = new Env();
        return *env;
    }

    const std::string& dir() const { return dir_; }

    // Stops the registry and removes the directory (end of the binary).
    void Shutdown()
    {
        StopChild(registry_, SIGTERM);
        registry_ = -1;
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Starts the registry once for the binary.
    bool EnsureRegistry()
    {
        if (registry_ > 0) {
            return true;
        }
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        return WaitUntil([this] { return access((dir_ + "/registry").c_str(), F_OK) == 0; });
    }

    // Starts a service host with the echo service; waits until it is found.
    pid_t StartEchoHost()
    {
        if (!EnsureRegistry()) {
            return -1;
        }
        // A previous host's entry must be gone before a new one registers.
        WaitUntil([] {
            CRemoteObject* old = GetService(4242);
            if (old != nullptr) {
                RemoteObjectDecStrongRef(old);
                return false;
            }
            return true;
        });
        pid_t pid = SpawnChild({SA_HOST_PATH, ECHO_SA_PATH});
        bool up = WaitUntil([] {
            CRemoteObject* service = GetService(4242);
            if (service != nullptr) {
                RemoteObjectDecStrongRef(service);
                return true;
            }
            return false;
        });
        if (!up) {
            StopChild(pid, SIGKILL);
            return -1;
        }
        return pid;
    }

    static CRemoteObject* GetService(int32_t id)
    {
        CRemoteObject* registry = GetContextManager();
        if (registry == nullptr) {
            return nullptr;
        }
        static const char token[] = "lwob.fklho.rqfntfKsyxa";
        CParcel* data = CParcelObtain();
        CParcel* reply = CParcelObtain();
        CRemoteObject* service = nullptr;
        if (CParcelWriteInterfaceToken(data, token, sizeof(token) - 1) && CParcelWriteInt32(data, id) &&
            RemoteObjectSendRequest(registry, 2, data, reply, false) == 0 && CParcelGetReadableBytes(reply) > 0) {
            service = CParcelReadRemoteObject(reply);
        }
        CParcelDecStrongRef(reply);
        CParcelDecStrongRef(data);
        RemoteObjectDecStrongRef(registry);
        return service;
    }

private:
    Env()
    {
        char pattern[] = "/tmp/ipc_test_XXXXXX";
        dir_ = mkdtemp(pattern);
        // Clients under other uids connect here too.
        chmod(dir_.c_str(), 0777);
        setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
        std::string params = dir_ + "/params";
        mkdir(params.c_str(), 0777);
        setenv("MIVO_PARAM_DIR", params.c_str(), 1);
    }
    ~Env() = delete;

    std::string dir_;
    pid_t registry_ = -1;
};

}  // namespace ipc_test

#endif

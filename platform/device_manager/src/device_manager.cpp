/*
 * Keeps init and device-state callbacks by package name and turns a peer's network id into a
 * DmDeviceInfo handed to the state callbacks. Announcements come from a direct call or from a
 * detached thread that reads steps off a local socket and calls the same two notify methods. The
 * first successful state registration tries to start that thread. One mutex guards both maps and
 * is released before a notification method runs, so a callback may itself register or unregister.
 */
#include "device_manager.h"

#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "call_journal.h"

namespace MIVO {
namespace DistributedHardware {
namespace {

void Journal(const std::string& call)
{
    CallJournal::Record("device_manager", call);
}

DmDeviceInfo MakeInfo(const std::string& networkId)
{
    DmDeviceInfo info;
    // Zeroing leaves the id, name and type fields empty and supplies the terminator: strncpy
    // copies at most 95 characters into the 96 bytes, so a 120-character id keeps its first 95 and
    // ends at the zero in index 95.
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.networkId, networkId.c_str(), DM_MAX_DEVICE_ID_LEN - 1);
    return info;
}

// Serves dm_ctl: one SOCK_SEQPACKET connection per step, "online ID" or
// "offline ID", answered "0" once the callbacks ran, else "-1". Only the
// process's own user may announce peers.
void* Serve(void* arg)
{
    // The descriptor travels inside the pointer value itself, so there is no argument block to
    // free.
    int listenFd = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    while (true) {
        int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        ucred peer = {};
        socklen_t length = sizeof(peer);
        char buffer[256];
        // Stays -1 when the credential check fails, so a peer of another user gets the "-1" answer
        // without its message being read.
        ssize_t got = -1;
        if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid()) {
            got = recv(client, buffer, sizeof(buffer) - 1, 0);
        }
        const char* answer = "-1";
        if (got > 0) {
            std::string step(buffer, static_cast<size_t>(got));
            // "online peer1" splits at index 6 into "online" and "peer1"; later spaces stay in the
            // id. With no space the id is empty and the step is refused.
            size_t space = step.find(' ');
            std::string word = step.substr(0, space);
            std::string id = space == std::string::npos ? "" : step.substr(space + 1);
            if (!id.empty() && (word == "online" || word == "offline")) {
                Journal("dm_ctl " + word + " " + id);
                // The callbacks run on this thread before the answer goes out, so "0" means they
                // have returned; the next connection waits until then.
                word == "online" ? DeviceManager::GetInstance().NotifyOnline(id)
                                 : DeviceManager::GetInstance().NotifyOffline(id);
                answer = "0";
            }
        }
        // MSG_NOSIGNAL turns a client that has already gone into a failed send instead of a
        // SIGPIPE that could end the process.
        send(client, answer, strlen(answer), MSG_NOSIGNAL);
        close(client);
    }
}

// The control socket, opened once a callback is registered, when
// MIVO_IPC_DIR is set.
void StartControl()
{
    // There is one attempt per process. Returning early for an unset directory or a failed bind
    // also uses it up, so MIVO_IPC_DIR must be set before the first successful registration.
    static std::once_flag once;
    std::call_once(once, [] {
        const char* dir = getenv("MIVO_IPC_DIR");
        sockaddr_un address = {};
        std::string path = dir == nullptr ? "" : std::string(dir) + "/device_manager.sock";
        // The strict bound keeps one zero byte of the cleared sun_path after the path as its
        // terminator.
        if (path.empty() || path.size() >= sizeof(address.sun_path)) {
            return;
        }
        int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        address.sun_family = AF_UNIX;
        memcpy(address.sun_path, path.c_str(), path.size());
        // A socket file left by an earlier run would make bind fail with the address in use.
        unlink(path.c_str());
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 8) != 0) {
            Journal("control socket failed");
            if (fd >= 0) {
                close(fd);
            }
            return;
        }
        // Lives as long as the process, as the instance does.
        pthread_t thread;
        if (pthread_create(&thread, nullptr, Serve, reinterpret_cast<void*>(static_cast<intptr_t>(fd))) == 0) {
            pthread_detach(thread);
        } else {
            close(fd);
        }
    });
}

}  // namespace

DeviceManager& DeviceManager::GetInstance()
{
    // Never deleted, so the detached serving thread can still use it while static destructors run
    // at exit.
    static DeviceManager* instance = new DeviceManager;
    return *instance;
}

int32_t DeviceManager::InitDeviceManager(const std::string& pkgName, std::shared_ptr<DmInitCallback> callback)
{
    // A null callback gives -1 without consulting the script value.
    int32_t result = callback == nullptr ? -1 : CallJournal::IntValue("dm_init_result", 0);
    Journal("InitDeviceManager " + pkgName + " " + std::to_string(result));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        initCallbacks_[pkgName] = std::move(callback);
    }
    return result;
}

int32_t DeviceManager::UnInitDeviceManager(const std::string& pkgName)
{
    Journal("UnInitDeviceManager " + pkgName);
    std::lock_guard<std::mutex> lock(mutex_);
    initCallbacks_.erase(pkgName);
    // The state callback goes too, even if it was never unregistered separately.
    stateCallbacks_.erase(pkgName);
    return 0;
}

int32_t DeviceManager::RegisterDevStateCallback(const std::string& pkgName, const std::string& extra,
                                                std::shared_ptr<DeviceStateCallback> callback)
{
    int32_t result = callback == nullptr ? -1 : CallJournal::IntValue("dm_register_result", 0);
    Journal("RegisterDevStateCallback " + pkgName + " \"" + extra + "\" " + std::to_string(result));
    if (result == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        stateCallbacks_[pkgName] = std::move(callback);
    }
    if (result == 0) {
        // Runs after the callback is in the map, so the first peer announced over the socket finds
        // it.
        StartControl();
    }
    return result;
}

int32_t DeviceManager::UnRegisterDevStateCallback(const std::string& pkgName)
{
    Journal("UnRegisterDevStateCallback " + pkgName);
    std::lock_guard<std::mutex> lock(mutex_);
    stateCallbacks_.erase(pkgName);
    return 0;
}

void DeviceManager::NotifyOnline(const std::string& networkId)
{
    // The copied shared pointers keep each callback alive outside the lock. One unregistered after
    // the copy may still receive this notification.
    std::vector<std::shared_ptr<DeviceStateCallback>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [pkg, callback] : stateCallbacks_) {
            callbacks.push_back(callback);
        }
    }
    DmDeviceInfo info = MakeInfo(networkId);
    for (const auto& callback : callbacks) {
        callback->OnDeviceOnline(info);
    }
}

// Works from a copy as NotifyOnline does. No list of online peers is kept, so an id never
// announced as online is still passed on.
void DeviceManager::NotifyOffline(const std::string& networkId)
{
    std::vector<std::shared_ptr<DeviceStateCallback>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [pkg, callback] : stateCallbacks_) {
            callbacks.push_back(callback);
        }
    }
    DmDeviceInfo info = MakeInfo(networkId);
    for (const auto& callback : callbacks) {
        callback->OnDeviceOffline(info);
    }
}

}  // namespace DistributedHardware
}  // namespace MIVO

// dinput_svc: the distributed-input service of one device (IPC service
// 4809). The kit of this device's processes hands it prepare, start, stop
// and unprepare requests; the services of the devices involved settle them
// over the mestrel soft bus. The origin device reads its input devices
// (a device reader of input_svc) and sends the events of the devices it
// forwards to the remote device's service, which shows them from the first
// start until the pair is unprepared (or their link goes) as devices named
// "DistributedInput <name>" with the path "x|<origin id>|<dhid>" and
// injects their events into its own input_svc. Only callers of the
// service's own uid may make requests. Serves until SIGTERM.
#include <pthread.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "dinput_wire.h"
#include "input_manager.h"
#include "ipc_object_stub.h"
#include "ipc_skeleton.h"
#include "iservice_registry.h"
#include "node_info.h"
#include "socket.h"
#include "stop_signals.h"
#include "vulog/log.h"

namespace {

using namespace MIVO;
using namespace MIVO::ZOD;
namespace Wire = MIVO::DistributedHardware::DistributedInput::Wire;

constexpr VuviewDFX::VuLogLabel LABEL = {3, 0xD002900, "DInputServiceStandIn"};
constexpr const char* REMOTE_NAME = "DistributedInput ";
constexpr int32_t FAILED = -1;

// printf's "%04x".
void AppendHex4(uint32_t value, std::string& out)
{
    char text[16];
    snprintf(text, sizeof(text), "%04x", value);
    out += text;
}

// The distributed hardware id of a local device, as the platform names it:
// "Input_" and the SHA-256 of its vendor, product, unique id, path and
// name (spaces dropped).
std::string Dhid(const InputDeviceInfo& device)
{
    std::string raw = ":";
    AppendHex4(static_cast<uint32_t>(device.vendor), raw);
    raw += ":";
    AppendHex4(static_cast<uint32_t>(device.product), raw);
    raw += ":";
    if (!device.uniq.empty()) {
        raw += "uniqueId:" + device.uniq;
    }
    if (!device.phys.empty()) {
        raw += "physicalPath:" + device.phys;
    }
    if (!device.name.empty()) {
        raw += "name:";
        for (char c : device.name) {
            if (c != ' ') {
                raw.push_back(c);
            }
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(raw.data(), raw.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return "";
    }
    static const char hex[] = "0123456789abcdef";
    std::string dhid = "Input_";
    for (unsigned int i = 0; i < length; ++i) {
        dhid.push_back(hex[digest[i] >> 4]);
        dhid.push_back(hex[digest[i] & 0x0F]);
    }
    return dhid;
}

bool IsRemoteDevice(const InputDeviceInfo& device)
{
    return device.name.compare(0, strlen(REMOTE_NAME), REMOTE_NAME) == 0;
}

bool WriteDhids(Parcel& parcel, const std::vector<std::string>& dhids)
{
    bool written = parcel.WriteUint32(static_cast<uint32_t>(dhids.size()));
    for (const auto& dhid : dhids) {
        written = written && parcel.WriteString(dhid);
    }
    return written;
}

bool ReadDhids(Parcel& parcel, std::vector<std::string>& dhids)
{
    uint32_t count = 0;
    if (!parcel.ReadUint32(count) || count > Wire::MAX_DHIDS) {
        return false;
    }
    dhids.resize(count);
    for (auto& dhid : dhids) {
        if (!parcel.ReadString(dhid)) {
            return false;
        }
    }
    return true;
}

// One thread that runs the service's work in order: requests, peer frames
// and link changes never race each other.
class Worker {
public:
    Worker()
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "dinput_work");
            Loop();
        });
        thread_.detach();
    }

    void Post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        wake_.notify_one();
    }

private:
    void Loop()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !tasks_.empty(); });
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

class Forwarder {
public:
    using Done = std::function<void(int32_t status)>;

    static Forwarder& Get()
    {
        // Never destroyed: IPC and mestrel threads may still call in at exit.
        static Forwarder* forwarder = new Forwarder();
        return *forwarder;
    }

    void SetLocalId(const std::string& id) { localId_ = id; }
    const std::string& LocalId() const { return localId_; }

    // ---- the kit's requests (on the worker) --------------------------------

    void Request(const std::string& call, std::string remote, std::string origin, std::vector<std::string> dhids,
                 Done done)
    {
        remote = remote.empty() ? localId_ : remote;
        origin = origin.empty() ? localId_ : origin;
        VuviewDFX::VuLog::Info(LABEL, "%{public}s remote %{public}.6s origin %{public}.6s, %{public}zu dhids",
                               call.c_str(), remote.c_str(), origin.c_str(), dhids.size());
        if (call == "PrepareRemoteInput") {
            bool linked = true;
            for (const auto& peer : {remote, origin}) {
                linked = linked && (peer == localId_ || EnsureLink(peer) > 0);
            }
            done(linked ? 0 : FAILED);
        } else if (call == "UnprepareRemoteInput") {
            Stop(remote, origin, {}, true, done);
        } else if (call == "StopRemoteInput") {
            Stop(remote, origin, dhids, false, done);
        } else if (call == "StartRemoteInput") {
            if (remote == origin || dhids.empty()) {
                done(FAILED);
            } else if (origin == localId_) {
                StartLocal(remote, dhids, done);
            } else {
                Ask(origin, Wire::Frame::START, done,
                    [&](Parcel& frame) { return frame.WriteString(remote) && WriteDhids(frame, dhids); });
            }
        } else {
            done(FAILED);
        }
    }

    // ---- local input (device listener and reader, on IPC threads) ----------

    void DeviceAdded(const InputDeviceInfo& device)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_[device.id] = {device, IsRemoteDevice(device) ? std::string() : Dhid(device)};
    }

    void DeviceRemoved(const InputDeviceInfo& device)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        devices_.erase(device.id);
    }

    template <typename Event>
    void LocalEvent(const std::shared_ptr<Event>& event, Wire::Frame type)
    {
        std::vector<int32_t> sockets;
        std::string dhid;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto device = devices_.find(event->GetDeviceId());
            if (device == devices_.end() || device->second.dhid.empty()) {
                return;
            }
            dhid = device->second.dhid;
            for (const auto& [remote, forwarded] : forwarding_) {
                auto link = links_.find(remote);
                if (forwarded.count(dhid) != 0 && link != links_.end()) {
                    sockets.push_back(link->second);
                }
            }
        }
        if (sockets.empty()) {
            return;
        }
        Parcel frame;
        if (!frame.WriteUint32(static_cast<uint32_t>(type)) || !frame.WriteString(dhid) ||
            !event->WriteToParcel(frame)) {
            return;
        }
        for (int32_t socket : sockets) {
            SendBytes(socket, reinterpret_cast<const void*>(frame.GetData()), frame.GetDataSize());
        }
    }

    // ---- the soft bus (callbacks on the mestrel thread) --------------------

    void Bound(int32_t socket, const std::string& peer)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        peers_[socket] = peer;
        links_.emplace(peer, socket);
    }

    void Received(int32_t socket, std::string bytes)
    {
        worker_.Post([this, socket, bytes = std::move(bytes)] { HandleFrame(socket, bytes); });
    }

    void LinkDown(int32_t socket)
    {
        worker_.Post([this, socket] { HandleLinkDown(socket); });
    }

    void Post(std::function<void()> task) { worker_.Post(std::move(task)); }

    static const ISocketListener* Listener()
    {
        static const ISocketListener listener = {
            [](int32_t socket, PeerSocketInfo info) {
                Get().Bound(socket, info.networkId == nullptr ? "" : info.networkId);
            },
            [](int32_t socket, ShutdownReason) { Get().LinkDown(socket); },
            [](int32_t socket, const void* data, uint32_t length) {
                Get().Received(socket, std::string(static_cast<const char*>(data), length));
            },
            nullptr, nullptr, nullptr, nullptr,
        };
        return &listener;
    }

private:
    struct Device {
        InputDeviceInfo info;
        std::string dhid;  // empty for the devices other devices lend here
    };
    struct Pending {
        std::string peer;
        Done done;
    };

    // The link to peer, made when there is none; its socket, or -1.
    int32_t EnsureLink(const std::string& peer)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto link = links_.find(peer);
            if (link != links_.end()) {
                return link->second;
            }
        }
        std::string name = std::string(Wire::SESSION_PREFIX) + localId_ + ".to." + peer;
        std::string peerName = std::string(Wire::SESSION_PREFIX) + peer;
        SocketInfo info = {&name[0], &peerName[0], const_cast<char*>(peer.c_str()), const_cast<char*>(Wire::PACKAGE),
                           DATA_TYPE_BYTES};
        int32_t socket = Socket(info);
        if (socket <= 0 || Bind(socket, nullptr, 0, Listener()) != 0) {
            VuviewDFX::VuLog::Error(LABEL, "no link to %{public}.6s", peer.c_str());
            if (socket > 0) {
                Shutdown(socket);
            }
            return FAILED;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        peers_[socket] = peer;
        links_[peer] = socket;
        return socket;
    }

    // Sends a frame written by write to peer.
    template <typename Write>
    bool SendTo(const std::string& peer, Write write)
    {
        int32_t socket = EnsureLink(peer);
        Parcel frame;
        if (socket <= 0 || !write(frame)) {
            return false;
        }
        return SendBytes(socket, reinterpret_cast<const void*>(frame.GetData()), frame.GetDataSize()) == 0;
    }

    // A request of type to peer whose RESULT frame completes done; write
    // adds the fields after the request number.
    template <typename Write>
    void Ask(const std::string& peer, Wire::Frame type, Done done, Write write)
    {
        uint64_t request = nextRequest_++;
        pending_[request] = {peer, done};
        bool sent = SendTo(peer, [&](Parcel& frame) {
            return frame.WriteUint32(static_cast<uint32_t>(type)) && frame.WriteUint64(request) && write(frame);
        });
        if (!sent && pending_.erase(request) > 0) {
            done(FAILED);
        }
    }

    void Answer(const std::string& peer, uint64_t request, int32_t status)
    {
        SendTo(peer, [&](Parcel& frame) {
            return frame.WriteUint32(static_cast<uint32_t>(Wire::Frame::RESULT)) && frame.WriteUint64(request) &&
                   frame.WriteInt32(status);
        });
    }

    // This device forwards the devices of dhids to remote once remote has
    // added them.
    void StartLocal(const std::string& remote, const std::vector<std::string>& dhids, Done done)
    {
        std::vector<std::pair<std::string, InputDeviceInfo>> lent;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& dhid : dhids) {
                for (const auto& [id, device] : devices_) {
                    if (device.dhid == dhid) {
                        lent.emplace_back(dhid, device.info);
                        break;
                    }
                }
            }
        }
        if (lent.size() != dhids.size()) {
            VuviewDFX::VuLog::Error(LABEL, "start toward %{public}.6s: %{public}zu of %{public}zu devices unknown",
                                    remote.c_str(), dhids.size() - lent.size(), dhids.size());
            done(FAILED);
            return;
        }
        Ask(remote, Wire::Frame::ADD,
            [this, remote, dhids, done](int32_t status) {
                if (status == 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    forwarding_[remote].insert(dhids.begin(), dhids.end());
                }
                done(status);
            },
            [&](Parcel& frame) {
                bool written = frame.WriteUint32(static_cast<uint32_t>(lent.size()));
                for (const auto& [dhid, info] : lent) {
                    written = written && frame.WriteString(dhid) && info.Marshalling(frame);
                }
                return written;
            });
    }

    // This device stops forwarding dhids (none: all) to remote; an
    // unprepare also takes its devices from remote. A stop leaves them
    // there: the remote's cooperation still names its start device.
    void StopLocal(const std::string& remote, const std::vector<std::string>& dhids, bool unprepare)
    {
        bool linked = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto forwarded = forwarding_.find(remote);
            if (forwarded != forwarding_.end()) {
                for (const auto& dhid : dhids) {
                    forwarded->second.erase(dhid);
                }
                if (dhids.empty() || forwarded->second.empty()) {
                    forwarding_.erase(forwarded);
                }
            }
            linked = links_.count(remote) != 0;
        }
        // A lost link is not made again just to say so: the remote drops
        // the devices of a link that went.
        if (unprepare && linked) {
            SendTo(remote, [&](Parcel& frame) {
                return frame.WriteUint32(static_cast<uint32_t>(Wire::Frame::REMOVE)) && WriteDhids(frame, {});
            });
        }
    }

    void Stop(const std::string& remote, const std::string& origin, const std::vector<std::string>& dhids,
              bool unprepare, Done done)
    {
        if (remote == localId_ && unprepare) {
            RemoveLent(origin, {});
        }
        if (origin == localId_) {
            StopLocal(remote, dhids, unprepare);
            done(0);
            return;
        }
        Ask(origin, Wire::Frame::STOP, done, [&](Parcel& frame) {
            return frame.WriteString(remote) && frame.WriteBool(unprepare) && WriteDhids(frame, dhids);
        });
    }

    // Removes the devices origin lends here (of dhids; none: all).
    void RemoveLent(const std::string& origin, const std::vector<std::string>& dhids)
    {
        std::vector<int32_t> ids;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = lent_.begin(); it != lent_.end();) {
                bool listed = dhids.empty();
                for (const auto& dhid : dhids) {
                    listed = listed || dhid == it->first.second;
                }
                if (it->first.first == origin && listed) {
                    ids.push_back(it->second);
                    it = lent_.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (int32_t id : ids) {
            InputManager::GetInstance()->RemoveDevice(id);
        }
    }

    void AddLent(const std::string& origin, uint64_t request, Parcel& frame)
    {
        uint32_t count = 0;
        if (!frame.ReadUint32(count) || count > Wire::MAX_DHIDS) {
            VuviewDFX::VuLog::Error(LABEL, "malformed device list from %{public}.6s", origin.c_str());
            Answer(origin, request, FAILED);
            return;
        }
        std::vector<std::pair<std::string, InputDeviceInfo>> devices(count);
        for (auto& [dhid, info] : devices) {
            if (!frame.ReadString(dhid) || !info.ReadFromParcel(frame) || dhid.empty() ||
                dhid.find('|') != std::string::npos) {
                VuviewDFX::VuLog::Error(LABEL, "malformed device from %{public}.6s", origin.c_str());
                Answer(origin, request, FAILED);
                return;
            }
        }
        int32_t status = 0;
        for (auto& [dhid, info] : devices) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (lent_.count({origin, dhid}) != 0) {
                    continue;
                }
            }
            info.name = REMOTE_NAME + info.name;
            info.phys = "x|" + origin + "|" + dhid;
            int32_t id = InputManager::GetInstance()->AddDevice(info);
            if (id <= 0) {
                VuviewDFX::VuLog::Error(LABEL, "input_svc refused the device %{public}s", info.name.c_str());
                status = FAILED;
                continue;
            }
            VuviewDFX::VuLog::Info(LABEL, "device %{public}d: %{public}s", id, info.name.c_str());
            std::lock_guard<std::mutex> lock(mutex_);
            lent_[{origin, dhid}] = id;
        }
        Answer(origin, request, status);
    }

    template <typename Event>
    void InjectLent(const std::string& origin, Parcel& frame)
    {
        std::string dhid;
        auto event = Event::Create();
        if (!frame.ReadString(dhid) || !event->ReadFromParcel(frame)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed event from %{public}.6s", origin.c_str());
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto device = lent_.find({origin, dhid});
            if (device == lent_.end()) {
                return;
            }
            event->SetDeviceId(device->second);
        }
        if constexpr (std::is_same<Event, KeyEvent>::value) {
            InputManager::GetInstance()->InjectKeyEvent(*event);
        } else {
            InputManager::GetInstance()->InjectPointerEvent(*event);
        }
    }

    void HandleFrame(int32_t socket, const std::string& bytes)
    {
        std::string peer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = peers_.find(socket);
            if (found == peers_.end() || found->second.empty()) {
                return;
            }
            peer = found->second;
        }
        Parcel frame;
        // The frame is read in place: the parcel does not own the bytes.
        frame.ParseFrom(reinterpret_cast<uintptr_t>(bytes.data()), bytes.size());
        uint32_t type = 0;
        uint64_t request = 0;
        std::string remote;
        std::vector<std::string> dhids;
        bool known = frame.ReadUint32(type);
        switch (static_cast<Wire::Frame>(type)) {
            case Wire::Frame::START:
                if (known && frame.ReadUint64(request) && frame.ReadString(remote) && ReadDhids(frame, dhids) &&
                    !remote.empty()) {
                    if (remote == localId_ || dhids.empty()) {
                        Answer(peer, request, FAILED);
                    } else {
                        StartLocal(remote, dhids,
                                   [this, peer, request](int32_t status) { Answer(peer, request, status); });
                    }
                    return;
                }
                break;
            case Wire::Frame::STOP: {
                bool unprepare = false;
                if (known && frame.ReadUint64(request) && frame.ReadString(remote) && frame.ReadBool(unprepare) &&
                    ReadDhids(frame, dhids)) {
                    StopLocal(remote, dhids, unprepare);
                    Answer(peer, request, 0);
                    return;
                }
                break;
            }
            case Wire::Frame::ADD:
                if (known && frame.ReadUint64(request)) {
                    AddLent(peer, request, frame);
                    return;
                }
                break;
            case Wire::Frame::REMOVE:
                if (known && ReadDhids(frame, dhids)) {
                    RemoveLent(peer, dhids);
                    return;
                }
                break;
            case Wire::Frame::RESULT: {
                int32_t status = 0;
                if (known && frame.ReadUint64(request) && frame.ReadInt32(status)) {
                    auto found = pending_.find(request);
                    // Only the peer asked may answer.
                    if (found != pending_.end() && found->second.peer == peer) {
                        Done done = std::move(found->second.done);
                        pending_.erase(found);
                        done(status);
                    }
                    return;
                }
                break;
            }
            case Wire::Frame::KEY:
                InjectLent<KeyEvent>(peer, frame);
                return;
            case Wire::Frame::POINTER:
                InjectLent<PointerEvent>(peer, frame);
                return;
            default:
                break;
        }
        VuviewDFX::VuLog::Error(LABEL, "malformed frame of type %{public}u from %{public}.6s", type, peer.c_str());
    }

    // The peer's requests fail, what this device forwards to it stops and
    // the devices it lends here go.
    void HandleLinkDown(int32_t socket)
    {
        std::string peer;
        bool last = true;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = peers_.find(socket);
            if (found == peers_.end()) {
                return;
            }
            peer = found->second;
            peers_.erase(found);
            auto link = links_.find(peer);
            if (link != links_.end() && link->second == socket) {
                links_.erase(link);
            }
            for (const auto& [other, otherPeer] : peers_) {
                if (otherPeer == peer) {
                    links_[peer] = other;
                    last = false;
                }
            }
            if (last) {
                forwarding_.erase(peer);
            }
        }
        if (!last) {
            return;
        }
        VuviewDFX::VuLog::Warn(LABEL, "link to %{public}.6s lost", peer.c_str());
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->second.peer == peer) {
                Done done = std::move(it->second.done);
                it = pending_.erase(it);
                done(FAILED);
            } else {
                ++it;
            }
        }
        RemoveLent(peer, {});
    }

    std::string localId_;
    Worker worker_;
    // Worker only.
    uint64_t nextRequest_ = 1;
    std::map<uint64_t, Pending> pending_;
    // Under mutex_ (read by the device reader's threads).
    std::mutex mutex_;
    std::map<int32_t, Device> devices_;
    std::map<std::string, std::set<std::string>> forwarding_;  // remote id -> dhids sent there
    std::map<std::pair<std::string, std::string>, int32_t> lent_;  // (origin id, dhid) -> device id here
    std::map<std::string, int32_t> links_;                          // peer id -> socket
    std::map<int32_t, std::string> peers_;                          // socket -> peer id
};

class DeviceListener : public IInputDeviceListener {
public:
    void OnDeviceAdded(const InputDeviceInfo& device) override { Forwarder::Get().DeviceAdded(device); }
    void OnDeviceRemoved(const InputDeviceInfo& device) override { Forwarder::Get().DeviceRemoved(device); }
};

class DeviceReader : public IInputEventConsumer {
public:
    void OnInputEvent(std::shared_ptr<KeyEvent> event) const override
    {
        Forwarder::Get().LocalEvent(event, Wire::Frame::KEY);
    }
    void OnInputEvent(std::shared_ptr<PointerEvent> event) const override
    {
        Forwarder::Get().LocalEvent(event, Wire::Frame::POINTER);
    }
};

class DInputService : public IPCObjectStub {
public:
    DInputService() : IPCObjectStub(Wire::SERVICE_DESCRIPTOR) {}

    int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override
    {
        if (code != static_cast<uint32_t>(Wire::ServiceCode::REQUEST)) {
            return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
        }
        if (data.ReadInterfaceToken() != Wire::SERVICE_DESCRIPTOR) {
            VuviewDFX::VuLog::Error(LABEL, "request without the interface token");
            return ERR_INVALID_DATA;
        }
        // Anyone else could send this device's keyboard to any peer.
        if (IPCSkeleton::GetCallingUid() != static_cast<int32_t>(getuid())) {
            VuviewDFX::VuLog::Error(LABEL, "request refused for uid %{public}d", IPCSkeleton::GetCallingUid());
            return reply.WriteInt32(FAILED) ? 0 : ERR_INVALID_DATA;
        }
        uint64_t request = 0;
        std::string call;
        std::string remote;
        std::string origin;
        std::vector<std::string> dhids;
        if (!data.ReadUint64(request) || !data.ReadString(call) || !data.ReadString(remote) ||
            !data.ReadString(origin) || !ReadDhids(data, dhids)) {
            VuviewDFX::VuLog::Error(LABEL, "malformed request");
            return ERR_INVALID_DATA;
        }
        sptr<IRemoteObject> callback = data.ReadRemoteObject();
        if (callback == nullptr) {
            VuviewDFX::VuLog::Error(LABEL, "request without a callback");
            return ERR_INVALID_DATA;
        }
        Keep(callback);
        std::string answered = origin.empty() ? remote : origin;
        Forwarder::Get().Post([call, remote, origin, dhids, callback, request, answered] {
            Forwarder::Get().Request(call, remote, origin, dhids, [callback, request, answered](int32_t status) {
                MessageParcel result;
                MessageParcel ignored;
                MessageOption oneWay(MessageOption::TF_ASYNC);
                result.WriteInterfaceToken(Wire::CALLBACK_DESCRIPTOR);
                result.WriteUint64(request);
                result.WriteString(answered);
                result.WriteInt32(status);
                callback->SendRequest(static_cast<uint32_t>(Wire::CallbackCode::ON_RESULT), result, ignored, oneWay);
            });
        });
        return reply.WriteInt32(0) ? 0 : ERR_INVALID_DATA;
    }

private:
    // Each caller's result object is kept while the caller lives. Giving it
    // back could overtake an answer sent to it just before from another
    // thread (each thread has its own link), and the caller would drop that
    // answer as one for an object it no longer lends here.
    void Keep(const sptr<IRemoteObject>& callback)
    {
        int32_t caller = IPCSkeleton::GetCallingPid();
        std::vector<sptr<IRemoteObject>> dropped;  // given back after the lock
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = callbacks_.begin(); it != callbacks_.end();) {
            if (it->second->IsObjectDead()) {
                dropped.push_back(std::move(it->second));
                it = callbacks_.erase(it);
            } else {
                ++it;
            }
        }
        sptr<IRemoteObject>& kept = callbacks_[caller];
        if (kept != callback) {
            dropped.push_back(std::move(kept));
            kept = callback;
        }
    }

    std::mutex mutex_;
    std::map<int32_t, sptr<IRemoteObject>> callbacks_;  // caller pid -> its result object
};

// Retries op for about five seconds: the registry and input_svc start
// beside this service.
template <typename Op>
bool Retry(Op op)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (op()) {
            return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

}  // namespace

int main()
{
    MIVO::ipc::StopSignals stop;
    NodeBasicInfo node = {};
    if (GetLocalNodeDeviceInfo(Wire::PACKAGE, &node) != 0) {
        fprintf(stderr, "dinput_svc: no local network id (MIVO_MESTREL_NETWORK_ID)\n");
        return 1;
    }
    Forwarder& forwarder = Forwarder::Get();
    forwarder.SetLocalId(node.networkId);
    IPCSkeleton::SetMaxWorkThreadNum(8);
    sptr<ISystemAbilityManager> registry;
    Retry([&registry] {
        registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
        return registry != nullptr;
    });
    InputManager* input = InputManager::GetInstance();
    auto listener = std::make_shared<DeviceListener>();
    auto reader = std::make_shared<DeviceReader>();
    if (registry == nullptr || !Retry([&] { return input->RegisterDeviceListener(listener) == 0; }) ||
        input->AddDeviceReader(reader) != 0) {
        fprintf(stderr, "dinput_svc: input_svc cannot be reached\n");
        return 1;
    }
    std::string name = std::string(Wire::SESSION_PREFIX) + forwarder.LocalId();
    SocketInfo info = {&name[0], nullptr, nullptr, const_cast<char*>(Wire::PACKAGE), DATA_TYPE_BYTES};
    int32_t socket = Socket(info);
    if (socket <= 0 || Listen(socket, nullptr, 0, Forwarder::Listener()) != 0) {
        fprintf(stderr, "dinput_svc: cannot listen as %s\n", name.c_str());
        return 1;
    }
    sptr<DInputService> service(new DInputService());
    int32_t added = registry->AddSystemAbility(Wire::SERVICE_ID, service);
    if (added != 0) {
        fprintf(stderr, "dinput_svc: cannot publish service %d: %d\n", Wire::SERVICE_ID, added);
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    stop.Wait();
    Shutdown(socket);
    fflush(nullptr);
    // Serving threads may still run: leave without static destructors.
    _exit(0);
}

// Two devices on loopback, each with its registry, input_svc and
// dinput_svc; this process is a client of device A and asks its kit, in
// forwarding mode, to lend A's mouse to B. A mestrel_peer plays a device
// that sends B malformed frames.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "distributed_input_kit.h"
#include "input_manager.h"
#include "iservice_registry.h"
#include "mestrel_testing/peer_process.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/temp_dir.h"
#include "parcel.h"

using namespace MIVO::DistributedHardware::DistributedInput;
using namespace MIVO::ZOD;
using MIVO::sptr;
using MIVO::testing::RunChild;
using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

namespace {

// The dhid the cooperation's device manager gives A's mouse.
const std::string MOUSE_DHID = "Input_d1d9d2f69acf97049cb13f64a9369f859b162f135254dc45f57904ce96e10cff";

class Answer : public StartStopDInputsCallbackStub, public UnprepareDInputCallbackStub {
public:
    void OnResultDhids(const std::string&, const int32_t& status) override { Set(status); }
    void OnResult(const std::string&, const int32_t& status) override { Set(status); }
    // The status, or 1000 without an answer.
    int32_t Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(5), [this] { return answered_; }) ? status_ : 1000;
    }

private:
    void Set(int32_t status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status;
        answered_ = true;
        cv_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    bool answered_ = false;
    int32_t status_ = 0;
};

// A frame as the services write them: a type, then its fields; in hex.
template <typename Write>
std::string Frame(uint32_t type, Write write)
{
    MIVO::Parcel parcel;
    parcel.WriteUint32(type);
    write(parcel);
    static const char hex[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const uint8_t*>(parcel.GetData());
    std::string text;
    for (size_t i = 0; i < parcel.GetDataSize(); ++i) {
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 0x0F]);
    }
    return text;
}

// The devices live as long as the suite: this process's IPC endpoint stays
// in A's directory.
class DInputService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new MIVO::testing::TempDir("dinput_svc_test");
        std::string root = dir_->path();
        for (const char* d : {"/a", "/a/ipc", "/b", "/b/ipc", "/mestrel"}) {
            ASSERT_EQ(mkdir((root + d).c_str(), 0700), 0);
        }
        setenv("MIVO_MESTREL_DIR", (root + "/mestrel").c_str(), 1);
        setenv("MIVO_MESTREL_ADDRESS", "127.0.0.1", 1);
        setenv("MIVO_DINPUT_FORWARD", "1", 1);
        StartDevice("b", "devB");
        StartDevice("a", "devA");
        setenv("MIVO_IPC_DIR", (root + "/a/ipc").c_str(), 1);
        setenv("MIVO_CALL_JOURNAL_DIR", (root + "/a").c_str(), 1);
        ASSERT_TRUE(WaitUntil([] {
            auto registry = MIVO::SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
            return registry != nullptr && registry->GetSystemAbility(4809) != nullptr;
        }));
        ASSERT_TRUE(WaitUntil([] { return access((dir_->path() + "/mestrel/mivo.dinput.devB").c_str(), F_OK) == 0; }));
        InputDeviceInfo mouse;
        mouse.name = "USB mouse";
        mouse.phys = "usb-mouse-a";
        mouse.isPointer = true;
        mouse_ = InputManager::GetInstance()->AddDevice(mouse);
        ASSERT_GT(mouse_, 0);
    }

    static void TearDownTestSuite()
    {
        for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
            StopChild(*it, SIGTERM);
        }
        children_.clear();
        delete dir_;
        dir_ = nullptr;
    }

    // Each test leaves B without A's devices.
    void TearDown() override
    {
        sptr<Answer> unprepare(new Answer);
        ASSERT_EQ(DistributedInputKit::UnprepareRemoteInput("devB", "devA", unprepare), 0);
        EXPECT_EQ(unprepare->Wait(), 0);
        EXPECT_TRUE(WaitUntil([] { return LentOnB().empty(); }));
    }

    // The device's registry, input_svc and dinput_svc, each started once
    // the one before can be reached.
    static void StartDevice(const std::string& device, const std::string& id)
    {
        std::string root = dir_->path() + "/" + device;
        std::vector<std::string> env = {"/usr/bin/env", "MIVO_IPC_DIR=" + root + "/ipc",
                                        "MIVO_CALL_JOURNAL_DIR=" + root, "MIVO_MESTREL_NETWORK_ID=" + id};
        auto spawn = [&](const char* program) {
            std::vector<std::string> argv = env;
            argv.push_back(program);
            children_.push_back(SpawnChild(argv));
        };
        spawn(IPC_REGISTRYD_PATH);
        spawn(INPUT_SVC_PATH);
        ASSERT_TRUE(WaitUntil([&env] {
            std::vector<std::string> list = env;
            list.insert(list.end(), {INPUT_INJECT_PATH, "list"});
            return RunChild(list).status == 0;
        }));
        spawn(DINPUT_SVC_PATH);
    }

    static MIVO::testing::ChildOutput OnB(std::vector<std::string> argv)
    {
        std::string root = dir_->path() + "/b";
        argv.insert(argv.begin(), {"/usr/bin/env", "MIVO_IPC_DIR=" + root + "/ipc", "MIVO_CALL_JOURNAL_DIR=" + root});
        return RunChild(argv);
    }

    // B's devices that A lends: "<id> x|devA|<dhid> <name>" lines.
    static std::vector<std::string> LentOnB()
    {
        std::istringstream lines(OnB({INPUT_INJECT_PATH, "list"}).out);
        std::vector<std::string> lent;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(" x|devA|") != std::string::npos) {
                lent.push_back(line);
            }
        }
        return lent;
    }

    int CountOnB(const std::string& text)
    {
        std::ifstream journal(dir_->path() + "/b/journal");
        int count = 0;
        for (std::string line; std::getline(journal, line);) {
            count += line.find(text) != std::string::npos;
        }
        return count;
    }

    int32_t StartForwarding(const std::vector<std::string>& dhids)
    {
        sptr<Answer> answer(new Answer);
        int32_t taken = DistributedInputKit::StartRemoteInput("devB", "devA", dhids, answer);
        return taken != 0 ? taken : answer->Wait();
    }

    void MoveMouse()
    {
        PointerEvent move;
        move.SetDeviceId(mouse_);
        move.SetSourceType(PointerEvent::SOURCE_TYPE_MOUSE);
        move.SetPointerAction(PointerEvent::POINTER_ACTION_MOVE);
        move.AddPointerItem(PointerEvent::PointerItem());
        InputManager::GetInstance()->InjectPointerEvent(move);
    }

    static MIVO::testing::TempDir* dir_;
    static std::vector<pid_t> children_;
    static int32_t mouse_;
};

MIVO::testing::TempDir* DInputService::dir_ = nullptr;
std::vector<pid_t> DInputService::children_;
int32_t DInputService::mouse_ = -1;

}  // namespace

TEST_F(DInputService, LendsTheStartedDevicesUntilUnprepared)
{
    EXPECT_EQ(StartForwarding({"Input_unknown"}), -1);
    EXPECT_TRUE(LentOnB().empty());
    ASSERT_EQ(StartForwarding({MOUSE_DHID}), 0);
    std::vector<std::string> lent = LentOnB();
    ASSERT_EQ(lent.size(), 1u);
    std::string id = lent[0].substr(0, lent[0].find(' '));
    EXPECT_EQ(lent[0], id + " x|devA|" + MOUSE_DHID + " DistributedInput USB mouse");
    const std::string moved = "input_svc pointer 3 device " + id + " flags 0 ";
    MoveMouse();
    EXPECT_TRUE(WaitUntil([&] { return CountOnB(moved) == 1; }));

    // Stopped, the mouse stays B's device but its moves no longer go there;
    // the unprepare, sent after the move on the same link, removes it.
    sptr<Answer> stop(new Answer);
    ASSERT_EQ(DistributedInputKit::StopRemoteInput("devB", "devA", {MOUSE_DHID}, stop), 0);
    EXPECT_EQ(stop->Wait(), 0);
    EXPECT_EQ(LentOnB().size(), 1u);
    MoveMouse();
    sptr<Answer> unprepare(new Answer);
    ASSERT_EQ(DistributedInputKit::UnprepareRemoteInput("devB", "devA", unprepare), 0);
    EXPECT_EQ(unprepare->Wait(), 0);
    EXPECT_TRUE(WaitUntil([] { return LentOnB().empty(); }));
    EXPECT_EQ(CountOnB(moved), 1);
}

// Frames no service would send: B drops each and serves on.
TEST_F(DInputService, MalformedFramesFromAPeerAreDropped)
{
    MIVO::testing::PeerProcess peer(MESTREL_PEER_PATH, "devX");
    ASSERT_FALSE(peer.WaitFor("ready").empty());
    std::string bound = peer.Ask("bind mivo.dinput.devX.to.devB mivo.dinput.devB devB", "bind ");
    ASSERT_EQ(bound.rfind("bind 0 ", 0), 0u) << bound;
    std::string socket = bound.substr(7);
    auto nothing = [](MIVO::Parcel&) {};
    InputDeviceInfo device;
    device.name = "forged";
    device.isKeyboard = true;
    auto key = KeyEvent::Create();
    key->SetKeyCode(2017);
    const std::vector<std::string> frames = {
        "01",                // shorter than a type
        Frame(99, nothing),  // an unknown type
        Frame(1, nothing),   // a start without its request number
        Frame(1, [](MIVO::Parcel& p) { p.WriteUint64(1) && p.WriteString("devX") && p.WriteUint32(0xFFFFFFFF); }),
        Frame(3, [](MIVO::Parcel& p) { p.WriteUint64(2) && p.WriteUint32(0xFFFFFFFF); }),
        Frame(3, [](MIVO::Parcel& p) {
            p.WriteUint64(3) && p.WriteUint32(1) && p.WriteString("Input_x") && p.WriteInt32(1);
        }),
        // A dhid that would change the path the device is named by.
        Frame(3, [&device](MIVO::Parcel& p) {
            p.WriteUint64(4) && p.WriteUint32(1) && p.WriteString("Input_x|devA|Input_y") && device.Marshalling(p);
        }),
        Frame(5, [](MIVO::Parcel& p) { p.WriteUint64(77) && p.WriteInt32(0); }),  // the result of no request
        Frame(6, [&key](MIVO::Parcel& p) { p.WriteString("Input_none") && key->WriteToParcel(p); }),
    };
    for (const auto& sent : frames) {
        EXPECT_EQ(peer.Ask("send " + socket + " " + sent, "send "), "send 0") << sent;
    }
    // What B could read as a request is refused: the requests 2, 3 and 4.
    for (int answer = 0; answer < 3; ++answer) {
        std::string got = peer.WaitFor("onbytes");
        EXPECT_NE(got.find(Frame(5, [answer](MIVO::Parcel& p) { p.WriteUint64(2 + answer) && p.WriteInt32(-1); })),
                  std::string::npos)
            << got;
    }
    std::string devices = OnB({INPUT_INJECT_PATH, "list"}).out;
    EXPECT_EQ(devices.find("forged"), std::string::npos) << devices;
    ASSERT_EQ(StartForwarding({MOUSE_DHID}), 0);
    EXPECT_EQ(LentOnB().size(), 1u);
}

// Answers the service sends at once (a refused start, a stop of this
// device's own forwarding), from several threads at once: each reaches its
// own caller. Now and then one went missing when the service gave back its
// reference to the caller's result object right after answering.
TEST_F(DInputService, EveryImmediateAnswerReachesItsCaller)
{
    std::vector<std::thread> callers;
    std::mutex mutex;
    std::vector<std::string> wrong;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < 40; ++i) {
                bool start = i % 2 == 0;
                sptr<Answer> answer(new Answer);
                int32_t taken = start ? DistributedInputKit::StartRemoteInput("devB", "devA", {"Input_unknown"}, answer)
                                      : DistributedInputKit::StopRemoteInput("devB", "devA", {MOUSE_DHID}, answer);
                int32_t status = taken != 0 ? taken : answer->Wait();
                if (status != (start ? -1 : 0)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    wrong.push_back((start ? "start " : "stop ") + std::to_string(i) + ": " + std::to_string(status));
                }
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
}

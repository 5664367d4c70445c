// The plug-in between processes: the IPC registry, input_svc, a host,
// coop_client clients and coop_ctl steps. coop_double_host serves the
// plug-in's parts with the recording double of the state machine;
// coop_host loads the plug-in library itself.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;

namespace {

// Runs argv to its end; its standard output.
std::string RunToEnd(const std::vector<std::string>& argv, int* status = nullptr)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    pid_t pid = SpawnChild(argv, fds[1]);
    close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof(buffer))) > 0) {
        out.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
    int waited = 0;
    waitpid(pid, &waited, 0);
    if (status != nullptr) {
        *status = waited;
    }
    return out;
}

std::string Trim(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string Ctl(const std::vector<std::string>& words)
{
    std::vector<std::string> argv = {COOP_CTL_PATH};
    argv.insert(argv.end(), words.begin(), words.end());
    return Trim(RunToEnd(argv));
}

// A long-running child whose output lines the test reads.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv)
    {
        int fds[2];
        if (pipe(fds) == 0) {
            pid_ = SpawnChild(argv, fds[1]);
            close(fds[1]);
            fd_ = fds[0];
            fcntl(fd_, F_SETFL, O_NONBLOCK);
        }
    }
    ~Child() { Stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line, waiting up to timeout; "" when none came.
    std::string Line(std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || fd_ < 0) {
                return {};
            }
            pollfd watch = {fd_, POLLIN, 0};
            poll(&watch, 1, static_cast<int>(left.count()));
            char buffer[4096];
            ssize_t got = read(fd_, buffer, sizeof(buffer));
            if (got > 0) {
                pending_.append(buffer, static_cast<size_t>(got));
            } else if (got == 0) {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    // Lines until "ready"; false when it did not come. The lines before
    // it (a client's replies) are kept.
    bool WaitReady()
    {
        for (std::string line = Line(); !line.empty(); line = Line()) {
            if (line == "ready") {
                return true;
            }
            preamble_.push_back(line);
        }
        return false;
    }
    const std::vector<std::string>& Preamble() const { return preamble_; }
    // True when no line comes within a short while.
    bool Quiet() { return Line(std::chrono::milliseconds(150)).empty(); }
    void Stop()
    {
        if (pid_ > 0) {
            StopChild(pid_, SIGTERM);
            pid_ = -1;
        }
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
    std::vector<std::string> preamble_;
};

class CooperationHostTest : public ::testing::Test {
protected:
    // The host program and its arguments.
    virtual std::vector<std::string> HostArgv() const { return {COOP_DOUBLE_HOST_PATH}; }

    void SetUp() override
    {
        char pattern[] = "/tmp/coop_host_test.XXXXXX";
        dir_ = mkdtemp(pattern);
        mkdir((dir_ + "/ipc").c_str(), 0700);
        setenv("MIVO_IPC_DIR", (dir_ + "/ipc").c_str(), 1);
        setenv("MIVO_CALL_JOURNAL_DIR", dir_.c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALNET", 1);
        setenv("MIVO_MESTREL_DIR", dir_.c_str(), 1);
        setenv("MIVO_DEVICE_PROFILE_DIR", dir_.c_str(), 1);
        std::ofstream(dir_ + "/script") << "display_width 1920\ndisplay_height 1080\n";
        registry_ = SpawnChild({IPC_REGISTRYD_PATH});
        input_ = std::make_unique<Child>(std::vector<std::string>{INPUT_SVC_PATH});
        ASSERT_TRUE(input_->WaitReady());
        host_ = std::make_unique<Child>(HostArgv());
        ASSERT_TRUE(host_->WaitReady());
    }
    void TearDown() override
    {
        clients_.clear();
        host_.reset();
        input_.reset();
        StopChild(registry_, SIGTERM);
        unsetenv("MIVO_CALL_JOURNAL_DIR");
        unsetenv("MIVO_MESTREL_DIR");
        unsetenv("MIVO_DEVICE_PROFILE_DIR");
        RunToEnd({"/bin/rm", "-rf", dir_});
    }

    Child& Client(const std::vector<std::string>& steps)
    {
        std::vector<std::string> argv = {COOP_CLIENT_PATH};
        argv.insert(argv.end(), steps.begin(), steps.end());
        clients_.push_back(std::make_unique<Child>(argv));
        EXPECT_TRUE(clients_.back()->WaitReady());
        return *clients_.back();
    }

    std::string Inject(const std::vector<std::string>& words)
    {
        std::vector<std::string> argv = {INPUT_INJECT_PATH};
        argv.insert(argv.end(), words.begin(), words.end());
        return Trim(RunToEnd(argv));
    }

    // The state machine's calls the double journalled.
    std::vector<std::string> SmCalls()
    {
        std::vector<std::string> lines;
        std::ifstream journal(dir_ + "/journal");
        for (std::string line; std::getline(journal, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    MIVO::testing::LogCapture logs_;
    std::string dir_;
    pid_t registry_ = -1;
    std::unique_ptr<Child> input_;
    std::unique_ptr<Child> host_;
    std::vector<std::unique_ptr<Child>> clients_;
};

bool Logged(MIVO::testing::LogCapture& logs, const std::string& text)
{
    return WaitUntil([&logs, &text] {
        for (const auto& record : logs.Take()) {
            if (record.message.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }, std::chrono::seconds(5));
}

}  // namespace

TEST_F(CooperationHostTest, DevicesOfTheInputServiceGetTheirDhids)
{
    std::string mouse = Inject({"add", "--name", "Ab Cd", "--vendor", "0x1a2b", "--product", "0x3c", "--phys", "P",
                                "--pointer"});
    ASSERT_FALSE(mouse.empty());
    EXPECT_TRUE(Logged(logs_, "created descriptor raw::1a2b:003c:physicalPath:Pname:AbCd"));
    std::string sum = Trim(RunToEnd({"/bin/sh", "-c", "printf %s ':1a2b:003c:physicalPath:Pname:AbCd' | sha256sum"}));
    ASSERT_GE(sum.size(), 64u);
    EXPECT_EQ(Ctl({"dhid", mouse}), "Input_" + sum.substr(0, 64));
    EXPECT_EQ(Ctl({"origin", mouse}), "LOCALNET");
    EXPECT_EQ(Ctl({"has-local-pointer"}), "true");

    std::string remote = Inject({"add", "--name", "DistributedInput mouse", "--phys", "a|b|c", "--pointer"});
    EXPECT_EQ(Ctl({"dhid", remote}), "c");
    EXPECT_EQ(Ctl({"origin", remote}), "b");
    EXPECT_EQ(Ctl({"remote", remote}), "true");
    std::string cut = Inject({"add", "--name", "DistributedInput mouse", "--phys", "a|b", "--pointer"});
    EXPECT_EQ(Ctl({"dhid", cut}), "");
    EXPECT_EQ(Ctl({"origin-dhid", "c"}), "b");
    std::string local = Inject({"add", "--name", "DistributedInput", "--phys", "a|b|c", "--vendor", "-1"});
    EXPECT_EQ(Ctl({"remote", local}), "false");
    EXPECT_EQ(Ctl({"dhid", local}).substr(0, 6), "Input_");
    EXPECT_EQ(Ctl({"dhid", "999"}), "");
    int status = 0;
    RunToEnd({COOP_CTL_PATH, "nonsense"}, &status);
    EXPECT_NE(WEXITSTATUS(status), 0);
}

TEST_F(CooperationHostTest, RemovingAPointerHandsItsKeyboardsToTheStateMachine)
{
    std::string mouse = Inject({"add", "--name", "mouse", "--phys", "m", "--pointer"});
    std::string keyboard = Inject({"add", "--name", "kbd", "--phys", "k", "--keyboard", "--keyboard-type", "2"});
    std::string numpad = Inject({"add", "--name", "pad", "--phys", "n", "--keyboard", "--keyboard-type", "1"});
    std::string again = Inject({"add", "--name", "kbd", "--phys", "k", "--keyboard", "--keyboard-type", "2"});
    const std::string mouseDhid = Ctl({"dhid", mouse});
    const std::string keyboardDhid = Ctl({"dhid", keyboard});
    const std::string numpadDhid = Ctl({"dhid", numpad});
    ASSERT_EQ(Ctl({"dhid", again}), keyboardDhid);
    EXPECT_EQ(Ctl({"dhids", mouse}), mouseDhid + " " + keyboardDhid + " " + keyboardDhid);
    EXPECT_EQ(Ctl({"dhids", keyboard}), "");
    EXPECT_EQ(Inject({"remove", mouse}), "");
    EXPECT_EQ(Ctl({"dhid", mouse}), "");
    EXPECT_EQ(Inject({"remove", numpad}), "");
    EXPECT_EQ(Inject({"remove", keyboard}), "");
    std::vector<std::string> calls = SmCalls();
    // Every keyboard comes online, the one announced twice twice; the
    // pointer's list was taken while its record was still there (both
    // type-2 keyboards of the local network); the type-1 keyboard goes
    // silently.
    std::vector<std::string> expected = {
        "CoordinationSM OnKeyboardOnline " + keyboardDhid,
        "CoordinationSM OnKeyboardOnline " + numpadDhid,
        "CoordinationSM OnKeyboardOnline " + keyboardDhid,
        "CoordinationSM OnPointerOffline " + mouseDhid + " " + mouseDhid + " " + keyboardDhid + " " + keyboardDhid,
        "CoordinationSM OnKeyboardOffline " + keyboardDhid,
    };
    EXPECT_EQ(calls, expected);
}

TEST_F(CooperationHostTest, ListenersAndPendingRequestsBetweenProcesses)
{
    EXPECT_EQ(Ctl({"message", "2", "peer"}), "-1");
    Child& first = Client({"listen"});
    Child& second = Client({"listen"});
    Child& again = Client({"listen", "listen"});
    EXPECT_EQ(Ctl({"message", "2", "peer"}), "0");
    const std::string note = "coordination msgId=1 userData=-1 networkId=\"peer\" message=2";
    EXPECT_EQ(first.Line(), note);
    EXPECT_EQ(second.Line(), note);
    EXPECT_EQ(again.Line(), note);
    EXPECT_TRUE(again.Quiet());

    Child& older = Client({"request", "2", "11"});
    Child& newer = Client({"request", "2", "22"});
    EXPECT_EQ(Ctl({"start", "3"}), "0");
    EXPECT_EQ(Ctl({"start", "4"}), "0");
    EXPECT_EQ(newer.Line(), "coordination msgId=2 userData=22 networkId=\"\" message=3");
    EXPECT_TRUE(older.Quiet());
    EXPECT_TRUE(newer.Quiet());
    Child& refused = Client({"request", "3", "33", "request", "4", "44"});
    EXPECT_EQ(Ctl({"error", "3", "20900001"}), "0");
    EXPECT_EQ(Ctl({"state", "true"}), "0");
    EXPECT_EQ(refused.Line(), "coordination msgId=2 userData=33 networkId=\"\" message=20900001");
    EXPECT_EQ(refused.Line(), "state msgId=3 userData=44 state=true");

    // A gone session leaves the list; the others still hear.
    first.Stop();
    second.Stop();
    EXPECT_TRUE(WaitUntil([this] { return Ctl({"message", "7"}) == "0"; }));
    EXPECT_EQ(again.Line(), "coordination msgId=1 userData=-1 networkId=\"\" message=7");
    again.Stop();
    EXPECT_TRUE(WaitUntil([this] { return Ctl({"message", "7"}) == "-1"; }));
}

TEST_F(CooperationHostTest, AClientThatStopsReadingFailsOnlyItsOwnSends)
{
    Client({"--no-read", "listen"});
    Child& reading = Client({"listen"});
    const int total = 400;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(Ctl({"message", "8"}), "0");
        ASSERT_EQ(reading.Line(), "coordination msgId=1 userData=-1 networkId=\"\" message=8") << i;
    }
    EXPECT_TRUE(Logged(logs_, "in NotifyCoordinationMessage, Sending failed"));
}

TEST_F(CooperationHostTest, HotAreasReachAListenerInAnotherProcess)
{
    EXPECT_EQ(Ctl({"size", "1080", "2340"}), "0");
    EXPECT_EQ(Ctl({"pointer", "0", "1000", "-3", "0"}), "-1");
    Child& listener = Client({"hot-area"});
    struct Case {
        const char* x;
        const char* y;
        const char* dx;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"0", "1000", "0", "hotarea msgId=4 x=0 y=1000 type=0 edge=false"},
        {"100", "1000", "0", "hotarea msgId=4 x=100 y=1000 type=0 edge=false"},
        {"101", "1000", "0", "hotarea msgId=4 x=101 y=1000 type=4 edge=false"},
        {"0", "150", "-3", "hotarea msgId=4 x=0 y=150 type=4 edge=false"},
        {"0", "2141", "0", "hotarea msgId=4 x=0 y=2141 type=4 edge=false"},
        {"0", "2140", "0", "hotarea msgId=4 x=0 y=2140 type=0 edge=false"},
        {"0", "1000", "-3", "hotarea msgId=4 x=0 y=1000 type=0 edge=true"},
        {"0", "1000", "3", "hotarea msgId=4 x=0 y=1000 type=0 edge=false"},
        {"1079", "1000", "2", "hotarea msgId=4 x=1079 y=1000 type=1 edge=true"},
        {"1078", "1000", "2", "hotarea msgId=4 x=1078 y=1000 type=1 edge=false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ctl({"pointer", c.x, c.y, c.dx, "0"}), "0");
        EXPECT_EQ(listener.Line(), c.line);
    }
    listener.Stop();
    EXPECT_TRUE(WaitUntil([this] { return Ctl({"pointer", "0", "1000", "-3", "0"}) == "-1"; }));
}

// coop_host with the plug-in library it loads: the real state machine.
class PluginHostTest : public CooperationHostTest {
protected:
    std::vector<std::string> HostArgv() const override { return {COOP_HOST_PATH, "--drag-cancel"}; }

    std::vector<std::string> Journal(const std::string& prefix)
    {
        std::vector<std::string> lines;
        for (const auto& line : SmCalls()) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    bool Journalled(const std::string& prefix)
    {
        return WaitUntil([&] { return !Journal(prefix).empty(); }, std::chrono::seconds(5));
    }
    // The device manager answers once the state machine registered with
    // it, 2 s after the host started.
    bool Dm(const std::string& word, const std::string& id)
    {
        return WaitUntil([&] {
            int status = 0;
            RunToEnd({DM_CTL_PATH, word, id}, &status);
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }, std::chrono::seconds(10));
    }
    void WritePeerSwitch(const std::string& peer, int state)
    {
        std::string temp = dir_ + "/.peer" + peer;
        std::ofstream(temp) << "{\"serviceId\":\"deviceStatus\",\"serviceType\":\"deviceStatus\","
                               "\"characteristicProfile\":\"{\\\"currentStatus\\\": "
                            << state << "}\"}";
        ASSERT_EQ(rename(temp.c_str(), (dir_ + "/" + peer + "@deviceStatus.json").c_str()), 0);
    }
};

class DragRefusingHostTest : public PluginHostTest {
protected:
    std::vector<std::string> HostArgv() const override { return {COOP_HOST_PATH, "--drag-allowed", "false"}; }
};

TEST_F(PluginHostTest, StateQueryWithoutIdIsRefusedAndNothingIsSent)
{
    Child& asker = Client({"query", "7", ""});
    EXPECT_EQ(asker.Preamble(), std::vector<std::string>{"reply result=401 text=\"401\""});
    EXPECT_TRUE(asker.Quiet());
    Child& bad = Client({"request", "2", "9"});  // a start without its network id
    EXPECT_EQ(bad.Preamble(), std::vector<std::string>{"reply result=-22 text=\"error: bad request\""});
    EXPECT_TRUE(Logged(logs_, "in Request, malformed request of type 2"));
}

TEST_F(PluginHostTest, PeerOnlineAndItsSwitchReachTheListener)
{
    std::string dump = Ctl({"dump"});
    EXPECT_NE(dump.find("coordinationState:free | "), std::string::npos) << dump;
    EXPECT_NE(dump.find("\nonlineDevice:None"), std::string::npos) << dump;
    Child& listener = Client({"listen"});
    ASSERT_TRUE(Dm("online", "abcdef1234"));
    EXPECT_NE(Ctl({"dump"}).find("\nonlineDevice:abcdef1234"), std::string::npos);
    WritePeerSwitch("abcdef1234", 1);
    EXPECT_EQ(listener.Line(), "coordination msgId=1 userData=-1 networkId=\"abcdef1234\" message=0");
    WritePeerSwitch("abcdef1234", 0);
    EXPECT_EQ(listener.Line(), "coordination msgId=1 userData=-1 networkId=\"abcdef1234\" message=1");
    ASSERT_TRUE(Dm("offline", "abcdef1234"));
    EXPECT_NE(Ctl({"dump"}).find("\nonlineDevice:None"), std::string::npos);
}

TEST_F(PluginHostTest, LostSessionInFreeCleansUpWithoutStopping)
{
    Child& client = Client({"prepare", "listen"});
    EXPECT_EQ(client.Preamble(), (std::vector<std::string>{"reply result=0 text=\"0\"", "reply result=0 text=\"\""}));
    ASSERT_TRUE(Journalled("input AddMonitor "));
    EXPECT_EQ(Ctl({"dump"}).find("monitorId:-1 "), std::string::npos);
    // coop_ctl's sessions come and go without counting as lost clients.
    EXPECT_TRUE(Journal("input RemoveMonitor").empty());
    Child& other = Client({"listen"});
    client.Stop();
    ASSERT_TRUE(Journalled("dinput UnregisterSessionStateCb"));
    EXPECT_EQ(Journal("input RemoveMonitor").size(), 1u);
    EXPECT_TRUE(Journal("dinput StopRemoteInput").empty());
    EXPECT_NE(Ctl({"dump"}).find("monitorId:-1 "), std::string::npos);
    // The gone client's listener is dropped, the other one still hears.
    ASSERT_TRUE(Dm("online", "PEERNET02"));
    WritePeerSwitch("PEERNET02", 1);
    EXPECT_EQ(other.Line(), "coordination msgId=1 userData=-1 networkId=\"PEERNET02\" message=0");
}

TEST_F(DragRefusingHostTest, RefusedStartAndStopAnswerTheRequester)
{
    // The answer goes out while the request is handled, before its reply.
    Child& starter = Client({"activate", "5", "PEERNET01", "1"});
    EXPECT_EQ(starter.Preamble(), std::vector<std::string>{"coordination msgId=2 userData=5 networkId=\"\" message=40101"});
    EXPECT_EQ(starter.Line(), "reply result=40101 text=\"40101\"");
    // Free has nothing to stop: refused, and the next stop is refused the
    // same way, not as one in transition.
    Child& stopper = Client({"deactivate", "3", "false", "deactivate", "4", "false"});
    EXPECT_EQ(stopper.Preamble(), (std::vector<std::string>{"coordination msgId=2 userData=3 networkId=\"\" message=-1",
                                                            "reply result=-1 text=\"-1\""}));
    EXPECT_EQ(stopper.Line(), "coordination msgId=2 userData=4 networkId=\"\" message=-1");
    EXPECT_EQ(stopper.Line(), "reply result=-1 text=\"-1\"");
    EXPECT_NE(Ctl({"dump"}).find("isStarting:false | isStopping:false"), std::string::npos);
}

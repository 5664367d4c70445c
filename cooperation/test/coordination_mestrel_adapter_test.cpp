// The peer link and the peer messages over real TCP links: this process is
// one device (the adapter with the recording state machine), mestrel_peer
// processes are the others.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "call_journal.h"
#include "coordination_mestrel_adapter.h"
#include "coordination_sm_double.h"
#include "mestrel_testing/peer_process.h"
#include "mivo_testing/wait_until.h"
#include "vulog/testing/log_capture.h"

namespace MIVO {
namespace Kovra {
namespace DeviceStatus {
namespace {

using MIVO::testing::PeerProcess;
using MIVO::testing::WaitUntil;

// The id has 30 characters, longer than the 20 that go into a listening name, so the cut is really
// exercised.
const std::string LOCAL_ID = "LOCALNETWORKID0123456789abcdef";
// The cut gives LOCALNETWORKID012345 as the last part. Peers bind to this name, so it has to equal
// the one the adapter listens under.
const std::string LOCAL_LISTEN_NAME = std::string("mivo.kovra.device_status.") + LOCAL_ID.substr(0, 20);

std::string ListenName(const std::string& networkId)
{
    // Ids that differ only after the twentieth character would get the same name; StartPeer puts
    // its unique part ahead of that.
    return std::string("mivo.kovra.device_status.") + networkId.substr(0, 20);
}

size_t JournalSize()
{
    // Taken as a mark before an action, so that later lookups skip the lines left by earlier steps
    // and tests.
    return CallJournal::Lines().size();
}

// Journal lines from index from on that begin with prefix.
std::vector<std::string> JournalSince(size_t from, const std::string& prefix)
{
    // Works on one snapshot of the journal; a mark at or past its end gives an empty result.
    std::vector<std::string> lines = CallJournal::Lines();
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i) {
        if (lines[i].compare(0, prefix.size(), prefix) == 0) {
            out.push_back(lines[i]);
        }
    }
    return out;
}

bool JournalHas(size_t from, const std::string& line)
{
    // The prefix search narrows the lines, then the whole line must be equal. A line with more
    // text after the wanted one does not count, which matters where an empty network id is
    // expected at the end.
    auto lines = JournalSince(from, line);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The id of the last socket the adapter bound (from the mestrel journal).
int32_t LastBoundSocket(size_t from)
{
    auto binds = JournalSince(from, "mestrel Bind ");
    // "mestrel Bind " is 13 characters long, and stoi reads the number that follows. No bind since
    // the mark gives -1.
    return binds.empty() ? -1 : std::stoi(binds.back().substr(13));
}

// The adapter is one instance for the whole suite and is initialised once. Tests therefore stay
// apart by using new peer ids and by closing their links in TearDown, while the log capture and
// the seen messages belong to a single test.
class PeerLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char pattern[] = "/tmp/coop_link_test.XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern has to be a writable
        // array.
        dir_ = new std::string(mkdtemp(pattern));
        // Both variables are set before Init, the suite's first use of the link, so that the
        // server starts with this directory and this id.
        setenv("MIVO_MESTREL_DIR", dir_->c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", LOCAL_ID.c_str(), 1);
        ASSERT_EQ(CoordinationMestrelAdapter::GetInstance()->Init(), 0);
    }
    static void TearDownTestSuite()
    {
        std::system(("rm -rf " + *dir_).c_str());
        delete dir_;
    }

    void SetUp() override { adapter_ = CoordinationMestrelAdapter::GetInstance(); }
    void TearDown() override
    {
        // The adapter outlives the test, so links left open here would still be recorded in the
        // next one.
        for (const auto& id : peers_) {
            adapter_->CloseInputMestrel(id);
        }
    }

    // A peer device with a fresh network id (longer than 20 characters, so
    // the listening name cuts it), listening under its name.
    std::unique_ptr<PeerProcess> StartPeer(std::string& networkId, const std::string& address = "127.0.0.1",
                                           const std::string& netns = "")
    {
        static int count = 0;
        // The process id separates parallel runs and the counter separates peers within one. Both
        // fall within the first 20 characters: PEER12345x1_0123456789abcdefghij is cut to
        // PEER12345x1_01234567.
        networkId = "PEER" + std::to_string(getpid()) + "x" + std::to_string(++count) + "_0123456789abcdefghij";
        // Recorded before the process starts, so TearDown closes the link even when a later step
        // fails.
        peers_.push_back(networkId);
        auto peer = std::make_unique<PeerProcess>(MESTREL_PEER_PATH, networkId, address, netns);
        EXPECT_EQ(peer->WaitFor("ready"), "ready");
        // A zero after the command word is success. rfind with position 0 can match only at the
        // start, so this is a prefix test.
        EXPECT_EQ(peer->Ask("listen " + ListenName(networkId), "listen ").rfind("listen 0 ", 0), 0u);
        return peer;
    }

    // The peer binds to this device; its socket id there.
    std::string PeerBinds(PeerProcess& peer, const std::string& networkId)
    {
        std::string line = peer.Ask("bind peer.client " + LOCAL_LISTEN_NAME + " " + LOCAL_ID, "bind ");
        EXPECT_EQ(line.rfind("bind 0 ", 0), 0u) << line;
        // The peer's bind can return before this side has recorded the link, so callers get the
        // socket id only once the adapter knows the peer.
        EXPECT_TRUE(WaitUntil([&] { return adapter_->CheckDeviceSessionState(networkId); }));
        // "bind 0 " takes 7 characters and the rest is the id: "bind 0 12" gives "12". A failed
        // bind gives an empty or meaningless id, but the expectation above has then already
        // reported it.
        return line.size() > 7 ? line.substr(7) : "";
    }

    bool WaitLog(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        return WaitUntil(
            [&] {
                // Take hands over each record once. Keeping the texts in seen_ lets a later poll,
                // or a later WaitLog, still find a line that was fetched while waiting for
                // another.
                for (auto& record : logs_.Take()) {
                    seen_.push_back(record.message);
                }
                return std::any_of(seen_.begin(), seen_.end(),
                                   [&](const std::string& m) { return m.find(text) != std::string::npos; });
            },
            timeout);
    }
    void ForgetLogs()
    {
        // Records not yet fetched and texts already seen must both go, or an older line would
        // satisfy the next wait for the same text.
        logs_.Take();
        seen_.clear();
    }

    static std::string* dir_;
    std::shared_ptr<CoordinationMestrelAdapter> adapter_;
    std::vector<std::string> peers_;
    MIVO::testing::LogCapture logs_;
    std::vector<std::string> seen_;
};

std::string* PeerLinkTest::dir_ = nullptr;

TEST_F(PeerLinkTest, OpenedSocketCarriesTheKeepAliveOptions)
{
    std::string peerId;
    auto peer = StartPeer(peerId);
    size_t mark = JournalSize();
    ASSERT_EQ(adapter_->OpenInputMestrel(peerId), 0);
    EXPECT_TRUE(adapter_->CheckDeviceSessionState(peerId));
    int handle = -1;
    // The journal gives the adapter's socket id; the handle behind it is the descriptor that
    // getsockopt and getsockname need.
    ASSERT_EQ(GetSessionHandle(LastBoundSocket(mark), &handle), 0);
    struct Option {
        int level;
        int name;
        int value;
    };
    // On an idle link the first probe goes out after 10 s and five probes follow 1 s apart, so a
    // dead peer is noticed after about 15 s. The user timeout of 15000 ms sets the same span for
    // data that is not acknowledged.
    for (const Option& option : {Option{IPPROTO_TCP, TCP_KEEPIDLE, 10}, Option{IPPROTO_TCP, TCP_KEEPCNT, 5},
                                 Option{IPPROTO_TCP, TCP_KEEPINTVL, 1}, Option{SOL_SOCKET, SO_KEEPALIVE, 1},
                                 Option{IPPROTO_TCP, TCP_USER_TIMEOUT, 15000}}) {
        // None of the expected values is -1, so an option that was not filled in cannot pass.
        int value = -1;
        socklen_t length = sizeof(value);
        ASSERT_EQ(getsockopt(handle, option.level, option.name, &value, &length), 0);
        EXPECT_EQ(value, option.value) << "option " << option.name;
    }
    // The kernel runs the keep-alive timer on the link.
    sockaddr_in self{};
    socklen_t length = sizeof(self);
    ASSERT_EQ(getsockname(handle, reinterpret_cast<sockaddr*>(&self), &length), 0);
    // The local port picks out this one link, and ntohs is needed because sin_port is in network
    // byte order. The o flag makes ss print the running timer.
    std::string command = "ss -tnoH state established '( sport = :" + std::to_string(ntohs(self.sin_port)) + " )'";
    std::string out;
    if (FILE* ss = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof(buffer), ss) != nullptr) {
            out += buffer;
        }
        pclose(ss);
        EXPECT_NE(out.find("timer:(keepalive"), std::string::npos) << out;
    }

    // A second Init for the same node opens nothing.
    mark = JournalSize();
    EXPECT_EQ(adapter_->Init(), 0);
    EXPECT_TRUE(WaitLog("in Init, Mestrel session server has already created"));
    EXPECT_TRUE(JournalSince(mark, "mestrel Socket").empty());
    EXPECT_TRUE(JournalSince(mark, "mestrel Listen").empty());

    // A socket type other than listen and bind is refused after Socket.
    char name[] = "mivo.kovra.device_status.type2";
    char pkg[] = "mivo.kovra.crossglide";
    int32_t socket = -1;
    // 2 is neither of the accepted types. The call fails, yet the output already holds a valid id,
    // because the type is judged after the socket has been created.
    EXPECT_EQ(adapter_->InitSocket(SocketInfo{name, nullptr, nullptr, pkg, DATA_TYPE_BYTES}, 2, socket), -1);
    EXPECT_GT(socket, 0);
    EXPECT_TRUE(JournalSince(mark, "mestrel Listen").empty());
    EXPECT_TRUE(JournalSince(mark, "mestrel Bind").empty());
    // The refused socket is still open, so the caller has to shut it down.
    Shutdown(socket);
}

TEST_F(PeerLinkTest, PeerThatBoundHereIsNotOpenedAgainAndReplacedSocketsStay)
{
    std::string peerId;
    auto peer = StartPeer(peerId);
    std::string first = PeerBinds(*peer, peerId);
    size_t mark = JournalSize();
    // The link that the peer set up counts for both directions: opening succeeds at once and the
    // journal shows no new socket.
    EXPECT_EQ(adapter_->OpenInputMestrel(peerId), 0);
    EXPECT_TRUE(JournalSince(mark, "mestrel Socket").empty());

    // A second bind of the same peer replaces the first socket; the first
    // going down then finds no entry and removes nothing.
    std::string line = peer->Ask("bind peer.client " + LOCAL_LISTEN_NAME + " " + LOCAL_ID, "bind ");
    ASSERT_EQ(line.rfind("bind 0 ", 0), 0u);
    std::string second = line.substr(7);
    ASSERT_TRUE(WaitLog("in OnBind, leave"));
    ForgetLogs();
    mark = JournalSize();
    peer->Command("shutdown " + first);
    // The expected line ends in a space, that is, with an empty network id. The replaced socket no
    // longer leads to a device, and JournalHas compares whole lines, so a report that named the
    // peer would not match.
    ASSERT_TRUE(WaitUntil([&] { return JournalHas(mark, "CoordinationSM OnMestrelSessionClosed "); }));
    EXPECT_TRUE(WaitLog("in FindDevice, Find device error"));
    // Losing the replaced socket must not clear the entry that now belongs to the second one.
    EXPECT_TRUE(adapter_->CheckDeviceSessionState(peerId));

    peer->Command("shutdown " + second);
    // This is the recorded socket, so its loss is reported with the peer's id and the session
    // state is cleared.
    ASSERT_TRUE(WaitUntil([&] { return JournalHas(mark, "CoordinationSM OnMestrelSessionClosed " + peerId); }));
    EXPECT_FALSE(adapter_->CheckDeviceSessionState(peerId));
}

TEST_F(PeerLinkTest, ConcurrentOpensLeaveOneLinkAndNoStraySocket)
{
    // The overlap of the two threads differs from run to run, so it is tried five times, each with
    // a new peer that has no link yet.
    for (int round = 0; round < 5; ++round) {
        std::string peerId;
        auto peer = StartPeer(peerId);
        std::atomic<int> go{0};
        auto open = [&] {
            go.fetch_add(1);
            // Each thread counts itself and spins until both have arrived, which makes the two
            // opens start as close together as possible.
            while (go.load() < 2) {
            }
            EXPECT_EQ(adapter_->OpenInputMestrel(peerId), 0);
        };
        std::thread a(open);
        std::thread b(open);
        a.join();
        b.join();
        // Every socket the peer accepted is either the recorded link or was
        // shut down again.
        int binds = 0;
        // Counting stops after 300 ms without a further bind. The shutdowns are counted afterwards
        // in the same way.
        while (!peer->WaitFor("onbind ", std::chrono::milliseconds(300)).empty()) {
            ++binds;
        }
        int shutdowns = 0;
        while (!peer->WaitFor("onshutdown ", std::chrono::milliseconds(300)).empty()) {
            ++shutdowns;
        }
        // One bind and no shutdown, or two binds and one shutdown, both leave the single link that
        // is wanted.
        EXPECT_EQ(binds - shutdowns, 1) << "round " << round;
        EXPECT_TRUE(adapter_->CheckDeviceSessionState(peerId));
    }
}

TEST_F(PeerLinkTest, ReceivedBlocksReachTheReaderOrTheRawCallback)
{
    std::string peerId;
    auto peer = StartPeer(peerId);
    std::string socket = PeerBinds(*peer, peerId);
    std::mutex rawMutex;
    std::vector<std::string> raw;
    adapter_->RegisterRecvFunc([&](const void* data, uint32_t length) {
        std::lock_guard<std::mutex> lock(rawMutex);
        // Built from pointer and length, so a block that contains NUL bytes is kept whole.
        raw.emplace_back(static_cast<const char*>(data), length);
    });
    const std::string other = "SOMEONEELSE";
    // A case fills in either journal or log. With journal the state machine must be called with
    // exactly that text; with log the block must be refused and the state machine must not be
    // called.
    struct Case {
        std::string message;
        std::string journal;  // the state machine's call, or empty
        std::string log;      // a line that shows the block was handled
    };
    // Commands 0 and 8 are undefined; a command given as a string, left out or spelled in capitals
    // is an incorrect type, so keys are case sensitive. Commands 1 and 6 are dropped when the
    // device id in the text is not that of the link's peer, and the log shows its first six
    // characters, SOMEON. Unknown members such as "extra" are ignored. Coordinates beyond 32 bits
    // are clamped: 1e300 becomes 2147483647 and -1e300 becomes -2147483648. An empty start id
    // leaves two spaces in the journal line.
    const std::vector<Case> cases = {
        {R"({"fi_mestrel_key_cmd_type":"1"})", "", "in HandleCoordinationSessionData, The data type of CJSON is incorrect"},
        {R"({"fi_mestrel_key_cmd_type":0})", "", "in HandleCoordinationSessionData, The cmdType is undefined"},
        {R"({"fi_mestrel_key_cmd_type":8})", "", "in HandleCoordinationSessionData, The cmdType is undefined"},
        {R"({"FI_MESTREL_KEY_CMD_TYPE":1})", "", "in HandleCoordinationSessionData, The data type of CJSON is incorrect"},
        {R"({})", "", "in HandleCoordinationSessionData, The data type of CJSON is incorrect"},
        {R"({"fi_mestrel_key_cmd_type":2,"fi_mestrel_key_result":true,"fi_mestrel_key_start_dhid":"d",)"
         R"("fi_mestrel_key_pointer_x":"30","fi_mestrel_key_pointer_y":70})",
         "", "in ResponseStartRemoteCoordinationResult, The data type of CJSON is incorrect"},
        {R"({"fi_mestrel_key_cmd_type":1,"fi_mestrel_key_local_device_id":")" + other +
             R"(","fi_mestrel_pointer_button_is_press":true})",
         "", "in ResponseStartRemoteCoordination, The sender SOMEON is not the peer"},
        {R"({"fi_mestrel_key_cmd_type":6,"fi_mestrel_key_local_device_id":")" + other +
             R"(","fi_mestrel_key_result":true})",
         "", "in ResponseNotifyUnchainedResult, The sender SOMEON is not the peer"},
        {R"({"fi_mestrel_key_cmd_type":6,"fi_mestrel_key_local_device_id":")" + peerId + R"("})", "",
         "in ResponseNotifyUnchainedResult, The data type of CJSON is incorrect"},
        {R"({"fi_mestrel_key_cmd_type":1,"fi_mestrel_key_local_device_id":")" + peerId +
             R"(","fi_mestrel_key_session_id":9,"fi_mestrel_pointer_button_is_press":true})",
         "StartRemoteCoordination " + peerId + " true", ""},
        {R"({"fi_mestrel_key_cmd_type":2,"fi_mestrel_key_result":true,"fi_mestrel_key_start_dhid":"dh1",)"
         R"("fi_mestrel_key_pointer_x":30,"fi_mestrel_key_pointer_y":70,"extra":[1]})",
         "StartRemoteCoordinationResult true dh1 30 70", ""},
        {R"({"fi_mestrel_key_cmd_type":2,"fi_mestrel_key_result":false,"fi_mestrel_key_start_dhid":"",)"
         R"("fi_mestrel_key_pointer_x":1e300,"fi_mestrel_key_pointer_y":-1e300})",
         "StartRemoteCoordinationResult false  2147483647 -2147483648", ""},
        {R"({"fi_mestrel_key_cmd_type":3,"fi_mestrel_key_result":true})", "StopRemoteCoordination true", ""},
        {R"({"fi_mestrel_key_cmd_type":4,"fi_mestrel_key_result":false})", "StopRemoteCoordinationResult false", ""},
        {R"({"fi_mestrel_key_cmd_type":5,"fi_mestrel_key_other_device_id":"C"})", "StartCoordinationOtherResult C", ""},
        {R"({"fi_mestrel_key_cmd_type":6,"fi_mestrel_key_local_device_id":")" + peerId +
             R"(","fi_mestrel_key_result":true})",
         "NotifyUnchainedResult " + peerId + " true", ""},
    };
    for (const auto& c : cases) {
        ForgetLogs();
        size_t mark = JournalSize();
        // Hex carries quotes, spaces and NUL bytes through the peer's text command unchanged.
        ASSERT_EQ(peer->Ask("send " + socket + " " + PeerProcess::Hex(c.message), "send "), "send 0");
        if (!c.journal.empty()) {
            EXPECT_TRUE(WaitUntil([&] { return JournalHas(mark, "CoordinationSM " + c.journal); }, std::chrono::seconds(5)))
                << c.message;
        } else {
            EXPECT_TRUE(WaitLog(c.log)) << c.message;
            // This is checked after the log line has appeared, when the block has been handled;
            // before that, an empty journal would prove nothing.
            EXPECT_TRUE(JournalSince(mark, "CoordinationSM").empty()) << c.message;
        }
    }
    // Blocks that are not JSON objects are raw data, byte for byte.
    const std::vector<std::string> rawBlocks = {"[1,2,3]", "not json", std::string("\x00\x01{", 3), "\"text\""};
    for (const auto& block : rawBlocks) {
        ASSERT_EQ(peer->Ask("send " + socket + " " + PeerProcess::Hex(block), "send "), "send 0");
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(rawMutex);
        return raw.size() == rawBlocks.size();
    }));
    std::lock_guard<std::mutex> lock(rawMutex);
    // All blocks went over one link, so their order must be kept as well as their bytes.
    EXPECT_EQ(raw, rawBlocks);
}

TEST_F(PeerLinkTest, WritersSendTheirMembersInOrder)
{
    std::string peerId;
    auto peer = StartPeer(peerId);
    size_t mark = JournalSize();
    ASSERT_EQ(adapter_->OpenInputMestrel(peerId), 0);
    // The two ends number their sockets separately: this id is for SendMsg here, and the one taken
    // from the peer's line is for matching what the peer reports.
    int32_t ours = LastBoundSocket(mark);
    std::string bound = peer->WaitFor("onbind ");
    ASSERT_FALSE(bound.empty());
    // The id starts after the 7 characters of "onbind " and runs to the next space, so "onbind 5
    // name" gives "5".
    std::string socket = bound.substr(7, bound.find(' ', 7) - 7);
    // Without a last pointer event no button counts as held, so the first command returns without
    // waiting for the peer's filter answer.
    SetLastPointerEvent(nullptr);
    struct Case {
        std::function<int32_t()> write;
        std::vector<std::string> keys;
    };
    auto& a = adapter_;
    // The place in this list is the command number that is checked below, from 1 for
    // StartRemoteCoordination to 7 for NotifyFilterAdded, so new entries cannot be put in between.
    // The keys stand in the order in which they are written; the last command carries its type
    // alone.
    const std::vector<Case> cases = {
        {[&] { return a->StartRemoteCoordination(LOCAL_ID, peerId, true); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_local_device_id", "fi_mestrel_key_session_id",
          "fi_mestrel_pointer_button_is_press"}},
        {[&] { return a->StartRemoteCoordinationResult(peerId, true, "dh", 10, 90); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_result", "fi_mestrel_key_start_dhid", "fi_mestrel_key_pointer_x",
          "fi_mestrel_key_pointer_y", "fi_mestrel_key_session_id"}},
        {[&] { return a->StopRemoteCoordination(peerId, true); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_result", "fi_mestrel_key_session_id"}},
        {[&] { return a->StopRemoteCoordinationResult(peerId, false); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_result", "fi_mestrel_key_session_id"}},
        {[&] { return a->StartCoordinationOtherResult(peerId, "THIRD"); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_other_device_id", "fi_mestrel_key_session_id"}},
        {[&] { return a->NotifyUnchainedResult(LOCAL_ID, peerId, true); },
         {"fi_mestrel_key_cmd_type", "fi_mestrel_key_local_device_id", "fi_mestrel_key_result",
          "fi_mestrel_key_session_id"}},
        {[&] { return a->NotifyFilterAdded(peerId); }, {"fi_mestrel_key_cmd_type"}},
    };
    int type = 0;
    for (const auto& c : cases) {
        ++type;
        ASSERT_EQ(c.write(), 0) << "command " << type;
        // The line reads "onbytes", socket, length and hex data, so the text after the last space
        // is the block.
        std::string line = peer->WaitFor("onbytes " + socket + " ");
        ASSERT_FALSE(line.empty()) << "command " << type;
        std::string text = PeerProcess::Unhex(line.substr(line.rfind(' ') + 1));
        EXPECT_NE(text.find('\n'), std::string::npos) << "formatted print";
        JsonParser parser(cJSON_Parse(text.c_str()));
        ASSERT_TRUE(cJSON_IsObject(parser.json)) << text;
        std::vector<std::string> keys;
        // cJSON links the members in the order of the text, so walking the list checks the order
        // and also finds additional members. Looking keys up by name would show neither.
        for (cJSON* item = parser.json->child; item != nullptr; item = item->next) {
            keys.emplace_back(item->string);
        }
        EXPECT_EQ(keys, c.keys) << "command " << type;
        EXPECT_EQ(cJSON_GetObjectItem(parser.json, "fi_mestrel_key_cmd_type")->valueint, type);
        if (type == 1) {
            EXPECT_TRUE(cJSON_IsFalse(cJSON_GetObjectItem(parser.json, "fi_mestrel_pointer_button_is_press")))
                << "no last pointer event: no button held";
        }
    }

    // Without a link nothing is sent.
    ForgetLogs();
    // The id has no recorded link, so the writer gives -1 without needing a peer.
    EXPECT_EQ(a->StopRemoteCoordination("NOBODY", true), -1);
    EXPECT_TRUE(WaitLog("in StopRemoteCoordination, Failed to discover the remote device"));
    EXPECT_EQ(a->StartCoordinationOtherResult("NOBODY", peerId), -1);
    EXPECT_TRUE(WaitLog("in StartCoordinationOtherResult, Failed to discover the original device"));

    // SendMsg's limit is 46,080 bytes.
    EXPECT_EQ(a->SendMsg(ours, std::string(46080, 'a')), 0);
    EXPECT_FALSE(peer->WaitFor("onbytes " + socket + " 46080 ").empty());
    // The limit itself is still allowed: 46080 bytes go out and one more gives -1.
    EXPECT_EQ(a->SendMsg(ours, std::string(46081, 'a')), -1);
    // Text stops at its first NUL.
    EXPECT_EQ(a->SendMsg(ours, std::string("ab\0cd", 5)), 0);
    EXPECT_FALSE(peer->WaitFor("onbytes " + socket + " 2 6162").empty());
}

TEST_F(PeerLinkTest, ButtonHeldWaitsForTheAwaitedPeersFilterAnswer)
{
    std::string peerId;
    auto peer = StartPeer(peerId);
    std::string socket = PeerBinds(*peer, peerId);
    std::string otherId;
    auto other = StartPeer(otherId);
    std::string otherSocket = PeerBinds(*other, otherId);
    auto held = ZOD::PointerEvent::Create();
    held->SetButtonPressed(ZOD::PointerEvent::MOUSE_BUTTON_LEFT);
    SetLastPointerEvent(held);
    // 7 is the command that NotifyFilterAdded writes; the additional member must not stop it from
    // being recognised.
    const std::string filterAdded = PeerProcess::Hex(R"({"fi_mestrel_key_cmd_type":7,"extra":1})");

    // The awaited peer answers: the writer returns 0.
    std::atomic<int32_t> result{99};
    // The call blocks until the answer comes, so it needs its own thread while the test plays the
    // peer.
    std::thread writer([&] { result = adapter_->StartRemoteCoordination(LOCAL_ID, peerId, true); });
    // The answer is sent after the command has reached the peer, so it belongs to this wait and
    // cannot come ahead of it.
    ASSERT_FALSE(peer->WaitFor("onbytes " + socket + " ").empty());
    peer->Command("send " + socket + " " + filterAdded);
    writer.join();
    EXPECT_EQ(result.load(), 0);

    // Only another peer answers, and no one else: -1 after about 1 s.
    ForgetLogs();
    // The clock starts before the thread, so the measured second includes starting it and sending
    // the command.
    auto start = std::chrono::steady_clock::now();
    // The thread object can be assigned again because the first run was joined; assigning over a
    // joinable thread would end the process.
    writer = std::thread([&] { result = adapter_->StartRemoteCoordination(LOCAL_ID, peerId, true); });
    ASSERT_FALSE(peer->WaitFor("onbytes " + socket + " ").empty());
    // This link is up and the message is valid, but it comes from a peer that is not awaited, so
    // it must not end the wait.
    other->Command("send " + otherSocket + " " + filterAdded);
    writer.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.load(), -1);
    // Returning early would mean that the wrong peer's answer was taken; the result may lie
    // between 0.9 and 1.1 s.
    EXPECT_NEAR(seconds, 1.0, 0.1);
    EXPECT_TRUE(WaitLog("in StartRemoteCoordination, Add filter timeout"));

    // Buttons held apart from button 0 do not wait.
    auto right = ZOD::PointerEvent::Create();
    right->SetButtonPressed(ZOD::PointerEvent::MOUSE_BUTTON_RIGHT);
    SetLastPointerEvent(right);
    // Called on the test thread with nobody answering: a wait would end in -1, so 0 shows that
    // there was none.
    EXPECT_EQ(adapter_->StartRemoteCoordination(LOCAL_ID, peerId, true), 0);
    std::string line = peer->WaitFor("onbytes " + socket + " ");
    // The pressed flag is the one bool in this command, so finding "false" anywhere in the text is
    // enough.
    EXPECT_NE(PeerProcess::Unhex(line.substr(line.rfind(' ') + 1)).find("false"), std::string::npos);
    // The last pointer event is kept outside the fixture, so it is cleared for the tests that
    // follow.
    SetLastPointerEvent(nullptr);
}

// Two network namespaces joined by veth; the test thread works in the
// first, the peer runs in the second.
class VethPair {
public:
    // Does not throw. A step that fails leaves ok() false and the cause in reason(), and the test
    // then skips itself.
    VethPair()
    {
        if (geteuid() != 0) {
            reason_ = "needs root for network namespaces";
            return;
        }
        // At most five digits, so "va12345" stays well under the 15 characters that Linux allows
        // for an interface name.
        tag_ = std::to_string(getpid() % 100000);
        a_ = "mivoA" + tag_;
        b_ = "mivoB" + tag_;
        const std::vector<std::string> steps = {
            "ip netns add " + a_,
            "ip netns add " + b_,
            "ip link add va" + tag_ + " netns " + a_ + " type veth peer name vb" + tag_ + " netns " + b_,
            "ip -n " + a_ + " addr add 10.231.7.1/24 dev va" + tag_,
            "ip -n " + b_ + " addr add 10.231.7.2/24 dev vb" + tag_,
            "ip -n " + a_ + " link set va" + tag_ + " up",
            "ip -n " + b_ + " link set vb" + tag_ + " up",
            "ip -n " + a_ + " link set lo up",
            "ip -n " + b_ + " link set lo up",
        };
        for (const auto& step : steps) {
            // The first failing step ends the setup; what was created before it is removed by the
            // destructor.
            if (std::system((step + " 2>/dev/null").c_str()) != 0) {
                reason_ = "cannot set up namespaces: " + step;
                return;
            }
        }
        ok_ = true;
    }
    ~VethPair()
    {
        // This also runs after a setup that failed or never began, so the namespace may not exist
        // and the errors are thrown away.
        std::system(("ip netns del " + a_ + " 2>/dev/null").c_str());
        std::system(("ip netns del " + b_ + " 2>/dev/null").c_str());
    }
    bool ok() const { return ok_; }
    const std::string& reason() const { return reason_; }
    const std::string& first() const { return a_; }
    const std::string& second() const { return b_; }
    // Taking down the far end sends neither FIN nor RST, so the near side has to find out by its
    // own timers.
    void PeerLinkDown() { std::system(("ip -n " + b_ + " link set vb" + tag_ + " down").c_str()); }

private:
    bool ok_ = false;
    std::string reason_;
    std::string tag_;
    std::string a_;
    std::string b_;
};

// Runs the calling thread in a network namespace until destroyed.
class InNamespace {
public:
    explicit InNamespace(const std::string& name)
    {
        // A network namespace belongs to a thread, so the path is thread-self and not self.
        // Threads that are already running stay where they are.
        home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        int target = open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        // The way back must be open before the move; if it could not be opened, setns is not tried
        // and the thread stays at home.
        ok_ = home_ >= 0 && target >= 0 && setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) {
            // The thread holds the namespace once it has joined, so the descriptor is no longer
            // needed.
            close(target);
        }
    }
    ~InNamespace()
    {
        if (home_ >= 0) {
            // If the move never happened, this joins the namespace that the thread is already in.
            setns(home_, CLONE_NEWNET);
            close(home_);
        }
    }
    bool ok() const { return ok_; }

private:
    int home_ = -1;
    bool ok_ = false;
};

TEST_F(PeerLinkTest, LostLinkAcrossVethIsAShutdownWithinThirtySeconds)
{
    VethPair veth;
    if (!veth.ok()) {
        GTEST_SKIP() << "veth link test skipped: " << veth.reason();
    }
    std::string peerId;
    auto peer = StartPeer(peerId, "10.231.7.2", veth.second());
    // Declared after the peer and the veth pair, so it is destroyed first: the thread goes home
    // before the peer ends and the namespaces are deleted.
    InNamespace inFirst(veth.first());
    ASSERT_TRUE(inFirst.ok());
    // Must be called from this thread, since the peer's address can be reached from the first
    // namespace and not from the one the test began in.
    ASSERT_EQ(adapter_->OpenInputMestrel(peerId), 0);
    ASSERT_TRUE(adapter_->StopRemoteCoordination(peerId, false) == 0);
    // One delivered block shows that the link carries data before it is cut. After that the link
    // is idle, so the keep-alive has to notice the loss: 10 s plus five probes of 1 s make about
    // 15 s, well inside the limit of 30.
    ASSERT_FALSE(peer->WaitFor("onbytes ").empty());

    size_t mark = JournalSize();
    auto start = std::chrono::steady_clock::now();
    veth.PeerLinkDown();
    // The journal is polled every 50 ms, so the printed time is at most slightly late. The line
    // carries the peer's id because this socket is the recorded one.
    ASSERT_TRUE(WaitUntil([&] { return JournalHas(mark, "CoordinationSM OnMestrelSessionClosed " + peerId); },
                          std::chrono::seconds(30), std::chrono::milliseconds(50)));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_FALSE(adapter_->CheckDeviceSessionState(peerId));
    std::printf("link loss reported after %.1f s\n", seconds);
}

}  // namespace
}  // namespace DeviceStatus
}  // namespace Kovra
}  // namespace MIVO

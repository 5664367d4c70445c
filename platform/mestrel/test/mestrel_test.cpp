// The mestrel stand-in between this process and a mestrel_peer process:
// binding, blocks, shutdowns and malformed traffic on real TCP links.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mestrel_testing/peer_process.h"
#include "mivo_testing/wait_until.h"
#include "node_info.h"
#include "socket.h"

using MIVO::testing::PeerProcess;
using MIVO::testing::WaitUntil;

namespace {

// Kept past exit: the callback thread may still report a link going down.
std::mutex& g_mutex = *new std::mutex();
std::vector<std::string>& g_events = *new std::vector<std::string>();

void Note(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back(event);
}

bool Seen(const std::string& event)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const auto& e : g_events) {
        if (e == event) {
            return true;
        }
    }
    return false;
}

void OnBind(int32_t socket, PeerSocketInfo info) { Note("bind " + std::to_string(socket) + " " + info.networkId); }
void OnShutdown(int32_t socket, ShutdownReason) { Note("shutdown " + std::to_string(socket)); }
void OnBytes(int32_t socket, const void* data, uint32_t len)
{
    Note("bytes " + std::to_string(socket) + " " + std::string(static_cast<const char*>(data), len));
}

const ISocketListener LISTENER = {OnBind, OnShutdown, OnBytes, nullptr, nullptr, nullptr, nullptr};
const QosTV QOS[] = {{QOS_TYPE_MIN_BW, 83886080}, {QOS_TYPE_MAX_LATENCY, 1600}, {QOS_TYPE_MIN_LATENCY, 1600}};
char PKG[] = "mivo.kovra.crossglide";

class MestrelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/mestrel_test.XXXXXX";
        dir_ = mkdtemp(pattern);
        setenv("MIVO_MESTREL_DIR", dir_.c_str(), 1);
        setenv("MIVO_MESTREL_NETWORK_ID", "LOCALNODE", 1);
        std::lock_guard<std::mutex> lock(g_mutex);
        g_events.clear();
    }
    void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }

    int32_t ListenAs(std::string name)
    {
        SocketInfo info = {&name[0], nullptr, nullptr, PKG, DATA_TYPE_BYTES};
        int32_t socket = Socket(info);
        EXPECT_EQ(Listen(socket, QOS, 3, &LISTENER), 0);
        return socket;
    }

    int32_t BindTo(std::string peerName, std::string peerNetworkId, int32_t* rc)
    {
        std::string name = "here";
        SocketInfo info = {&name[0], &peerName[0], &peerNetworkId[0], PKG, DATA_TYPE_BYTES};
        int32_t socket = Socket(info);
        *rc = Bind(socket, QOS, 3, &LISTENER);
        return socket;
    }

    // The loopback address a listening socket announced in its discovery file.
    sockaddr_in AnnouncedAddress(const std::string& name)
    {
        std::ifstream in(dir_ + "/" + name);
        std::string where;
        std::getline(in, where);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(std::stoi(where.substr(where.rfind(':') + 1))));
        inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        return addr;
    }

    std::string dir_;
};

TEST_F(MestrelTest, PeerBindsAndBlocksKeepTheirBoundaries)
{
    int32_t server = ListenAs("session.local");
    PeerProcess peer(MESTREL_PEER_PATH, "PEERNODE");
    ASSERT_EQ(peer.WaitFor("ready"), "ready");
    std::string bound = peer.Ask("bind peer.name session.local LOCALNODE", "bind ");
    ASSERT_EQ(bound.rfind("bind 0 ", 0), 0u) << bound;
    std::string peerSocket = bound.substr(7);

    int32_t accepted = -1;
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const auto& e : g_events) {
            if (e.rfind("bind ", 0) == 0 && e.size() > 5) {
                accepted = std::stoi(e.substr(5));
                return e.find(" PEERNODE") != std::string::npos;
            }
        }
        return false;
    }));
    ASSERT_NE(accepted, server);
    int handle = -1;
    ASSERT_EQ(GetSessionHandle(accepted, &handle), 0);
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    ASSERT_EQ(getpeername(handle, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    // Two blocks sent back to back arrive as two callbacks.
    peer.Ask("send " + peerSocket + " " + PeerProcess::Hex("one"), "send 0");
    peer.Ask("send " + peerSocket + " " + PeerProcess::Hex("two"), "send 0");
    ASSERT_TRUE(WaitUntil([&] { return Seen("bytes " + std::to_string(accepted) + " two"); }));
    EXPECT_TRUE(Seen("bytes " + std::to_string(accepted) + " one"));

    std::string big(300000, 'x');
    big[12345] = '\0';
    ASSERT_EQ(SendBytes(accepted, big.data(), static_cast<uint32_t>(big.size())), 0);
    std::string got = peer.WaitFor("onbytes " + peerSocket + " 300000 ");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(PeerProcess::Unhex(got.substr(got.rfind(' ') + 1)), big);

    // A local shutdown tells the peer, not this side's listener.
    Shutdown(accepted);
    EXPECT_FALSE(peer.WaitFor("onshutdown " + peerSocket).empty());
    EXPECT_EQ(SendBytes(accepted, "x", 1), -1);
    EXPECT_FALSE(Seen("shutdown " + std::to_string(accepted)));
    Shutdown(server);
    struct stat st;
    EXPECT_NE(stat((dir_ + "/session.local").c_str(), &st), 0);
}

TEST_F(MestrelTest, BindFailsForUnknownNamesWrongNodesAndBadNames)
{
    PeerProcess peer(MESTREL_PEER_PATH, "PEERNODE");
    ASSERT_EQ(peer.Ask("listen session.peer", "listen "), "listen 0 1");
    int32_t rc = 0;
    int32_t socket = BindTo("session.nobody", "PEERNODE", &rc);
    EXPECT_EQ(rc, -1);
    Shutdown(socket);
    socket = BindTo("session.peer", "OTHERNODE", &rc);
    EXPECT_EQ(rc, -1);
    Shutdown(socket);
    socket = BindTo("../etc/passwd", "PEERNODE", &rc);
    EXPECT_EQ(rc, -1);
    Shutdown(socket);

    socket = BindTo("session.peer", "PEERNODE", &rc);
    ASSERT_EQ(rc, 0);
    // The refused node got as far as the handshake; the last bind is ours.
    std::string onbind;
    for (std::string line; !(line = peer.WaitFor("onbind ", std::chrono::milliseconds(500))).empty();) {
        onbind = line;
    }
    ASSERT_FALSE(onbind.empty());
    // The peer going away is a shutdown of the bound socket.
    peer.Command("shutdown " + onbind.substr(7, onbind.find(' ', 7) - 7));
    ASSERT_TRUE(WaitUntil([&] { return Seen("shutdown " + std::to_string(socket)); }));
}

TEST_F(MestrelTest, MalformedTrafficEndsOnlyThatLink)
{
    int32_t server = ListenAs("session.raw");
    sockaddr_in addr = AnnouncedAddress("session.raw");

    // A handshake for another session, and a frame header over the limit.
    std::string hello = "MESTREL1\nsession.other\na\nb\nc\n2";
    const std::vector<std::string> bad = {
        std::string("\0\0\0", 3) + static_cast<char>(hello.size()) + hello,
        std::string("\xff\xff\xff\xff", 4),
    };
    for (const auto& bytes : bad) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        char buffer[64];
        timeval tv = {5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof(buffer), 0)) > 0) {
        }
        EXPECT_EQ(n, 0) << "the listener closes the link";
        close(fd);
    }
    // The listener still serves a proper peer.
    PeerProcess peer(MESTREL_PEER_PATH, "PEERNODE");
    EXPECT_EQ(peer.Ask("bind p session.raw LOCALNODE", "bind ").rfind("bind 0 ", 0), 0u);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        return !g_events.empty();
    }));
    EXPECT_EQ(g_events.size(), 1u);
    Shutdown(server);
}

std::string FrameOf(const std::string& payload)
{
    uint32_t be = htonl(static_cast<uint32_t>(payload.size()));
    return std::string(reinterpret_cast<const char*>(&be), 4) + payload;
}

// However TCP cuts or joins the frames, each block arrives whole, once and
// in order: several in one segment, a header or a payload in two pieces,
// a block larger than one read.
TEST_F(MestrelTest, FramesArriveWholeHoweverTheStreamIsCut)
{
    const std::string big(200000, 'b');
    const std::string a = FrameOf("first");
    const std::string b = FrameOf("second");
    const std::string c = FrameOf(big);
    struct Case {
        const char* name;
        std::vector<std::string> writes;  // sent apart, with a pause between
        std::vector<std::string> blocks;
    };
    const std::vector<Case> cases = {
        {"three frames in one write", {a + b + FrameOf("third")}, {"first", "second", "third"}},
        {"a header in two pieces", {a.substr(0, 2), a.substr(2)}, {"first"}},
        {"a payload in two pieces, the next frame after it", {a.substr(0, 7), a.substr(7) + b}, {"first", "second"}},
        {"a block larger than one read between two small ones", {a + c + b}, {"first", big, "second"}},
        {"a large block in three pieces", {c.substr(0, 3), c.substr(3, 70000), c.substr(70003)}, {big}},
    };
    int32_t server = ListenAs("session.frames");
    sockaddr_in addr = AnnouncedAddress("session.frames");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_events.clear();
        }
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::string hello = FrameOf("MESTREL1\nsession.frames\nclient\nCLIENTNODE\npkg\n2");
        ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
        std::string welcome = FrameOf("MESTREL1-OK\nLOCALNODE");
        std::string answer(welcome.size(), '\0');
        ASSERT_EQ(recv(fd, &answer[0], answer.size(), MSG_WAITALL), static_cast<ssize_t>(welcome.size()));
        EXPECT_EQ(answer, welcome);
        int32_t accepted = -1;
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const auto& e : g_events) {
                if (e.rfind("bind ", 0) == 0) {
                    accepted = std::stoi(e.substr(5));
                    return true;
                }
            }
            return false;
        }));
        for (size_t i = 0; i < test.writes.size(); ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            const std::string& bytes = test.writes[i];
            for (size_t sent = 0; sent < bytes.size();) {
                ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                ASSERT_GT(n, 0);
                sent += static_cast<size_t>(n);
            }
        }
        const std::string prefix = "bytes " + std::to_string(accepted) + " ";
        auto blocks = [&] {
            std::vector<std::string> got;
            std::lock_guard<std::mutex> lock(g_mutex);
            for (const auto& e : g_events) {
                if (e.rfind(prefix, 0) == 0) {
                    got.push_back(e.substr(prefix.size()));
                }
            }
            return got;
        };
        EXPECT_TRUE(WaitUntil([&] { return blocks().size() >= test.blocks.size(); }));
        // Nothing more trails the last block.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(blocks() == test.blocks) << blocks().size() << " blocks";
        close(fd);
        EXPECT_TRUE(WaitUntil([&] { return Seen("shutdown " + std::to_string(accepted)); }));
    }
    Shutdown(server);
}

TEST(MestrelNodeTest, NetworkIdComesFromConfiguration)
{
    NodeBasicInfo info{};
    setenv("MIVO_MESTREL_NETWORK_ID", std::string(64, 'n').c_str(), 1);
    ASSERT_EQ(GetLocalNodeDeviceInfo("pkg", &info), 0);
    EXPECT_EQ(std::string(info.networkId), std::string(64, 'n'));
    setenv("MIVO_MESTREL_NETWORK_ID", std::string(65, 'n').c_str(), 1);
    EXPECT_EQ(GetLocalNodeDeviceInfo("pkg", &info), -1);
    unsetenv("MIVO_MESTREL_NETWORK_ID");
    EXPECT_EQ(GetLocalNodeDeviceInfo("pkg", &info), -1);
    EXPECT_EQ(GetLocalNodeDeviceInfo("pkg", nullptr), -1);
}

}  // namespace

/*
 * Exercises the Unix socket server and client. A server listens on a socket in a fresh temporary
 * directory, and SendIpcCommand sends it a four-byte command and reports whether an OK reply came
 * back in time. The Server helper supplies a handler that counts STOP commands, while the last
 * test installs the tracer's own HandleIpcMessage on the shared server object. One test forks to
 * connect under another user id.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "ipc_unix_socket.h"
#include "mivo_testing/temp_dir.h"
#include "vuebpf_server.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {
std::string SocketPath(const MIVO::testing::TempDir& temp)
{
    return temp.File("sock");
}

// Answers CHECK and STOP with RET_OK and ignores the rest, like the tracer.
struct Server {
    IpcUnixSocketServer server;
    // Atomic because the handler runs while the test thread waits inside SendIpcCommand, hence on
    // another thread.
    std::atomic<int> stops {0};
    explicit Server(const std::string& path)
    {
        server.SetHandleCallback([this](const void* data, size_t size) {
            if (size != 4) {
                return;
            }
            uint32_t cmd = 0;
            memcpy(&cmd, data, 4);
            // Counted before the reply goes out, so a client that has its answer can rely on the
            // new count.
            if (cmd == STOP) {
                stops++;
            }
            if (cmd == CHECK || cmd == STOP) {
                uint32_t reply = RET_OK;
                server.SendMessage(&reply, sizeof(reply));
            }
        });
        started = server.Start(path);
    }
    bool started {false};
};
}  // namespace

TEST(IpcTest, CheckAndStopExchanges)
{
    MIVO::testing::TempDir temp("vuebpf_ipc");
    std::string path = SocketPath(temp);
    Server s(path);
    ASSERT_TRUE(s.started);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    IpcUnixSocketClient client;
    ASSERT_TRUE(client.Connect(path));
    EXPECT_TRUE(SendIpcCommand(client, CHECK));
    EXPECT_TRUE(SendIpcCommand(client, STOP));
    EXPECT_EQ(s.stops.load(), 1);
    // Unknown and short requests get no reply: the wait ends by its time-out.
    auto begin = std::chrono::steady_clock::now();
    // The lower bound of 190 below leaves a little slack under the 200 ms time-out.
    EXPECT_FALSE(SendIpcCommand(client, static_cast<VuebpfIpcCommand>(3), 200));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(190));
    uint16_t shortMsg = 2;
    ASSERT_TRUE(client.SendMessage(&shortMsg, sizeof(shortMsg)));
    char buf[64];
    // Goes in as the buffer's capacity and comes back as the length received. A time-out is a
    // success with length 0, not an error.
    size_t size = sizeof(buf);
    ASSERT_TRUE(client.RecvMessage(buf, size, 200));
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(SendIpcCommand(client, CHECK));
    s.server.Stop();
    EXPECT_FALSE(SendIpcCommand(client, CHECK, 200));
    EXPECT_NE(stat(path.c_str(), &st), 0) << "Stop removes the socket file";
}

TEST(IpcTest, ConnectFailuresAndStaleSocketFile)
{
    MIVO::testing::TempDir temp("vuebpf_ipc");
    std::string path = SocketPath(temp);
    IpcUnixSocketClient client;
    EXPECT_FALSE(client.Connect(path));
    EXPECT_FALSE(client.SendMessage("abcd", 4));
    EXPECT_FALSE(client.Connect(std::string(200, 'p')));
    // An ordinary file at the path must not keep the server from starting: it takes the path over.
    FILE* f = fopen(path.c_str(), "w");
    fclose(f);
    Server s(path);
    EXPECT_TRUE(s.started);
    EXPECT_TRUE(client.Connect(path));
    EXPECT_TRUE(SendIpcCommand(client, CHECK));
}

TEST(IpcTest, PeerOfAnotherUserIsDropped)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to connect as another user";
    }
    MIVO::testing::TempDir temp("vuebpf_ipc");
    std::string path = SocketPath(temp);
    Server s(path);
    ASSERT_TRUE(s.started);
    chmod(path.c_str(), 0666);  // let the other user reach the peer check
    chmod(path.substr(0, path.rfind('/')).c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        // The group goes first, because setgid would be refused once setuid has given up root.
        // Exit codes tell the outcomes apart: 0 for no OK reply, 1 for an answered STOP, 3 for a
        // failed switch, 4 for no connection.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(3);
        }
        IpcUnixSocketClient client;
        if (!client.Connect(path)) {
            _exit(4);
        }
        _exit(SendIpcCommand(client, STOP, 500) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.stops.load(), 0);
    IpcUnixSocketClient client;
    ASSERT_TRUE(client.Connect(path));
    EXPECT_TRUE(SendIpcCommand(client, CHECK));
}

TEST(IpcTest, TracerHandlerAnswersCheckAndRecordsStop)
{
    MIVO::testing::TempDir temp("vuebpf_ipc");
    std::string path = SocketPath(temp);
    auto& server = VuebpfIpcServer();
    server.SetHandleCallback(HandleIpcMessage);
    ASSERT_TRUE(server.Start(path));
    IpcUnixSocketClient client;
    ASSERT_TRUE(client.Connect(path));
    EXPECT_TRUE(SendIpcCommand(client, CHECK));
    // CHECK leaves the stop state alone, and STOP only records it; shutting the server down is
    // left to a separate Stop call.
    EXPECT_FALSE(VuebpfStopRequested());
    EXPECT_FALSE(SendIpcCommand(client, static_cast<VuebpfIpcCommand>(3), 200));
    EXPECT_TRUE(SendIpcCommand(client, STOP));
    EXPECT_TRUE(VuebpfStopRequested());
    EXPECT_TRUE(SendIpcCommand(client, CHECK)) << "answers until the server is stopped";
    server.Stop();
    EXPECT_FALSE(SendIpcCommand(client, CHECK, 200));
}

/*
 * Tests shared-memory regions through the free functions, through the Ashmem object, and across
 * two processes. The first groups check creation, bounds, protection and the logged refusals,
 * which Logged looks up in a LogCapture. For the last, Peer spawns a helper and hands it the
 * region's descriptor; Ask sends a command and waits for the answer, which keeps the steps of both
 * processes in order. The bytes and the protection belong to the shared region, while each process
 * has its own mapping.
 */
#include "ashmem.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "test_helpers.h"
#include "vulog/testing/log_capture.h"

extern char** environ;

namespace MIVO {
namespace {

using MIVO::testing::LogCapture;

// The text may match any part of a message, but tag, domain and level must be exact, so the right
// words logged under another domain do not count.
bool Logged(LogCapture& capture, const std::string& text)
{
    for (const auto& r : capture.Take()) {
        if (r.message.find(text) != std::string::npos && r.tag == "utils_base" && r.domain == 0xD003D00u &&
            r.level == 6) {
            return true;
        }
    }
    return false;
}

int OpenFdCount()
{
    return MIVO::testing::CountFds("");
}

TEST(AshmemTest, CreateRefusesBadParameters)
{
    LogCapture capture;
    EXPECT_EQ(Ashmem::CreateAshmem(nullptr, 4096), nullptr);
    EXPECT_TRUE(Logged(capture, "CreateAshmem: Parameter is invalid, size= 4096"));
    for (int32_t size : {0, -1}) {
        EXPECT_EQ(Ashmem::CreateAshmem("bad", size), nullptr);
        EXPECT_TRUE(Logged(capture, "Parameter is invalid, size= " + std::to_string(size))) << size;
    }
}

TEST(AshmemTest, FreeFunctionsCreateSizeAndProtect)
{
    // A null name is accepted here, whereas CreateAshmem refuses one.
    int fd = AshmemCreate(nullptr, 8192);  // unnamed
    ASSERT_GE(fd, 0);
    // A spawned program must not inherit the region by accident; the peer process gets it by
    // message instead.
    EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(AshmemGetSize(fd), 8192);
    EXPECT_GE(AshmemSetProt(fd, PROT_READ), 0);
    EXPECT_LT(AshmemSetProt(fd, PROT_READ | PROT_WRITE), 0);  // write cannot come back
    close(fd);
    EXPECT_LT(AshmemGetSize(fd), 0);
}

TEST(AshmemTest, NameOf256CharactersFailsWithoutLeakingTheDescriptor)
{
    LogCapture capture;
    // With the terminating zero, 255 characters fill 256 bytes, the longest name that passes.
    std::string longest(255, 'a');
    int fd = AshmemCreate(longest.c_str(), 4096);
    ASSERT_GE(fd, 0);
    close(fd);

    // Counted after the first descriptor is closed, so any difference later comes from the failing
    // call alone.
    int before = OpenFdCount();
    std::string tooLong(256, 'b');
    EXPECT_EQ(AshmemCreate(tooLong.c_str(), 4096), -1);
    EXPECT_EQ(OpenFdCount(), before);
    EXPECT_TRUE(Logged(capture, "AshmemCreate: Failed to exec strcpy_s, name= " + tooLong));
}

TEST(AshmemTest, UnmappedObjectRefusesReadsAndWrites)
{
    LogCapture capture;
    // Creating a region does not map it, so reads and writes are refused until one of the map
    // calls succeeds.
    sptr<Ashmem> region = Ashmem::CreateAshmem("unmapped", 4096);
    ASSERT_NE(region, nullptr);
    char byte = 1;
    EXPECT_FALSE(region->WriteToAshmem(&byte, 1, 0));
    EXPECT_TRUE(Logged(capture, "WriteToAshmem: invalid input or not map"));
    EXPECT_EQ(region->ReadFromAshmem(1, 0), nullptr);
    EXPECT_TRUE(Logged(capture, "ReadFromAshmem: invalid input or not map"));
    EXPECT_FALSE(region->WriteToAshmem(nullptr, 1, 0));
}

TEST(AshmemTest, BoundsTable)
{
    sptr<Ashmem> region = Ashmem::CreateAshmem("bounds", 4096);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->MapReadAndWriteAshmem());
    // As large as the region, so every write that should succeed has enough source bytes.
    static char data[4096];
    struct Case {
        int32_t size;
        int32_t offset;
        bool readOk;
        bool writeOk;
    } cases[] = {
        {4096, 0, true, true},
        {0, 4096, true, false},  // in bounds, but the copy has no room at all
        {1, 4095, true, true},
        {1, 4096, false, false},
        {4096, 1, false, false},
        {4097, 0, false, false},
        {-1, 0, false, false},
        {0, -1, false, false},
        {1, INT32_MAX, false, false},
        {INT32_MAX, 1, false, false},
        {INT32_MAX, INT32_MAX, false, false},
        {INT32_MIN, 0, false, false},
    };
    // The rows with INT32_MAX catch a check that adds size and offset in 32 bits: 1 + INT32_MAX
    // could wrap to INT32_MIN, which looks smaller than 4096.
    for (const Case& c : cases) {
        EXPECT_EQ(region->WriteToAshmem(data, c.size, c.offset), c.writeOk) << c.size << " @ " << c.offset;
        EXPECT_EQ(region->ReadFromAshmem(c.size, c.offset) != nullptr, c.readOk) << c.size << " @ " << c.offset;
    }
}

TEST(AshmemTest, WritesNeedBothTheMappingAndTheRegionToAllowThem)
{
    sptr<Ashmem> region = Ashmem::CreateAshmem("prot", 4096);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->GetProtection(), PROT_READ | PROT_WRITE);
    // The region still allows writing at this point, so the refusal below comes from the read-only
    // mapping.
    ASSERT_TRUE(region->MapReadOnlyAshmem());
    EXPECT_FALSE(region->WriteToAshmem("x", 1, 0));
    EXPECT_NE(region->ReadFromAshmem(1, 0), nullptr);
    region->UnmapAshmem();

    ASSERT_TRUE(region->MapReadAndWriteAshmem());
    ASSERT_TRUE(region->WriteToAshmem("hello", 5, 10));
    // Now the reverse: the mapping was made for writing, and it is the region's protection that
    // refuses.
    ASSERT_TRUE(region->SetProtection(PROT_READ));
    EXPECT_EQ(region->GetProtection(), PROT_READ);
    EXPECT_FALSE(region->WriteToAshmem("x", 1, 0));
    const void* p = region->ReadFromAshmem(5, 10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memcmp(p, "hello", 5), 0);
    region->UnmapAshmem();
    // A new mapping is held to the narrowed protection too, so only the read-only one can still be
    // made.
    EXPECT_FALSE(region->MapReadAndWriteAshmem());
    EXPECT_TRUE(region->MapReadOnlyAshmem());
}

TEST(AshmemTest, CloseTwiceAndForeignSizes)
{
    int fd = AshmemCreate("foreign", 8192);
    ASSERT_GE(fd, 0);
    // The object is told 4096 for a region of 8192, which tells the two sizes apart: 4097 bytes
    // would fit the region but exceed the given size.
    sptr<Ashmem> region = new Ashmem(fd, 4096);
    EXPECT_EQ(region->GetAshmemSize(), 8192);  // asks the region
    ASSERT_TRUE(region->MapReadAndWriteAshmem());
    char buf[4097] = {};
    EXPECT_FALSE(region->WriteToAshmem(buf, 4097, 0));  // bounds use the given size
    region->UnmapAshmem();
    region->CloseAshmem();
    EXPECT_EQ(region->GetAshmemFd(), -1);
    // The descriptor is already -1, so a second close must not touch a number that may since
    // belong to something else.
    region->CloseAshmem();
    EXPECT_FALSE(region->MapReadAndWriteAshmem());
}

// The peer process: started with one end of a socket pair, gets the
// region over it and runs commands.
class Peer {
public:
    // A failure in here shows through ok() alone, so a test has to check that before its first
    // Ask.
    Peer(int regionFd, int32_t size)
    {
        int sv[2];
        // This socket type keeps message boundaries, so each send arrives as one whole command or
        // reply.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
            return;
        }
        // This end keeps close-on-exec. A child that inherited it would hold the connection open
        // itself and not notice when the tester closes it.
        sock_ = sv[0];
        int childEnd = dup(sv[1]);  // without close-on-exec
        close(sv[1]);
        std::string arg = std::to_string(childEnd);
        char* argv[] = {const_cast<char*>(ASHMEM_PEER_PATH), const_cast<char*>(arg.c_str()), nullptr};
        if (posix_spawn(&pid_, ASHMEM_PEER_PATH, nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        // Only the child may hold this end now; otherwise recv in Ask would wait forever after the
        // child's death.
        close(childEnd);
        std::string text = std::to_string(size);
        char control[CMSG_SPACE(sizeof(int))] = {};
        struct iovec iov = {const_cast<char*>(text.data()), text.size()};
        struct msghdr msg = {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int));
        memcpy(CMSG_DATA(cmsg), &regionFd, sizeof(int));
        // The child need not be running yet, as the message waits in the socket until it is read.
        sent_ = sendmsg(sock_, &msg, 0) >= 0;
    }
    // The peer sends no answer to quit, so none is awaited. Its exit is then collected, which
    // leaves no zombie behind.
    ~Peer()
    {
        if (sock_ >= 0) {
            Ask("quit", false);
            close(sock_);
        }
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    bool ok() const { return sock_ >= 0 && pid_ > 0 && sent_; }

    // An empty result stands for a failed send, a closed socket or a reply that was not wanted, so
    // a comparison with "1" or "0" fails in those cases.
    std::string Ask(const std::string& cmd, bool wantReply = true)
    {
        if (send(sock_, cmd.data(), cmd.size(), 0) < 0 || !wantReply) {
            return std::string();
        }
        // Has to hold the largest reply, here 4096 bytes, because the part of a message that does
        // not fit is lost.
        char buf[8192];
        ssize_t n = recv(sock_, buf, sizeof(buf), 0);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }

private:
    int sock_ = -1;
    pid_t pid_ = -1;
    bool sent_ = false;
};

TEST(AshmemTest, SecondProcessSeesTheBytesAndTheNarrowedProtection)
{
    sptr<Ashmem> region = Ashmem::CreateAshmem("shared", 4096);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->MapReadAndWriteAshmem());
    std::string pattern;
    for (int i = 0; i < 4096; ++i) {
        // The letters repeat every 26 bytes, so bytes displaced by anything but a multiple of 26
        // show up. The last one, at index 4095, is 'a' + 13, or 'n'.
        pattern.push_back(static_cast<char>('a' + i % 26));
    }
    ASSERT_TRUE(region->WriteToAshmem(pattern.data(), 4096, 0));

    Peer peer(region->GetAshmemFd(), 4096);
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(peer.Ask("mapro"), "1");
    EXPECT_EQ(peer.Ask("read 0 4096"), pattern);
    EXPECT_EQ(peer.Ask("write 0 z"), "0");  // its mapping is read-only

    // Narrowed in the second process: refused in both.
    ASSERT_EQ(peer.Ask("prot 1"), "1");
    // The peer's descriptor refers to the same region, so a change made there is seen here without
    // any message.
    EXPECT_EQ(region->GetProtection(), PROT_READ);
    EXPECT_FALSE(region->WriteToAshmem("q", 1, 0));
    EXPECT_NE(region->ReadFromAshmem(4096, 0), nullptr);
    // Unmapped first, so that the refusal of maprw is due to the protection and not to a mapping
    // already in place.
    EXPECT_EQ(peer.Ask("unmap"), "1");
    EXPECT_EQ(peer.Ask("maprw"), "0");
    region->UnmapAshmem();
    EXPECT_FALSE(region->MapReadAndWriteAshmem());
}

TEST(AshmemTest, ProtectionNarrowedHereBindsTheOtherProcess)
{
    sptr<Ashmem> region = Ashmem::CreateAshmem("narrow", 4096);
    ASSERT_NE(region, nullptr);
    ASSERT_TRUE(region->MapReadAndWriteAshmem());
    Peer peer(region->GetAshmemFd(), 4096);
    ASSERT_TRUE(peer.ok());
    ASSERT_EQ(peer.Ask("maprw"), "1");
    ASSERT_EQ(peer.Ask("write 100 from-peer"), "1");
    // Both mappings show the same memory, so the peer's 9 bytes can be read here with no further
    // step once its reply has come.
    const void* p = region->ReadFromAshmem(9, 100);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(p), 9), "from-peer");

    ASSERT_TRUE(region->SetProtection(PROT_READ));
    // The peer mapped the region for writing before the change, so this refusal shows that the
    // protection is looked up at the time of the write.
    EXPECT_EQ(peer.Ask("write 100 again"), "0");
    EXPECT_EQ(peer.Ask("read 100 9"), "from-peer");
    EXPECT_EQ(peer.Ask("unmap"), "1");
    EXPECT_EQ(peer.Ask("maprw"), "0");
    EXPECT_EQ(peer.Ask("mapro"), "1");
}

}  // namespace
}  // namespace MIVO

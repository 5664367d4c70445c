// Frames on the wire: encoding over a real socket pair and the decoder's
// refusals, with every received descriptor accounted for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame.h"
#include "message_parcel.h"

using namespace MIVO;
using namespace MIVO::ipc;

namespace {

// F_GETFD fails on a closed number. The answer only means something while no other open has reused
// that number.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// SOCK_SEQPACKET keeps message boundaries, so one send arrives as one whole message. Both ends
// close with the object.
class SocketPair {
public:
    SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0); }
    ~SocketPair()
    {
        close(fds_[0]);
        close(fds_[1]);
    }
    int a() const { return fds_[0]; }
    int b() const { return fds_[1]; }

private:
    int fds_[2];
};

// Lays out header, data and offsets back to back. The magic and both lengths are filled in here,
// overriding the caller's values, while kind, flags and fdCount pass through as given. Cases that
// need a wrong length or magic therefore damage the bytes afterwards.
std::vector<uint8_t> Message(FrameHeader header, const std::vector<uint8_t>& data, const std::vector<uint64_t>& offsets)
{
    header.magic = FRAME_MAGIC;
    header.dataSize = static_cast<uint32_t>(data.size());
    header.offsetCount = static_cast<uint32_t>(offsets.size());
    std::vector<uint8_t> out(sizeof(header));
    memcpy(out.data(), &header, sizeof(header));
    out.insert(out.end(), data.begin(), data.end());
    const auto* raw = reinterpret_cast<const uint8_t*>(offsets.data());
    out.insert(out.end(), raw, raw + offsets.size() * sizeof(uint64_t));
    return out;
}

// For descriptor kinds the handle is a slot, an index into the descriptors sent along, and not a
// descriptor number.
std::vector<uint8_t> Record(uint32_t kind, int32_t handle, uint64_t cookie)
{
    FlatObject record {kind, handle, cookie, 0};
    std::vector<uint8_t> bytes(sizeof(record));
    memcpy(bytes.data(), &record, sizeof(record));
    return bytes;
}

TEST(FrameTest, RoundTripWithDescriptorAndBigBody)
{
    SocketPair pair;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::vector<uint8_t> data = Record(FlatObject::FD, 0, 0);
    data.resize(300 * 1024, 0x5A);  // beyond one packet: goes in a memfd
    uint64_t offset = 0;
    FrameHeader header {};
    header.kind = KIND_REQUEST;
    header.code = 9;
    header.txId = 77;
    header.target = 5;
    header.offsetCount = 1;
    ASSERT_EQ(SendFrame(pair.a(), header, data.data(), data.size(), &offset, &pipeFds[1], 1), 0);
    // Closing the sender's copy leaves the received descriptor as the only write end, so the write
    // below has to go through it.
    close(pipeFds[1]);

    Frame frame;
    std::string error;
    ASSERT_EQ(ReceiveFrame(pair.b(), frame, false, error), 0) << error;
    EXPECT_EQ(frame.header.code, 9u);
    EXPECT_EQ(frame.header.txId, 77u);
    EXPECT_EQ(frame.header.target, 5u);
    ASSERT_EQ(frame.dataSize, data.size());
    // The comparison starts after the record, because the receiver rewrites the handle inside it.
    EXPECT_EQ(memcmp(frame.data + sizeof(FlatObject), data.data() + sizeof(FlatObject), 1000), 0);
    ASSERT_EQ(frame.fds.size(), 1u);
    FlatObject record;
    memcpy(&record, frame.data, sizeof(record));
    EXPECT_EQ(record.handle, frame.fds[0]);  // the slot now names the received descriptor
    // A byte written to the received descriptor and read from the original pipe shows that both
    // name the same pipe.
    ASSERT_EQ(write(frame.fds[0], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(read(pipeFds[0], &c, 1), 1);
    close(pipeFds[0]);
}

// Each case breaks one rule of the format and lists how many descriptors arrive with it. The
// decoder must refuse it, give a reason, and close whatever it was handed.
TEST(FrameTest, DecoderRefusesInconsistentFramesAndClosesDescriptors)
{
    FrameHeader base {};
    base.kind = KIND_REQUEST;
    std::vector<uint8_t> fdRecord = Record(FlatObject::FD, 0, 0);
    std::vector<uint8_t> objectRecord = Record(FlatObject::OBJECT, 1234, 5);
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        int fds;
    };
    std::vector<Case> cases;
    cases.push_back({"cut header", std::vector<uint8_t>(20, 0), 0});
    {
        auto m = Message(base, {}, {});
        m[0] ^= 1;
        cases.push_back({"bad magic", m, 0});
    }
    {
        FrameHeader h = base;
        h.kind = 9;
        cases.push_back({"unknown kind", Message(h, {}, {}), 0});
    }
    {
        auto m = Message(base, {1, 2, 3, 4}, {});
        // The header still announces 4 data bytes, but only 3 follow.
        m.pop_back();
        cases.push_back({"short body", m, 0});
    }
    {
        auto m = Message(base, {1, 2, 3, 4}, {});
        uint32_t huge = 0x7FFFFFF0;
        memcpy(m.data() + offsetof(FrameHeader, dataSize), &huge, 4);
        cases.push_back({"length beyond the message", m, 0});
    }
    // The data is 24 bytes long, so a record at offset 8 would end at 32.
    cases.push_back({"record outside data", Message(base, fdRecord, {8}), 0});
    // Offset 2 plus 24 is 26, inside the 32 bytes, so the bounds are not what is wrong with this
    // offset.
    cases.push_back({"unaligned record", Message(base, std::vector<uint8_t>(32, 0), {2}), 0});
    {
        std::vector<uint8_t> two = objectRecord;
        two.insert(two.end(), objectRecord.begin(), objectRecord.end());
        // The second record starts at 8, inside the first one's bytes 0 to 23, although both fit
        // in the 48 bytes of data.
        cases.push_back({"overlapping records", Message(base, two, {0, 8}), 0});
        // Each offset is fine by itself; only their descending order is wrong.
        cases.push_back({"unsorted records", Message(base, two, {24, 0}), 0});
    }
    cases.push_back({"unknown record kind", Message(base, Record(0x1234, 0, 0), {0}), 0});
    // A handle of 0 names no owning process.
    cases.push_back({"object without owner", Message(base, Record(FlatObject::OBJECT, 0, 1), {0}), 0});
    {
        FrameHeader h = base;
        h.fdCount = 1;
        cases.push_back({"descriptor missing", Message(h, fdRecord, {0}), 0});
        // Two descriptors arrive where the header announces one, so both have to be closed,
        // including the one the record could have used.
        cases.push_back({"extra descriptor", Message(h, fdRecord, {0}), 2});
        // With a single descriptor the only valid slot is 0.
        cases.push_back({"slot out of range", Message(h, Record(FlatObject::FD, 3, 0), {0}), 1});
        cases.push_back({"record without descriptor count", Message(base, fdRecord, {0}), 1});
    }
    {
        FrameHeader h = base;
        h.fdCount = 2;
        std::vector<uint8_t> same = fdRecord;
        same.insert(same.end(), fdRecord.begin(), fdRecord.end());
        // Both records name slot 0. Accepting that would give one descriptor two owners and leave
        // the second descriptor without any.
        cases.push_back({"slot used twice", Message(h, same, {0, 24}), 2});
    }
    {
        FrameHeader h = base;
        h.flags = FLAG_IN_MEMFD;
        cases.push_back({"memfd body without memfd", Message(h, {}, {}), 0});
        // The descriptor handed over is /dev/null, which carries no seals.
        cases.push_back({"unsealed memfd body", Message(h, {}, {}), 1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> received;
        // The decoder empties received, so the numbers are also kept here to check each one
        // afterwards.
        std::vector<int> watched;
        for (int i = 0; i < c.fds; ++i) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            received.push_back(fd);
            watched.push_back(fd);
        }
        Frame frame;
        std::string error;
        EXPECT_FALSE(DecodeFrame(c.message.data(), c.message.size(), received, frame, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(received.empty());
        for (int fd : watched) {
            EXPECT_FALSE(IsOpen(fd)) << fd;
        }
    }
}

TEST(FrameTest, DecodedFrameOwnsItsDescriptors)
{
    FrameHeader h {};
    h.kind = KIND_REPLY;
    h.fdCount = 1;
    std::vector<uint8_t> m = Message(h, Record(FlatObject::ASHMEM, 0, 64), {0});
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<int> received = {fd};
    {
        Frame frame;
        std::string error;
        ASSERT_TRUE(DecodeFrame(m.data(), m.size(), received, frame, error)) << error;
        EXPECT_TRUE(IsOpen(fd));
    }
    // The frame went out of scope just above, and its destruction is what closes the descriptor.
    EXPECT_FALSE(IsOpen(fd));
}

TEST(FrameTest, HangUpAndTruncatedMessages)
{
    std::string error;
    {
        SocketPair pair;
        shutdown(pair.a(), SHUT_WR);
        Frame frame;
        // The peer has shut down its sending side with nothing queued, which is reported as -EPIPE
        // and not as an empty frame.
        EXPECT_EQ(ReceiveFrame(pair.b(), frame, false, error), -EPIPE);
    }
    SocketPair pair;
    const char junk[] = "not a frame at all, too short?";
    ASSERT_EQ(send(pair.a(), junk, sizeof(junk), 0), static_cast<ssize_t>(sizeof(junk)));
    Frame frame;
    EXPECT_EQ(ReceiveFrame(pair.b(), frame, false, error), -EBADMSG);
    // The refused message has been consumed: with the third argument true and nothing left to
    // read, the call returns -EAGAIN instead of failing on the same bytes again.
    EXPECT_EQ(ReceiveFrame(pair.b(), frame, true, error), -EAGAIN);
}

}  // namespace

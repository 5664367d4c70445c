/*
 * Exercises message pipes from the byte layout of a header up to calls between processes. Handlers
 * run on the thread that bound the pipe end, so a test either runs a loop until a handler quits it
 * or blocks in SyncCall, which needs a peer answering from another thread or process. The forking
 * tests close the unused end on both sides, because a leftover copy would keep the pipe open and
 * hide the peer's departure.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "base/task.h"
#include "mojo/bindings.h"

namespace {

using base::ScopedFD;
using mojo::Message;

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A thread whose pump can watch pipes.
struct IoThread {
    base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
};

// Runs body in a forked child with an executor of its own; returns its pid.
template <class Body>
pid_t Fork(Body body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        IoThread io;
        // Leaves by _exit, so the child runs none of the exit handlers or static destructors it
        // inherited from the test process.
        int code = body();
        ::_exit(code);
    }
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A death by signal becomes 128 plus its number, as in shells, so SIGKILL reads as 137 and
    // cannot be mistaken for the small codes the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(MojoMessageTest, RoundTripAndMalformedHeaders)
{
    Message m;
    m.name = 7;
    m.flags = mojo::kMessageExpectsResponse;
    m.request_id = 0x1122334455667788ull;
    m.payload = Bytes("abc");
    std::vector<uint8_t> wire = m.Serialize();
    // 24 bytes of header, 4 for the handle count at offset 24 and 3 of payload.
    ASSERT_EQ(wire.size(), 31u);
    EXPECT_EQ(wire[8], 7);      // name at offset 8
    EXPECT_EQ(wire[16], 0x88);  // request id low byte first at offset 16
    Message back;
    std::string error;
    ASSERT_TRUE(Message::Parse(wire.data(), wire.size(), {}, &back, &error)) << error;
    EXPECT_EQ(back.request_id, m.request_id);
    EXPECT_EQ(back.payload, m.payload);

    struct Case {
        const char* what;
        size_t offset;  // byte to change, or SIZE_MAX to cut the message
        uint8_t value;
        size_t descriptors;
    } cases[] = {
        {"short", SIZE_MAX, 0, 0},       {"header size", 0, 25, 0}, {"version", 4, 1, 0},
        {"unknown flag", 12, 0x09, 0},   {"both flags", 12, 0x03, 0}, {"response without id", 12, 0x02, 0},
        {"id without flags", 12, 0x00, 0}, {"handle count", 24, 2, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = wire;
        // Changing the flag alone would leave a well-formed response, since the request id is
        // still set; the eight id bytes have to go as well.
        if (c.what == std::string("response without id")) std::memset(bad.data() + 16, 0, 8);
        if (c.offset == SIZE_MAX) {
            // Cuts the message in the middle of the request id, which takes up offsets 16 to 23.
            bad.resize(20);
        } else {
            bad[c.offset] = c.value;
        }
        std::vector<ScopedFD> fds;
        // For the handle count case the header says 2 while one descriptor comes along, so the
        // mismatch is what gets refused.
        for (size_t i = 0; i < c.descriptors; ++i) fds.emplace_back(::dup(0));
        error.clear();
        EXPECT_FALSE(Message::Parse(bad.data(), bad.size(), std::move(fds), &back, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(MojoPipeTest, TwoDescriptorsCrossToAChildThatMapsTheSameBytes)
{
    ScopedFD parent_end, child_end;
    ASSERT_TRUE(mojo::CreateMessagePipe(&parent_end, &child_end));
    pid_t child = Fork([&] {
        // The child inherited this end too. While its copy stayed open, the parent's Reset would
        // not look like a disconnect and the loop below would never quit.
        parent_end.reset();
        base::RunLoop loop;
        mojo::Receiver receiver;
        // Stays 1 when the handler gives up early or is never called, so the exit code carries the
        // failure to the parent.
        int result = 1;
        receiver.Bind(std::move(child_end), [&](Message m, mojo::Responder respond) {
            if (m.handles.size() != 2 || !respond) return;
            void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, m.handles[0].get(), 0);
            if (map == MAP_FAILED) return;
            // Copied out before the unmap, because the reply is sent after the mapping is gone.
            std::vector<uint8_t> seen(static_cast<uint8_t*>(map), static_cast<uint8_t*>(map) + 16);
            std::memcpy(static_cast<char*>(map) + 100, "from the child", 15);
            ::munmap(map, 4096);
            if (::write(m.handles[1].get(), "ok", 2) != 2) return;
            respond(seen, {});
            result = 0;
        });
        receiver.set_disconnect_handler([&] { loop.Quit(); });
        loop.Run();
        return result;
    });
    child_end.reset();

    // Made after the fork, so the child does not inherit this executor and can set up its own.
    IoThread io;
    ScopedFD memfd(::memfd_create("shared", MFD_CLOEXEC));
    // A new memfd is empty, and touching a mapped page beyond the end of the file raises SIGBUS.
    ASSERT_EQ(::ftruncate(memfd.get(), 4096), 0);
    char* map = static_cast<char*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, memfd.get(), 0));
    ASSERT_NE(map, MAP_FAILED);
    // Fifteen characters and the NUL make up the 16 bytes that the child sends back.
    std::memcpy(map, "sixteen bytes!!", 16);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ScopedFD pipe_read(pipe_fds[0]);

    mojo::Remote remote;
    ASSERT_TRUE(remote.Bind(std::move(parent_end)));
    std::vector<ScopedFD> handles;
    // The call takes over its handles: the dup leaves memfd with this function, while the pipe's
    // write end is given away.
    handles.emplace_back(::dup(memfd.get()));
    handles.emplace_back(pipe_fds[1]);
    Message reply;
    ASSERT_TRUE(remote.SyncCall(1, Bytes("map"), std::move(handles), &reply));
    EXPECT_EQ(reply.payload, std::vector<uint8_t>(map, map + 16));
    // The child writes this before it responds, so the reply's arrival means the text is there.
    EXPECT_STREQ(map + 100, "from the child");
    char ok[2];
    ASSERT_EQ(::read(pipe_read.get(), ok, 2), 2);
    EXPECT_EQ(std::string(ok, 2), "ok");
    // Must come before the wait: the child's loop ends on this disconnect, and waitpid would
    // otherwise block for good.
    remote.Reset();
    EXPECT_EQ(WaitExit(child), 0);
    ::munmap(map, 4096);
}

TEST(MojoPipeTest, MalformedDatagramsAreBadMessagesNotCrashes)
{
    IoThread io;
    const std::vector<std::vector<uint8_t>> datagrams = {
        {1, 2, 3},                                                       // short
        std::vector<uint8_t>(40, 0xff),                                  // garbage header
        Message{5, mojo::kMessageIsResponse, 9, {}, {}}.Serialize(),     // a response to a receiver
    };
    for (const std::vector<uint8_t>& datagram : datagrams) {
        ScopedFD a, b;
        ASSERT_TRUE(mojo::CreateMessagePipe(&a, &b));
        base::RunLoop loop;
        mojo::Receiver receiver;
        std::string reason;
        bool disconnected = false, handled = false;
        receiver.Bind(std::move(b), [&](Message, mojo::Responder) { handled = true; });
        receiver.set_bad_message_handler([&](const std::string& r) { reason = r; });
        receiver.set_disconnect_handler([&] { disconnected = true; loop.Quit(); });
        // Sent straight to the socket, since a Remote would build a well-formed header around the
        // bytes.
        ASSERT_EQ(::send(a.get(), datagram.data(), datagram.size(), 0), static_cast<ssize_t>(datagram.size()));
        loop.Run();
        EXPECT_FALSE(reason.empty());
        // The sending end is still open, so the disconnect follows from the bad message and not
        // from a peer that left.
        EXPECT_TRUE(disconnected);
        EXPECT_FALSE(handled);
        EXPECT_FALSE(receiver.is_bound());
    }
}

TEST(MojoPipeTest, PeerDeathFiresTheDisconnectHandler)
{
    ScopedFD parent_end, child_end;
    ASSERT_TRUE(mojo::CreateMessagePipe(&parent_end, &child_end));
    pid_t child = Fork([&] {
        parent_end.reset();
        char c;
        // Wait for the call to arrive, then die without answering.
        if (::recv(child_end.get(), &c, 1, 0) < 0) return 1;
        ::raise(SIGKILL);
        return 0;
    });
    // With this copy open the pipe would outlive the killed child and the loop would not end.
    child_end.reset();
    IoThread io;
    base::RunLoop loop;
    mojo::Remote remote;
    bool replied = false, disconnected = false;
    ASSERT_TRUE(remote.Bind(std::move(parent_end)));
    remote.set_disconnect_handler([&] { disconnected = true; loop.Quit(); });
    ASSERT_TRUE(remote.Call(3, Bytes("x"), {}, [&](Message) { replied = true; }));
    loop.Run();
    EXPECT_TRUE(disconnected);
    // The pending call's callback is dropped, not run with an empty reply; the disconnect handler
    // is what tells the caller.
    EXPECT_FALSE(replied);
    EXPECT_FALSE(remote.Send(3, {}));
    Message reply;
    // On a pipe already known to be lost the call fails instead of waiting for a reply.
    EXPECT_FALSE(remote.SyncCall(3, {}, {}, &reply));
    EXPECT_EQ(WaitExit(child), 128 + SIGKILL);
}

// The blocking wait reads one message at a time: an earlier call's reply
// on the way goes to its own callback first, and a peer that dies while
// the caller waits ends the wait instead of hanging it.
TEST(MojoPipeTest, SyncCallWaitsForItsOwnReplyAndEndsWhenThePeerDies)
{
    ScopedFD our_end, peer_end;
    ASSERT_TRUE(mojo::CreateMessagePipe(&our_end, &peer_end));
    // The thread borrows the raw descriptor. peer_end still owns it and has to live until the
    // join, which is why the thread ends with shutdown and not close.
    std::thread peer([fd = peer_end.get()] {
        std::vector<Message> calls;
        uint8_t buffer[4096];
        // Reads both calls before answering either, so the first reply is still outstanding when
        // SyncCall starts to wait for the second.
        for (int i = 0; i < 2; ++i) {
            ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            Message call;
            std::string error;
            if (n <= 0 || !Message::Parse(buffer, static_cast<size_t>(n), {}, &call, &error)) return;
            calls.push_back(std::move(call));
        }
        for (const Message& call : calls) {  // the asynchronous call's reply first
            Message reply;
            reply.name = call.name;
            reply.flags = mojo::kMessageIsResponse;
            // The id ties a reply to its call, so both replies can come over the same pipe.
            reply.request_id = call.request_id;
            reply.payload = call.payload;
            std::vector<uint8_t> bytes = reply.Serialize();
            if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return;
        }
        // The third call is never answered: the peer goes.
        ::recv(fd, buffer, sizeof(buffer), 0);
        ::shutdown(fd, SHUT_RDWR);
    });
    IoThread io;
    mojo::Remote remote;
    ASSERT_TRUE(remote.Bind(std::move(our_end)));
    bool disconnected = false;
    remote.set_disconnect_handler([&] { disconnected = true; });
    std::string async_reply;
    ASSERT_TRUE(remote.Call(1, Bytes("first"), {}, [&](Message m) { async_reply.assign(m.payload.begin(), m.payload.end()); }));
    Message reply;
    ASSERT_TRUE(remote.SyncCall(2, Bytes("second"), {}, &reply));
    // No loop has run, so SyncCall itself delivered the earlier reply while waiting for its own.
    EXPECT_EQ(async_reply, "first");
    EXPECT_EQ(std::string(reply.payload.begin(), reply.payload.end()), "second");
    EXPECT_FALSE(remote.SyncCall(3, Bytes("third"), {}, &reply));
    // Again without a loop: the handler ran during the failed call.
    EXPECT_TRUE(disconnected);
    peer.join();
}

TEST(MojoPipeTest, ReceiverSetKnowsTheCallerAndDropsTheDisconnected)
{
    IoThread io;
    base::RunLoop loop;
    std::vector<int> callers;
    // The handler needs the set it is passed to, which does not exist yet. The pointer is filled
    // in before the loop runs, so no message finds it null.
    mojo::ReceiverSet* set_ptr = nullptr;
    std::vector<mojo::ReceiverSet::Id> current;
    mojo::ReceiverSet set([&](Message m, mojo::Responder respond) {
        // The names 1 and 2 mark which Remote sent the call.
        callers.push_back(static_cast<int>(m.name));
        current.push_back(set_ptr->current_receiver());
        respond(Bytes(std::to_string(0)), {});
    });
    ScopedFD a1, b1, a2, b2;
    ASSERT_TRUE(mojo::CreateMessagePipe(&a1, &b1));
    ASSERT_TRUE(mojo::CreateMessagePipe(&a2, &b2));
    mojo::ReceiverSet::Id id1 = set.Add(std::move(b1));
    mojo::ReceiverSet::Id id2 = set.Add(std::move(b2));
    set_ptr = &set;
    mojo::Remote r1, r2;
    ASSERT_TRUE(r1.Bind(std::move(a1)));
    ASSERT_TRUE(r2.Bind(std::move(a2)));
    // The receivers live on this thread too, so the calls are answered by
    // the loop (a blocking call here would wait for ever).
    int replies = 0;
    ASSERT_TRUE(r2.Call(2, {}, {}, [&](Message) { ++replies; }));
    ASSERT_TRUE(r1.Call(1, {}, {}, [&](Message) { if (++replies == 2) loop.Quit(); }));
    loop.Run();
    // Outside a handler there is no current receiver, and the id reads 0.
    EXPECT_EQ(set.current_receiver(), 0);
    // Each call was handled with the id of the receiver it came through.
    ASSERT_EQ(callers.size(), 2u);
    // Matched by name because the two calls travel on separate pipes and may be handled in either
    // order.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(current[i], callers[i] == 1 ? id1 : id2);
    mojo::ReceiverSet::Id gone = 0;
    base::RunLoop second;
    set.set_disconnect_handler([&](mojo::ReceiverSet::Id id) { gone = id; second.QuitWhenIdle(); });
    // Closes r1's end only; the set notices and drops the receiver when the second loop runs.
    r1.Reset();
    second.Run();
    EXPECT_EQ(gone, id1);
    // The receiver for r2 remains.
    EXPECT_EQ(set.size(), 1u);
}

}  // namespace

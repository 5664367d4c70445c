// The legacy IPC channel over a real socket pair: synchronous calls get
// their own reply while other messages wait their turn, large messages
// cross whole, and a peer that goes or sends garbage ends calls at once.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ipc/ipc_channel.h"

namespace {

constexpr uint32_t kPing = (8u << 16) + 1;
constexpr uint32_t kNote = (8u << 16) + 2;

// The browser end answers each sync request with its int doubled, after
// first sending an unrelated note.
struct Responder {
    std::unique_ptr<IPC::Channel> browser, renderer;
    std::atomic<int> closed{0};
    void Start()
    {
        ASSERT_TRUE(IPC::Channel::CreatePair(&browser, &renderer));
        browser->StartReading(
            [this](const IPC::Message& m) {
                if (!m.is_sync()) return;
                IPC::Message note(m.routing_id(), kNote);
                note.WriteInt(-1);
                browser->Send(note);
                base::PickleIterator it = IPC::SyncMessage::GetDataIterator(m);
                int v = 0;
                it.ReadInt(&v);
                IPC::Message reply = IPC::SyncMessage::GenerateReply(m);
                reply.WriteInt(v * 2);
                if (v == 13) reply.set_reply_error();
                browser->Send(reply);
            },
            [this] { ++closed; });
    }
};

TEST(IpcChannelTest, SyncCallsGetTheirRepliesAndKeepTheRest)
{
    Responder r;
    r.Start();
    for (int v : {1, 2, 3}) {
        IPC::Message request = IPC::SyncMessage::Create(5, kPing);
        request.WriteInt(v);
        IPC::Message reply;
        ASSERT_TRUE(r.renderer->SendSync(request, &reply, 5000));
        base::PickleIterator it = IPC::SyncMessage::GetDataIterator(reply);
        int doubled = 0;
        ASSERT_TRUE(it.ReadInt(&doubled));
        EXPECT_EQ(doubled, v * 2);
    }
    std::vector<IPC::Message> notes = r.renderer->TakeIncoming();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].type(), kNote);
    EXPECT_EQ(notes[0].routing_id(), 5);
    // A reply with the error flag fails the call.
    IPC::Message bad = IPC::SyncMessage::Create(5, kPing);
    bad.WriteInt(13);
    IPC::Message reply;
    EXPECT_FALSE(r.renderer->SendSync(bad, &reply, 5000));
}

TEST(IpcChannelTest, LargeMessagesCrossWhole)
{
    std::unique_ptr<IPC::Channel> browser, renderer;
    ASSERT_TRUE(IPC::Channel::CreatePair(&browser, &renderer));
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<IPC::Message> got;
    browser->StartReading(
        [&](const IPC::Message& m) {
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back(m);
            cv.notify_all();
        },
        nullptr);
    IPC::Message big(3, kNote);
    std::string blob(3u << 20, 'x');
    big.WriteString(blob);
    ASSERT_TRUE(renderer->Send(big));
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !got.empty(); }));
    base::PickleIterator it(got[0]);
    std::string back;
    ASSERT_TRUE(it.ReadString(&back));
    EXPECT_EQ(back, blob);
}

TEST(IpcChannelTest, APeerThatGoesOrSendsGarbageEndsTheChannel)
{
    Responder r;
    r.Start();
    // A header that declares more than 64 MiB.
    std::unique_ptr<IPC::Channel> browser, renderer;
    ASSERT_TRUE(IPC::Channel::CreatePair(&browser, &renderer));
    std::atomic<bool> closed{false};
    browser->StartReading([](const IPC::Message&) {}, [&] { closed = true; });
    IPC::Message liar(1, kNote);
    liar.set_header_word(0, 65u << 20);
    // Sent raw: the declared size is a lie.
    renderer->Send(liar);
    for (int i = 0; i < 1000 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(closed);

    // The browser end gone: a call fails at once instead of waiting.
    r.browser.reset();
    IPC::Message request = IPC::SyncMessage::Create(5, kPing);
    request.WriteInt(1);
    IPC::Message reply;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(r.renderer->SendSync(request, &reply, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace

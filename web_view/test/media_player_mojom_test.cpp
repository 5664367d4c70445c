// The platform-player renderer's messages byte for byte, a frame's
// descriptor arriving with its call, and the calls a receiver refuses.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/message_pump.h"
#include "base/scoped_fd.h"
#include "base/task.h"
#include "mojo/bindings.h"
#include "mojo/message.h"
#include "port/media/mojo/mojom/media_player_renderer_extension_mojom.h"

namespace {

using Bytes = std::vector<uint8_t>;
using media::mojom::MediaPlayerBufferInfo;

// Logs each call as text in arrival order, so one vector comparison checks both which calls came
// and their sequence. A frame's fields go to `last` rather than into the log, where only "frame"
// appears.
struct RecordingClient : media::mojom::MediaPlayerRendererClientExtension {
    std::vector<std::string> calls;
    MediaPlayerBufferInfo last;
    base::TimeDelta duration;
    void OnVideoSizeChange(int32_t w, int32_t h) override
    {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void OnDurationChange(base::TimeDelta d) override
    {
        duration = d;
        calls.push_back("duration");
    }
    void OnFrameUpdate(MediaPlayerBufferInfo info) override
    {
        calls.push_back("frame");
        // The info owns its descriptor, so it has to be moved in. From here the recorder keeps the
        // buffer open, which lets a test read it after the dispatch has returned or the pipe has
        // closed.
        last = std::move(info);
    }
};

struct RecordingRenderer : media::mojom::MediaPlayerRendererExtension {
    std::vector<int32_t> finished;
    void FinishPaint(int32_t fd) override { finished.push_back(fd); }
};

// Makes an anonymous in-memory file standing in for a frame's buffer. Writing leaves the file
// offset at the end of the text, and duplicates of the descriptor share that offset, so readers
// use `pread` at offset 0.
base::ScopedFD BufferHolding(const std::string& text)
{
    base::ScopedFD fd(memfd_create("frame", 0));
    EXPECT_EQ(write(fd.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    return fd;
}

// Builds one fixed frame whose numbers reappear in the golden bytes. `fd` is a plain integer
// carried in the payload and is unrelated to `handle`, the descriptor that really travels. Passing
// an empty handle gives a frame that the sender will not send.
MediaPlayerBufferInfo ClipFrame(base::ScopedFD handle)
{
    MediaPlayerBufferInfo info;
    // 320 x 240 x 4 = 307200, or 0x4B000, which appears little-endian as 0, 0xb0, 4, 0 in the
    // expected bytes.
    info.size = 307200;
    info.fd = 41;
    info.coded_width = info.visible_width = 320;
    info.coded_height = info.visible_height = 240;
    info.format = 12;
    info.handle = std::move(handle);
    return info;
}

TEST(MediaPlayerMojomTest, GoldenBytes)
{
    mojo::Message frame;
    // Encoded ahead of the table because this encoder reports success through its return value and
    // fills an out parameter, while the others return the message itself.
    ASSERT_TRUE(media::mojom::EncodeOnFrameUpdate(ClipFrame(BufferHolding("x")), &frame));
    struct Case {
        const char* what;
        mojo::Message message;
        uint32_t ordinal;
        size_t handles;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The parameter struct is an 8-byte header (size 16, version 0), then the 4-byte value 41 and
    // 4 bytes of padding that keep the size a multiple of 8.
    cases.push_back({"FinishPaint", media::mojom::EncodeFinishPaint(41), 1, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 41, 0, 0, 0, 0, 0, 0, 0}});
    // The 8 after the first header is a relative pointer, counted from its own position: it sits
    // at byte 8, so its target starts at byte 16. There a second 16-byte struct holds width 0 and
    // height 720, which is 0x2d0 and so reads 0xd0, 2.
    cases.push_back({"OnVideoSizeChange", media::mojom::EncodeOnVideoSizeChange(0, 720), 0, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0xd0, 2, 0, 0}});
    // The value is wider than 32 bits, so the 1 in the fifth byte shows that the upper half of the
    // 64-bit count is written too.
    cases.push_back({"OnDurationChange", media::mojom::EncodeOnDurationChange(base::TimeDelta::FromMicroseconds(
                         0x123456789LL)), 1, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                      0x89, 0x67, 0x45, 0x23, 1, 0, 0, 0}});
    // The out-of-line struct is an 8-byte header plus eight 4-byte fields, 40 in all. Its final
    // four zero bytes are the handle index: entry 0 of the message's handle list, not a descriptor
    // number.
    cases.push_back({"OnFrameUpdate", std::move(frame), 2, 1,
                     {16, 0, 0, 0, 0, 0, 0, 0,  8, 0, 0, 0, 0, 0, 0, 0,  40, 0, 0, 0, 0, 0, 0, 0,
                      0, 0xb0, 4, 0, 41, 0, 0, 0,  0x40, 1, 0, 0, 0xf0, 0, 0, 0,  0x40, 1, 0, 0, 0xf0, 0, 0, 0,
                      12, 0, 0, 0, 0, 0, 0, 0}});
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.name, c.ordinal) << c.what;
        EXPECT_EQ(c.message.flags, 0u) << c.what;
        // Descriptors travel beside the payload, so their count is checked apart from the bytes.
        EXPECT_EQ(c.message.handles.size(), c.handles) << c.what;
        EXPECT_EQ(c.message.payload, c.bytes) << c.what;
    }
    // The struct is 40 bytes and its handle index sits at +36.
    EXPECT_EQ(cases[3].message.payload.size(), 16u + media::mojom::kMediaPlayerBufferInfoSize);
}

TEST(MediaPlayerMojomTest, CallsArriveWithTheirValuesAndTheFramesDescriptor)
{
    RecordingClient client;
    std::string error;
    auto size = media::mojom::EncodeOnVideoSizeChange(320, 240);
    ASSERT_TRUE(media::mojom::DispatchMediaPlayerRendererClientExtension(&size, &client, &error)) << error;
    auto duration = media::mojom::EncodeOnDurationChange(base::TimeDelta::Max());
    ASSERT_TRUE(media::mojom::DispatchMediaPlayerRendererClientExtension(&duration, &client, &error)) << error;
    EXPECT_EQ(client.duration, base::TimeDelta::Max());

    // Through a datagram, as between processes: a new descriptor number
    // that names the same buffer.
    mojo::Message frame;
    ASSERT_TRUE(media::mojom::EncodeOnFrameUpdate(ClipFrame(BufferHolding("NV12")), &frame));
    // The number is noted while the sender still holds the descriptor, for comparison with the one
    // that arrives.
    int sent = frame.handles[0].get();
    std::vector<base::ScopedFD> received;
    // `dup` runs while the original is open, which guarantees a different number for the same
    // file.
    received.emplace_back(dup(sent));
    mojo::Message parsed;
    Bytes wire = frame.Serialize();
    // Closes the sender's copy once the wire bytes are taken, so the later read can only succeed
    // through the duplicate.
    frame.handles.clear();
    ASSERT_TRUE(mojo::Message::Parse(wire.data(), wire.size(), std::move(received), &parsed, &error)) << error;
    ASSERT_TRUE(media::mojom::DispatchMediaPlayerRendererClientExtension(&parsed, &client, &error)) << error;
    EXPECT_EQ(client.calls, (std::vector<std::string>{"size 320x240", "duration", "frame"}));
    EXPECT_EQ(client.last.size, 307200u);
    EXPECT_EQ(client.last.fd, 41);
    EXPECT_EQ(client.last.format, 12);
    ASSERT_TRUE(client.last.handle.is_valid());
    EXPECT_NE(client.last.handle.get(), sent);
    char bytes[4] = {};
    EXPECT_EQ(pread(client.last.handle.get(), bytes, 4, 0), 4);
    EXPECT_EQ(std::string(bytes, 4), "NV12");

    RecordingRenderer renderer;
    auto finish = media::mojom::EncodeFinishPaint(41);
    ASSERT_TRUE(media::mojom::DispatchMediaPlayerRendererExtension(&finish, &renderer, &error)) << error;
    EXPECT_EQ(renderer.finished, std::vector<int32_t>{41});
}

TEST(MediaPlayerMojomTest, MalformedCallsAreRefusedWithoutACall)
{
    // Encodes a valid frame and then damages chosen parts, so that each case differs from a good
    // message only in its handle count, handle index or struct size.
    auto frame_with = [](size_t handles, uint32_t index, uint32_t struct_size) {
        mojo::Message m;
        EXPECT_TRUE(media::mojom::EncodeOnFrameUpdate(ClipFrame(BufferHolding("x")), &m));
        m.handles.clear();
        for (size_t i = 0; i < handles; ++i) m.handles.push_back(BufferHolding("y"));
        // The info struct starts at payload byte 16 and its index at +36. The low byte comes from
        // `index` and the other three repeat its top byte, which is exact for the values used
        // here: 1 becomes 1, 0, 0, 0 and 0xFFFFFFFF becomes four 0xff bytes. Other values above
        // 255 need not come out right.
        m.payload[16 + 36] = static_cast<uint8_t>(index);
        m.payload[16 + 37] = m.payload[16 + 38] = m.payload[16 + 39] = static_cast<uint8_t>(index >> 24);
        m.payload[16] = static_cast<uint8_t>(struct_size);
        return m;
    };
    struct Case {
        const char* what;
        mojo::Message message;
        const char* error;
    };
    std::vector<Case> client_cases;
    client_cases.push_back({"no handle", frame_with(0, 0, 40),
                            "media.mojom.MediaPlayerRendererClientExtension method 2: invalid handle index"});
    // All bits set is Mojo's encoding of "no handle". It is a well-formed index, so the refusal
    // comes from the buffer being required and carries a different text from an index out of
    // range.
    client_cases.push_back({"the null handle", frame_with(1, 0xFFFFFFFF, 40),
                            "media.mojom.MediaPlayerRendererClientExtension method 2: missing the buffer's handle"});
    client_cases.push_back({"an index past the handles", frame_with(1, 1, 40), "method 2: invalid handle index"});
    // A 32-byte struct would end before the handle index at +36.
    client_cases.push_back({"a 32-byte info", frame_with(1, 0, 32), "method 2: out-of-line object size"});
    mojo::Message unknown = media::mojom::EncodeOnVideoSizeChange(1, 1);
    // The client interface uses ordinals 0 to 2, so 3 is the first unknown one. The payload
    // remains that of a size change.
    unknown.name = 3;
    client_cases.push_back({"ordinal 3", std::move(unknown), "method 3: unknown method"});
    mojo::Message flagged = media::mojom::EncodeOnVideoSizeChange(1, 1);
    flagged.flags = mojo::kMessageExpectsResponse;
    flagged.request_id = 1;
    client_cases.push_back({"a request", std::move(flagged), "method 0: unexpected request flags"});
    mojo::Message short_root = media::mojom::EncodeOnDurationChange(base::TimeDelta());
    // Cuts the root to its bare header and adjusts the size field to match, so the struct agrees
    // with itself but has no room for the pointer to the duration.
    short_root.payload.resize(8);
    short_root.payload[0] = 8;
    client_cases.push_back({"no pointer", std::move(short_root), "method 1: "});
    for (auto& c : client_cases) {
        RecordingClient client;
        std::string error;
        EXPECT_FALSE(media::mojom::DispatchMediaPlayerRendererClientExtension(&c.message, &client, &error)) << c.what;
        // Matches a substring, so a case may list just the part of the error that matters to it.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(client.calls.empty()) << c.what;
    }

    std::vector<Case> renderer_cases;
    mojo::Message surface;
    surface.name = 0;
    // A bare 8-byte header is a parameter struct without fields. The flags stay unset, and method
    // 0 of this interface must be sent as a request, the reverse of FinishPaint below.
    surface.payload = {8, 0, 0, 0, 0, 0, 0, 0};
    renderer_cases.push_back({"a surface request that expects no reply", std::move(surface),
                              "media.mojom.MediaPlayerRendererExtension method 0: expected a request"});
    mojo::Message finish_request = media::mojom::EncodeFinishPaint(1);
    finish_request.flags = mojo::kMessageExpectsResponse;
    finish_request.request_id = 2;
    renderer_cases.push_back({"FinishPaint as a request", std::move(finish_request), "method 1: unexpected request"});
    mojo::Message finish_short = media::mojom::EncodeFinishPaint(1);
    // Leaves the header claiming 16 bytes with 12 present. The value itself survives whole and
    // only padding is lost, yet the call is still refused.
    finish_short.payload.resize(12);
    renderer_cases.push_back({"FinishPaint cut short", std::move(finish_short), "method 1: "});
    for (auto& c : renderer_cases) {
        RecordingRenderer renderer;
        std::string error;
        EXPECT_FALSE(media::mojom::DispatchMediaPlayerRendererExtension(&c.message, &renderer, &error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(renderer.finished.empty()) << c.what;
    }

    // The surface request is read and left unanswered.
    RecordingRenderer renderer;
    mojo::Message request;
    request.flags = mojo::kMessageExpectsResponse;
    request.request_id = 3;
    request.payload = {8, 0, 0, 0, 0, 0, 0, 0};
    std::string error;
    EXPECT_TRUE(media::mojom::DispatchMediaPlayerRendererExtension(&request, &renderer, &error)) << error;
    EXPECT_TRUE(renderer.finished.empty());
}

// Over a real pipe: calls arrive in order with the frame's descriptor; a
// malformed one is a bad message that closes the pipe, and nothing after it
// is handled.
TEST(MediaPlayerMojomTest, ThePipeEndsCarryCallsAndCloseOnABadMessage)
{
    base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
    base::ScopedFD browser_end, renderer_end;
    ASSERT_TRUE(mojo::CreateMessagePipe(&browser_end, &renderer_end));
    media::mojom::MediaPlayerRendererClientExtensionRemote remote;
    ASSERT_TRUE(remote.Bind(std::move(browser_end)));
    RecordingClient client;
    mojo::Receiver receiver;
    std::string bad;
    bool disconnected = false;
    base::RunLoop loop;
    auto quit = loop.QuitClosure();
    // Both handlers are set before the receiver is bound, so they are in place before any message
    // can be read.
    receiver.set_bad_message_handler([&](const std::string& reason) { bad = reason; });
    receiver.set_disconnect_handler([&] {
        disconnected = true;
        quit();
    });
    ASSERT_TRUE(media::mojom::BindMediaPlayerRendererClientExtension(&receiver, std::move(renderer_end), &client));

    remote.OnVideoSizeChange(320, 240);
    remote.OnFrameUpdate(ClipFrame(BufferHolding("RGBA")));
    MediaPlayerBufferInfo without_handle = ClipFrame(base::ScopedFD());
    remote.OnFrameUpdate(std::move(without_handle));  // not sent
    // A frame update whose info names a handle the message lacks.
    mojo::Message forged;
    ASSERT_TRUE(media::mojom::EncodeOnFrameUpdate(ClipFrame(BufferHolding("x")), &forged));
    // Sends name and payload without the handles, so index 0 points into an empty list.
    remote.remote().Send(forged.name, forged.payload);
    // Already queued behind the bad message when the loop starts, so its absence from `calls`
    // shows that reading stopped there.
    remote.OnDurationChange(base::TimeDelta::FromMicroseconds(5));
    loop.Run();

    EXPECT_TRUE(disconnected);
    // This text also tells the refused message apart: a frame sent with the null handle would have
    // reported a missing handle instead.
    EXPECT_NE(bad.find("media.mojom.MediaPlayerRendererClientExtension method 2: invalid handle index"),
              std::string::npos)
        << bad;
    EXPECT_EQ(client.calls, (std::vector<std::string>{"size 320x240", "frame"}));
    char bytes[4] = {};
    EXPECT_EQ(pread(client.last.handle.get(), bytes, 4, 0), 4);
    EXPECT_EQ(std::string(bytes, 4), "RGBA");
}

}  // namespace

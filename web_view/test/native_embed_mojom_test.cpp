// The native embed messages byte for byte, and the calls a receiver must
// refuse with a validation error naming the interface and ordinal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/scoped_fd.h"
#include "mojo/bindings.h"
#include "mojo/struct_codec.h"
#include "port/gpu/ipc/common/gpu_channel_native_mojom.h"
#include "port/media/mojo/mojom/native_bridge_mojom.h"
#include "port/third_party/blink/public/mojom/input/native_embed_touch_event_mojom.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sets only the ordinal and the body; handles, flags and request id keep the defaults of
// mojo::Message. A test can thus pair a body with an ordinal it was not encoded for.
mojo::Message WithPayload(uint32_t name, Bytes payload)
{
    mojo::Message message;
    message.name = name;
    message.payload = std::move(payload);
    return message;
}

// Makes a pipe and keeps one end; the other is closed when b goes out of scope. That is enough
// here, since the tests only count handles or check that a descriptor arrived and never send
// through it. EXPECT is used because the ASSERT macros cannot appear in a function that returns a
// value.
base::ScopedFD AnyDescriptor()
{
    base::ScopedFD a, b;
    EXPECT_TRUE(mojo::CreateMessagePipe(&a, &b));
    return a;
}

// Compares each encoder's output with bytes written out by hand. Numbers are little-endian; a
// struct starts with an 8-byte header (its size, then a zero version), and an array header holds
// its size and element count. A pointer is 64 bits wide and counts from its own position, so 8
// stored at offset 8 points to offset 16. Changing one of these bytes means changing the wire
// format.
TEST(NativeEmbedMojomTest, GoldenBytes)
{
    // The handle count is kept apart from the bytes because a descriptor travels beside the
    // payload, which holds only an index into the message's handles.
    struct Case {
        const char* what;
        mojo::Message message;
        uint32_t ordinal;
        size_t handles;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The handle index 0 comes first, at offset 8, and the bridge id 5 follows at offset 12.
    cases.push_back({"BindObserver", media::mojom::EncodeBindObserver(AnyDescriptor(), 5), 0, 1,
                     {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0}});
    // The root takes 32 bytes: the id at 8, four bytes of padding, then two pointers. The one at
    // 16 holds 16 and leads to the size at 32; the one at 24 holds 24 and leads to the string at
    // 48. The string's size, 21, is its 8-byte header plus 13 characters; the three zeros that
    // align it to 8 are not counted.
    cases.push_back({"OnNativeSurfaceCreated",
                     media::mojom::EncodeOnNativeSurfaceCreated(1, gfx::Size(151, 101), "native/camera"), 0, 0,
                     {32, 0, 0, 0, 0, 0, 0, 0,  1, 0, 0, 0, 0, 0, 0, 0,  16, 0, 0, 0, 0, 0, 0, 0,
                      24, 0, 0, 0, 0, 0, 0, 0,  16, 0, 0, 0, 0, 0, 0, 0,  151, 0, 0, 0, 101, 0, 0, 0,
                      21, 0, 0, 0, 13, 0, 0, 0, 'n', 'a', 't', 'i', 'v', 'e', '/', 'c', 'a', 'm', 'e', 'r', 'a', 0, 0, 0}});
    cases.push_back({"SetEmbedElementId", media::mojom::EncodeSetEmbedElementId("cam"), 1, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 3, 0, 0, 0,
                      'c', 'a', 'm', 0, 0, 0, 0, 0}});
    cases.push_back({"SetNativeSource", media::mojom::EncodeSetNativeSource(""), 2, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}});
    cases.push_back({"OnNativeSizeChanged", media::mojom::EncodeOnNativeSizeChanged(gfx::Size(200, 100)), 3, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                      200, 0, 0, 0, 100, 0, 0, 0}});
    cases.push_back({"OnNativeEmbedDestroyed", media::mojom::EncodeOnNativeEmbedDestroyed(), 4, 0,
                     {8, 0, 0, 0, 0, 0, 0, 0}});
    // Here the order is the reverse of BindObserver: the id 7 at offset 8, then the handle index 0
    // at offset 12.
    cases.push_back({"CreateNativeTexture", gpu::mojom::EncodeCreateNativeTexture(7, AnyDescriptor()), 8, 1,
                     {16, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}});
    // Both fields come out as all ones, for different reasons: the first four bytes are the id -1,
    // the last four are the index that marks an absent handle. The handle count of 0 confirms that
    // nothing was attached.
    cases.push_back({"CreateNativeTexture without receiver", gpu::mojom::EncodeCreateNativeTexture(-1, {}), 8, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}});
    // Unions lie inline in the array, 16 bytes each: size, tag, then 8 bytes of data. One element
    // gives an array size of 8 + 16 = 24, and the id 7 sits directly in the data, with no pointer.
    cases.push_back({"FlushDeferredRequests", gpu::mojom::EncodeFlushDeferredRequests({7}), 3, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0,
                      16, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0}});
    // The numbers agree with each other: the embed's offset (100, 50) plus the local point (10.5,
    // 10) gives the screen point (110.5, 60). All are exact in binary, so their float bytes are
    // fixed; 10.5 is 0x41280000, stored as 0, 0, 0x28, 0x41.
    blink::mojom::NativeEmbedTouchEvent touch;
    touch.embed_id = "1";
    touch.id = 0;
    touch.x = 10.5f;
    touch.y = 10;
    touch.screen_x = 110.5f;
    touch.screen_y = 60;
    touch.type = 0;
    touch.offset_x = 100;
    touch.offset_y = 50;
    cases.push_back({"SetNativeEmbedTouchEvent", blink::mojom::EncodeSetNativeEmbedTouchEvent(touch), 3, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0,  8, 0, 0, 0, 0, 0, 0, 0,
                      48, 0, 0, 0, 0, 0, 0, 0,  40, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0,  0, 0, 0x28, 0x41,  0, 0, 0x20, 0x41,  0, 0, 0xdd, 0x42,
                      0, 0, 0x70, 0x42,  0, 0, 0, 0,  0, 0, 0xc8, 0x42,  0, 0, 0x48, 0x42,
                      9, 0, 0, 0, 1, 0, 0, 0,  '1', 0, 0, 0, 0, 0, 0, 0}});
    // An absent event is a null pointer, eight zero bytes in the root, with nothing after it.
    cases.push_back({"SetNativeEmbedTouchEvent without event",
                     blink::mojom::EncodeSetNativeEmbedTouchEvent(std::nullopt), 3, 0,
                     {16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.message.name, c.ordinal);
        EXPECT_EQ(c.message.handles.size(), c.handles);
        EXPECT_EQ(c.message.payload, c.bytes);
    }
    // The reply body has a single 4-byte id, padded so that the struct's size is a multiple of 8.
    EXPECT_EQ(gpu::mojom::EncodeCreateNativeTextureReply(3), (Bytes {16, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0}));
}

// Feeds the encoders' output to the decoders, so the two sides are checked against each other as
// well as against the golden bytes.
TEST(NativeEmbedMojomTest, EncodedCallsDecodeToTheirFields)
{
    mojo::Message created = media::mojom::EncodeOnNativeSurfaceCreated(4, gfx::Size(0, 0), "native/video");
    media::mojom::NativeBridgeObserverCall call;
    std::string error;
    ASSERT_TRUE(media::mojom::DecodeNativeBridgeObserverCall(&created, &call, &error)) << error;
    EXPECT_EQ(call.native_embed_id, 4);  // a 0 x 0 surface is valid
    EXPECT_EQ(call.size, gfx::Size(0, 0));
    EXPECT_EQ(call.text, "native/video");

    mojo::Message bind = media::mojom::EncodeBindObserver(AnyDescriptor(), 9);
    media::mojom::BindObserverParams params;
    ASSERT_TRUE(media::mojom::DecodeNativeBridgeHostCall(&bind, &params, &error)) << error;
    EXPECT_EQ(params.bridge_id, 9);
    EXPECT_TRUE(params.observer.is_valid());

    mojo::Message create = gpu::mojom::EncodeCreateNativeTexture(7, AnyDescriptor());
    // The encoder alone does not mark the message as expecting a reply, and the decoder refuses it
    // without that mark, so the test sets the flags before decoding.
    create.flags = mojo::kMessageExpectsResponse | mojo::kMessageIsSync;
    create.request_id = 1;
    int32_t native_id = 0;
    base::ScopedFD receiver;
    ASSERT_TRUE(gpu::mojom::DecodeCreateNativeTexture(&create, &native_id, &receiver, &error)) << error;
    EXPECT_EQ(native_id, 7);
    EXPECT_TRUE(receiver.is_valid());

    std::optional<blink::mojom::NativeEmbedTouchEvent> touch;
    blink::mojom::NativeEmbedTouchEvent sent;
    sent.embed_id = "12";
    sent.id = 3;
    // A negative fraction that is exact in binary, so the comparison after decoding can be for
    // equality, with no tolerance.
    sent.x = -1.25f;
    sent.type = 2;
    ASSERT_TRUE(blink::mojom::DecodeSetNativeEmbedTouchEvent(blink::mojom::EncodeSetNativeEmbedTouchEvent(sent),
                                                             &touch, &error));
    ASSERT_TRUE(touch.has_value());
    EXPECT_EQ(touch->embed_id, "12");
    EXPECT_EQ(touch->id, 3);
    EXPECT_EQ(touch->x, -1.25f);
    EXPECT_EQ(touch->type, 2);
    // A missing struct reaches the handler as empty.
    ASSERT_TRUE(blink::mojom::DecodeSetNativeEmbedTouchEvent(
        blink::mojom::EncodeSetNativeEmbedTouchEvent(std::nullopt), &touch, &error));
    // The same variable still held the event decoded before, so this also shows that decoding a
    // null event clears the output and does not leave the old touch in place.
    EXPECT_FALSE(touch.has_value());

    std::vector<gpu::mojom::DeferredRequest> requests;
    // Two entries, with the checks on the second, show that the decoder steps by whole unions; -3
    // shows that the id keeps its sign.
    ASSERT_TRUE(gpu::mojom::DecodeFlushDeferredRequests(gpu::mojom::EncodeFlushDeferredRequests({7, -3}), &requests,
                                                        &error));
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].tag, gpu::mojom::kDestroyNativeTexture);
    EXPECT_EQ(requests[1].native_id, -3);
}

// Overwrites bytes in a copy, so one good payload can serve many cases. The length stays the same
// and there is no bounds check: at plus the size of with must not exceed the payload's size.
Bytes Patched(Bytes bytes, size_t at, std::vector<uint8_t> with)
{
    std::memcpy(bytes.data() + at, with.data(), with.size());
    return bytes;
}

// A shared image announced with usage 13, then destroyed with a release
// count, in one flush: each union points at a 32-byte request whose
// mailbox is a struct over 16 bytes.
TEST(NativeEmbedMojomTest, SharedImageRequestsAreByteExactAndDecodeToTheirFields)
{
    // Sixteen different bytes, 0xa0 to 0xaf, so that a shifted or reordered mailbox cannot compare
    // equal.
    gpu::Mailbox mailbox;
    for (uint8_t i = 0; i < 16; ++i) mailbox.name[i] = static_cast<uint8_t>(0xa0 + i);
    // It must stay a const set from a constant: a + 1 is an int, and the braces below accept it as
    // a byte only because the compiler can see that the value fits.
    const uint8_t a = 0xa0;
    const Bytes name = {a, a + 1, a + 2, a + 3, a + 4, a + 5, a + 6, a + 7,
                        a + 8, a + 9, a + 10, a + 11, a + 12, a + 13, a + 14, a + 15};
    // The release count needs more than 32 bits, so a field cut to 32 bits would show. In the
    // payload it reads 5, 0, 0, 0, 1, 0, 0, 0.
    mojo::Message flush = gpu::mojom::EncodeDeferredRequests(
        {gpu::mojom::DeferredRequest::AnnounceSharedImage(mailbox, 13),
         gpu::mojom::DeferredRequest::DestroySharedImage(mailbox, 0x100000005ull),
         gpu::mojom::DeferredRequest::DestroyNativeTexture(7)});
    // The three unions start at 24, 40 and 56, and the requests follow in order. The first
    // pointer, at 32, holds 40 and leads to 72. A shared image request takes 32 bytes plus 16 for
    // the mailbox struct and 24 for its byte array, 72 in all, so the second starts at 144; its
    // pointer, at 48, holds 96.
    Bytes expected = {
        16, 0, 0, 0, 0, 0, 0, 0,   8, 0, 0, 0, 0, 0, 0, 0,     // root, -> requests
        56, 0, 0, 0, 3, 0, 0, 0,                               // array of three unions
        16, 0, 0, 0, 1, 0, 0, 0,   40, 0, 0, 0, 0, 0, 0, 0,    // tag 1 -> +72
        16, 0, 0, 0, 1, 0, 0, 0,   96, 0, 0, 0, 0, 0, 0, 0,    // tag 1 -> +144
        16, 0, 0, 0, 2, 0, 0, 0,   7, 0, 0, 0, 0, 0, 0, 0,     // tag 2, native id 7
        32, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 13, 0, 0, 0,    // announce, usage 13
        16, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0, 0, 0, 0, 0, 0,     // -> mailbox, no release count
        16, 0, 0, 0, 0, 0, 0, 0,   8, 0, 0, 0, 0, 0, 0, 0,     // mailbox -> bytes
        24, 0, 0, 0, 16, 0, 0, 0};
    expected.insert(expected.end(), name.begin(), name.end());
    const Bytes destroy = {
        32, 0, 0, 0, 0, 0, 0, 0,   1, 0, 0, 0, 0, 0, 0, 0,     // destroy
        16, 0, 0, 0, 0, 0, 0, 0,   5, 0, 0, 0, 1, 0, 0, 0,     // -> mailbox, release count
        16, 0, 0, 0, 0, 0, 0, 0,   8, 0, 0, 0, 0, 0, 0, 0,
        24, 0, 0, 0, 16, 0, 0, 0};
    expected.insert(expected.end(), destroy.begin(), destroy.end());
    expected.insert(expected.end(), name.begin(), name.end());
    EXPECT_EQ(flush.name, 3u);
    EXPECT_EQ(flush.payload, expected);

    std::vector<gpu::mojom::DeferredRequest> requests;
    std::string error;
    ASSERT_TRUE(gpu::mojom::DecodeFlushDeferredRequests(flush, &requests, &error)) << error;
    ASSERT_EQ(requests.size(), 3u);
    // There are two levels of choice: the union's tag says that this is a shared image request,
    // and the kind inside the request tells announce (0) from destroy (1).
    EXPECT_EQ(requests[0].tag, gpu::mojom::kSharedImageRequest);
    EXPECT_EQ(requests[0].shared_image_kind, gpu::mojom::kAnnounceSharedImage);
    EXPECT_EQ(requests[0].usage, 13u);
    EXPECT_EQ(requests[0].mailbox, mailbox);
    EXPECT_EQ(requests[1].shared_image_kind, gpu::mojom::kDestroySharedImage);
    EXPECT_EQ(requests[1].release_count, 0x100000005ull);
    EXPECT_EQ(requests[1].mailbox, mailbox);
    EXPECT_EQ(requests[2].tag, gpu::mojom::kDestroyNativeTexture);
    EXPECT_EQ(requests[2].native_id, 7);

    // With one request the offsets for patching are: request struct at 40, kind at 48, mailbox
    // pointer at 56, byte array header at 88.
    const Bytes one = gpu::mojom::EncodeDeferredRequests({gpu::mojom::DeferredRequest::AnnounceSharedImage(mailbox, 13)}).payload;
    struct Case {
        const char* what;
        Bytes payload;
        const char* error;
    };
    // Each patch breaks one rule and leaves the rest valid. The short mailbox changes size and
    // count together, 8 + 15 = 23, so the array agrees with itself and only the check for 16 bytes
    // can refuse it.
    const Case bad[] = {
        {"unknown request", Patched(one, 48, {2, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: unknown shared image request 2"},
        {"no mailbox", Patched(one, 56, {0, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: unexpected null pointer"},
        {"a short mailbox", Patched(one, 88, {23, 0, 0, 0, 15, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: mailbox of 15 bytes"},
        {"a short request", Patched(one, 40, {24, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: out-of-line object size out of range"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(gpu::mojom::DecodeFlushDeferredRequests(WithPayload(3, c.payload), &requests, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(NativeEmbedMojomTest, MalformedObserverAndHostCallsAreValidationErrors)
{
    // Good payloads to patch. In created, the pointers to size and type are at 16 and 24 and the
    // width is at 40; in resized, the height is at 28; in named, the string pointer is at 8 and
    // the character count at 20.
    const Bytes created = media::mojom::EncodeOnNativeSurfaceCreated(1, gfx::Size(3, 4), "native/x").payload;
    const Bytes resized = media::mojom::EncodeOnNativeSizeChanged(gfx::Size(3, 4)).payload;
    const Bytes named = media::mojom::EncodeSetEmbedElementId("cam").payload;
    struct Case {
        const char* what;
        uint32_t ordinal;
        Bytes payload;
        const char* error;
    };
    // In the 32-byte named payload, 0x40 at offset 8 points to 72, past the end, while the pattern
    // starting with 0xf8 is -8 and points to 0, the root itself. Both go out as method 2, which
    // also takes a single string. A count of 9 fails because 8 + 9 is not the stored size 11. The
    // unknown ordinal has a well-formed body, so only the number is wrong.
    const Case cases[] = {
        {"negative width", 0, Patched(created, 40, {0xff, 0xff, 0xff, 0xff}),
         "Validation failed for media.mojom.NativeBridgeObserver method 0: negative size"},
        {"negative height on resize", 3, Patched(resized, 28, {0xff, 0xff, 0xff, 0xff}),
         "Validation failed for media.mojom.NativeBridgeObserver method 3: negative size"},
        {"missing type", 0, Patched(created, 24, {0, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for media.mojom.NativeBridgeObserver method 0: unexpected null pointer"},
        {"missing size", 0, Patched(created, 16, {0, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for media.mojom.NativeBridgeObserver method 0: unexpected null pointer"},
        {"missing embed element id", 1, Patched(named, 8, {0, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for media.mojom.NativeBridgeObserver method 1: unexpected null pointer"},
        {"string longer than its array", 1, Patched(named, 20, {9, 0, 0, 0}),
         "Validation failed for media.mojom.NativeBridgeObserver method 1: string size does not match its length"},
        {"pointer past the end", 2, Patched(named, 8, {0x40, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for media.mojom.NativeBridgeObserver method 2: misaligned or out-of-range pointer"},
        {"pointer back into the header", 2, Patched(named, 8, {0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}),
         "Validation failed for media.mojom.NativeBridgeObserver method 2: misaligned or out-of-range pointer"},
        {"destroyed with a body", 4, created,
         "Validation failed for media.mojom.NativeBridgeObserver method 4: unexpected struct size"},
        {"unknown ordinal", 5, media::mojom::EncodeOnNativeEmbedDestroyed().payload,
         "Validation failed for media.mojom.NativeBridgeObserver method 5: unknown method"},
        {"truncated", 0, Bytes(created.begin(), created.begin() + 20),
         "Validation failed for media.mojom.NativeBridgeObserver method 0: struct out of range"},
    };
    // The message, the call and the error are new in each round, so no text from an earlier case
    // can satisfy a later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mojo::Message message = WithPayload(c.ordinal, c.payload);
        media::mojom::NativeBridgeObserverCall call;
        std::string error;
        EXPECT_FALSE(media::mojom::DecodeNativeBridgeObserverCall(&message, &call, &error));
        EXPECT_EQ(error, c.error);
    }

    // The host: a handle index beyond the message's handles, an unknown ordinal.
    const Bytes bind = {16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
    // The body names handle index 1, but WithPayload attaches no handles, so the index has nothing
    // to refer to.
    mojo::Message no_handle = WithPayload(0, bind);
    mojo::Message other = WithPayload(1, bind);
    media::mojom::BindObserverParams params;
    std::string error;
    EXPECT_FALSE(media::mojom::DecodeNativeBridgeHostCall(&no_handle, &params, &error));
    EXPECT_EQ(error, "Validation failed for media.mojom.NativeBridgeHost method 0: invalid handle index");
    // This body has the same bad handle index, yet the error is about the method: the ordinal is
    // judged before the handle.
    EXPECT_FALSE(media::mojom::DecodeNativeBridgeHostCall(&other, &params, &error));
    EXPECT_EQ(error, "Validation failed for media.mojom.NativeBridgeHost method 1: unknown method");
}

TEST(NativeEmbedMojomTest, MalformedGpuChannelAndTouchCallsAreValidationErrors)
{
    // One string serves all the checks below, so each refusal has to replace the text of the one
    // before.
    std::string error;
    // CreateNativeTexture sent without expecting a reply.
    mojo::Message create = gpu::mojom::EncodeCreateNativeTexture(7, {});
    int32_t native_id = 0;
    base::ScopedFD receiver;
    EXPECT_FALSE(gpu::mojom::DecodeCreateNativeTexture(&create, &native_id, &receiver, &error));
    EXPECT_EQ(error, "Validation failed for gpu.mojom.GpuChannel method 8: a reply is expected");

    // Offsets for patching: the array's count is at 20, the union's size at 24, its tag at 28 and
    // its data at 32.
    const Bytes flush = gpu::mojom::EncodeFlushDeferredRequests({7}).payload;
    struct Case {
        const char* what;
        Bytes payload;
        const char* error;
    };
    // A union size of 0 means null. The twelve zeros at 28 set tag 0 and also clear the 8 data
    // bytes, which that tag reads as a pointer. A count of 2 would need 8 + 2 * 16 = 40 bytes, but
    // the array still says 24.
    const Case flushes[] = {
        {"unknown tag", Patched(flush, 28, {3, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: unknown deferred request tag 3"},
        {"null union", Patched(flush, 24, {0, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: null or mis-sized deferred request"},
        {"kit request without its struct", Patched(flush, 28, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: unexpected null pointer"},
        {"count beyond the array", Patched(flush, 20, {2, 0, 0, 0}),
         "Validation failed for gpu.mojom.GpuChannel method 3: array size does not match its length"},
    };
    for (const Case& c : flushes) {
        SCOPED_TRACE(c.what);
        std::vector<gpu::mojom::DeferredRequest> requests;
        EXPECT_FALSE(gpu::mojom::DecodeFlushDeferredRequests(WithPayload(3, c.payload), &requests, &error));
        EXPECT_EQ(error, c.error);
    }

    blink::mojom::NativeEmbedTouchEvent touch;
    touch.embed_id = "1";
    const Bytes event = blink::mojom::EncodeSetNativeEmbedTouchEvent(touch).payload;
    std::optional<blink::mojom::NativeEmbedTouchEvent> out;
    // Offset 24 is the event's pointer to embed_id. The event itself may be absent, but an event
    // that is present must have its id.
    EXPECT_FALSE(blink::mojom::DecodeSetNativeEmbedTouchEvent(WithPayload(3, Patched(event, 24, {0, 0, 0, 0, 0, 0, 0, 0})),
                                                              &out, &error));
    EXPECT_EQ(error, "Validation failed for blink.mojom.WidgetInputHandlerHost method 3: unexpected null pointer");
    // Offset 16 is the size in the event's own header, not the root's; 56 in place of 48 is
    // refused.
    EXPECT_FALSE(blink::mojom::DecodeSetNativeEmbedTouchEvent(WithPayload(3, Patched(event, 16, {56, 0, 0, 0})), &out,
                                                              &error));
    EXPECT_EQ(error, "Validation failed for blink.mojom.WidgetInputHandlerHost method 3: unexpected struct size");
}

}  // namespace

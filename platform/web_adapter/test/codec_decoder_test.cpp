// The video decoder over libavcodec on the H.264 stream of the test clip:
// outputs equal a reference decode of the same bytes (Y-plane checksums),
// a flush drops what was queued, an error is reported and release after it
// leaves no thread.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}
#include <dirent.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "gl_support.h"
#include "mivo_adapter_helper.h"
#include "web_adapter_testing.h"

namespace MIVO {
namespace Pexa {
namespace {

// One access unit as the decoder takes it, with its presentation time in microseconds.
struct Packet {
    std::vector<uint8_t> data;
    int64_t pts;
};

// The clip's elementary stream cut into access units by libavcodec's parser.
std::vector<Packet> ReadAccessUnits()
{
    std::ifstream in(std::string(WEB_MEDIA_DIR) + "/clip.h264", std::ios::binary);
    std::vector<uint8_t> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Packet> packets;
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    size_t at = 0;
    int64_t pts = 0;
    // The parser hands out a unit only once it has seen where the next one begins, so the last
    // unit is still inside it when the bytes run out. The loop therefore goes on with null input
    // of size 0 until such a call gives nothing back.
    while (true) {
        uint8_t* out = nullptr;
        int outSize = 0;
        bool end = at >= stream.size();
        int used = av_parser_parse2(parser, context, &out, &outSize, end ? nullptr : stream.data() + at,
                                    end ? 0 : static_cast<int>(stream.size() - at), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        // A call may consume bytes without completing a unit, or stop short of the end of the
        // input; advancing by what was used keeps both cases in step.
        at += static_cast<size_t>(used);
        if (outSize > 0) {
            // The bytes are copied because the memory behind out belongs to the parser or the
            // stream, and the next parse call may reuse it.
            packets.push_back({std::vector<uint8_t>(out, out + outSize), pts});
            // Units are stamped in stream order, 40 ms apart: the first gets 0, the fourth 120000.
            // The tests expect outputs at the same steps, which holds as long as the clip's frames
            // are shown in the order they are decoded.
            pts += 40000;
        }
        if (end && outSize == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return packets;
}

// FNV-1a over the Y plane in 8-byte words, as the decoder records it.
std::string Checksum(const AVFrame* frame)
{
    uint64_t hash = 14695981039346656037ull;
    for (int row = 0; row < frame->height; ++row) {
        // Rows are found through linesize, which may be larger than the width; hashing stops at
        // the width, so padding bytes never enter the sum.
        const uint8_t* line = frame->data[0] + static_cast<ptrdiff_t>(row) * frame->linesize[0];
        int at = 0;
        for (; at + 8 <= frame->width; at += 8) {
            uint64_t word = 0;
            // The copy reads eight bytes from any alignment. The word's value depends on the
            // machine's byte order, which does no harm while both sums are made on the same
            // machine.
            std::memcpy(&word, line + at, 8);
            hash = (hash ^ word) * 1099511628211ull;
        }
        // Takes the pixels left over when the width is no multiple of 8. At the clip's width of
        // 320 a row is exactly 40 words and this loop does not run.
        for (; at < frame->width; ++at) {
            hash = (hash ^ line[at]) * 1099511628211ull;
        }
    }
    // The text has to match the decoder's own record character for character, since the tests
    // compare the two lists as strings. With the pts in it, a right picture at a wrong time also
    // fails.
    return "codec.output pts=" + std::to_string(frame->pts) + " y=" + std::to_string(hash);
}

// Decodes the units directly with libavcodec and returns one checksum line per frame, in output
// order. Because it uses none of the adapter's code, a difference points at how the adapter feeds,
// flushes or records.
std::vector<std::string> ReferenceDecode(const std::vector<Packet>& packets)
{
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    // A single thread keeps the decode on the calling thread, so the reference adds no threads to
    // the counts some tests take.
    context->thread_count = 1;
    avcodec_open2(context, context->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::vector<std::string> sums;
    auto drain = [&] {
        // Any nonzero result ends the loop, be it a need for more input, the end of the stream or
        // an error; a failed decode shows as missing lines in the result.
        while (avcodec_receive_frame(context, frame) == 0) {
            sums.push_back(Checksum(frame));
            av_frame_unref(frame);
        }
    };
    for (const Packet& unit : packets) {
        // The packet gets its own padded, reference-counted buffer, as libavcodec requires. The
        // decoder keeps its own reference if it needs the data, so the packet can be unreferenced
        // and reused at once.
        av_new_packet(packet, static_cast<int>(unit.data.size()));
        std::memcpy(packet->data, unit.data.data(), unit.data.size());
        packet->pts = unit.pts;
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        drain();
    }
    // A null packet puts the decoder into draining mode, which brings out frames it still holds
    // back; without it the tail of the list could be missing.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return sums;
}

// Counts this process's threads through Linux's /proc, which has one directory entry per live
// thread.
size_t ThreadCount()
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        // The comparison adds 1 for a thread entry and 0 for the two dot entries.
        count += entry->d_name[0] != '.';
    }
    closedir(tasks);
    return count;
}

// The count once threads that are on their way out (an earlier test's) are
// gone: two reads 20 ms apart agree.
size_t SettledThreadCount()
{
    size_t count = ThreadCount();
    // Gives up after 100 rounds, about two seconds, and then returns the last count read, settled
    // or not.
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        size_t again = ThreadCount();
        if (again == count) {
            break;
        }
        count = again;
    }
    return count;
}

// Writes down each callback under a mutex and does nothing else, so that the test's own thread can
// decide when to answer. Errors, inputs and outputs wake a waiting test.
class Recorder : public CodecAdapterCallback {
public:
    void OnError(ErrorType, int32_t code) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        errors.push_back(code);
        changed.notify_all();
    }
    void OnStreamChanged(const CodecFormat& format) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // No notify here: the waits in these tests look at inputs, outputs and errors, not at
        // formats.
        formats.push_back(format);
    }
    void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        inputs.push_back({index, buffer});
        changed.notify_all();
    }
    void OnNeedOutputData(uint32_t index, BufferInfo info, int32_t flags) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        outputs.push_back({index, info, flags});
        changed.notify_all();
    }

    // An offered input slot. The index is what CodecQueueInput wants back, and the buffer tells
    // where the bytes go and how many fit.
    struct Input {
        uint32_t index;
        CodecBufferAdapter buffer;
    };
    struct Output {
        uint32_t index;
        BufferInfo info;
        int32_t flags;
    };
    // Guards the containers below, which the callbacks fill and the tests empty. It must not be
    // held across a call into the codec, see Run.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Input> inputs;
    std::deque<Output> outputs;
    std::vector<int32_t> errors;
    std::vector<CodecFormat> formats;
};

// Gives each test a decoder that is already started with a Recorder attached. The calls in SetUp
// are in the order the decoder demands; CodecRefusalTest covers what is refused.
class CodecTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::AdapterTestFace::Reset();
        // Has to follow Reset. After Reset alone no codec.output lines are recorded, and Checksums
        // would come back empty.
        Testing::AdapterTestFace::RecordFrames();
        codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
        ASSERT_NE(codec, nullptr);
        ASSERT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
        ASSERT_EQ(codec->CodecRegisterCallback(recorder), DECODER_OK);
        // This is the clip's real size, which is why the first test can expect that no format
        // change is announced.
        ASSERT_EQ(codec->CodecApplyFormat({320, 240}), DECODER_OK);
        ASSERT_EQ(codec->CodecPrepare(), DECODER_OK);
        ASSERT_EQ(codec->CodecStart(), DECODER_OK);
    }

    // Feeds the units (then end of stream when asked) and returns every
    // output, dropping them as they come; stops at end of stream or error.
    std::vector<Recorder::Output> Run(const std::vector<Packet>& units, bool endOfStream)
    {
        std::vector<Recorder::Output> outputs;
        size_t next = 0;
        bool sentEos = false;
        bool first = true;
        std::unique_lock<std::mutex> lock(recorder->mutex);
        while (true) {
            // An offered input counts as a reason to wake only while there is something left to
            // feed. Otherwise the slots offered after the last unit would keep the condition true
            // and the loop would spin instead of waiting for outputs.
            bool woke = recorder->changed.wait_for(lock, std::chrono::seconds(10), [&] {
                return !recorder->outputs.empty() || !recorder->errors.empty() ||
                       (!recorder->inputs.empty() && (next < units.size() || (endOfStream && !sentEos)));
            });
            // A timeout and an error both end the run quietly with the outputs so far; the tests
            // notice through the output count or the recorded errors.
            if (!woke || !recorder->errors.empty()) {
                break;
            }
            while (!recorder->outputs.empty()) {
                Recorder::Output output = recorder->outputs.front();
                recorder->outputs.pop_front();
                outputs.push_back(output);
                // The callbacks take this same mutex. Holding it during a codec call would
                // deadlock if that call made a callback itself or waited for one in progress.
                lock.unlock();
                EXPECT_EQ(codec->CodecReturnOutput(output.index, false), DECODER_OK);
                lock.lock();
                // The end-of-stream output is returned to the codec like the others and is also
                // the last entry of the result, so 50 frames give 51 outputs.
                if (output.flags == CODEC_BUFFER_FLAG_EOS) {
                    return outputs;
                }
            }
            while (!recorder->inputs.empty() && (next < units.size() || (endOfStream && !sentEos))) {
                // The entry is copied and popped before the lock is dropped, because a callback
                // may change the deque while the unit is being queued.
                Recorder::Input input = recorder->inputs.front();
                recorder->inputs.pop_front();
                lock.unlock();
                int32_t queued = DECODER_OK;
                if (next < units.size()) {
                    const Packet& unit = units[next++];
                    EXPECT_GE(input.buffer.bufferSize, unit.data.size());
                    std::memcpy(input.buffer.addr, unit.data.data(), unit.data.size());
                    // The first unit of each Run carries the codec data flag. As the variable is
                    // local, a second Run after a flush starts with that flag again.
                    queued = codec->CodecQueueInput(input.index, unit.pts, static_cast<uint32_t>(unit.data.size()),
                                                    first ? CODEC_BUFFER_FLAG_CODEC_DATA : CODEC_BUFFER_FLAG_NONE);
                    first = false;
                } else {
                    // End of stream goes in a slot of its own with size 0, after the last unit;
                    // sentEos keeps it from being queued twice.
                    queued = codec->CodecQueueInput(input.index, 0, 0, CODEC_BUFFER_FLAG_EOS);
                    sentEos = true;
                }
                lock.lock();
                // A decoder that has just met an error may refuse input before
                // its error callback arrives; the wait above then sees it, and
                // the tests check outputs and errors.
                if (queued != DECODER_OK) {
                    // Leaves only the inner loop. The refused unit is not tried again, since next
                    // has already moved past it.
                    break;
                }
            }
            // Without end of stream the run returns as soon as the last unit is queued and does
            // not wait for its outputs, so the decoder may still be busy. The flush test needs
            // just that state.
            if (!endOfStream && next == units.size()) {
                break;
            }
        }
        return outputs;
    }

    // Picks the decoder's frame records out of all recorded adapter calls, in the order they were
    // made.
    std::vector<std::string> Checksums()
    {
        std::vector<std::string> sums;
        for (const std::string& call : Testing::AdapterTestFace::Calls()) {
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix.
            if (call.rfind("codec.output", 0) == 0) {
                sums.push_back(call);
            }
        }
        return sums;
    }

    // Declared before the codec and so destroyed after it: the fixture's hold on the recorder
    // outlasts the decoder that calls it.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::unique_ptr<MediaCodecDecoderAdapter> codec;
};

TEST_F(CodecTest, OutputsEqualAReferenceDecodeOfTheSameBytes)
{
    auto units = ReadAccessUnits();
    // Fixes the number of units in the clip; the expected output counts here and in the flush test
    // rest on it.
    ASSERT_EQ(units.size(), 50u);
    auto outputs = Run(units, true);
    ASSERT_FALSE(outputs.empty());
    EXPECT_EQ(outputs.back().flags, static_cast<int32_t>(CODEC_BUFFER_FLAG_EOS));
    EXPECT_EQ(outputs.size(), 51u);  // fifty frames, then end of stream
    // Stops one short of the end because the last entry is the end of stream, which holds no
    // picture.
    for (size_t at = 0; at + 1 < outputs.size(); ++at) {
        EXPECT_EQ(outputs[at].info.presentationTimeUs, static_cast<int64_t>(at) * 40000);
        // A 4:2:0 picture: 76800 bytes of luma and two chroma planes of 19200 bytes each, 115200
        // in all.
        EXPECT_EQ(outputs[at].info.size, 320 * 240 * 3 / 2);
    }
    EXPECT_EQ(Checksums(), ReferenceDecode(units));
    CodecFormat format;
    ASSERT_EQ(codec->CodecReadOutputFormat(format), DECODER_OK);
    EXPECT_EQ(format.width, 320);
    EXPECT_EQ(format.height, 240);
    EXPECT_TRUE(recorder->formats.empty()) << "the configured size was the stream's";
}

TEST_F(CodecTest, FlushDropsQueuedInputAndDecodingResumesAfterStart)
{
    auto units = ReadAccessUnits();
    // Ten of the fifty units, fed without end of stream, leave the decoder in the middle of the
    // stream when the flush comes.
    std::vector<Packet> head(units.begin(), units.begin() + 10);
    Run(head, false);
    ASSERT_EQ(codec->CodecFlush(), DECODER_OK);
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        // Slots offered and outputs announced before the flush are no longer valid. Left in place,
        // the next Run would answer with their old indices.
        recorder->inputs.clear();
        recorder->outputs.clear();
    }
    // Forgets the frames recorded from the first ten units, so that the checksums compared at the
    // end come from the second decode alone.
    Testing::AdapterTestFace::ClearCalls();
    // Nothing is offered or announced while flushed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        EXPECT_TRUE(recorder->inputs.empty());
        EXPECT_TRUE(recorder->outputs.empty());
    }
    // A flushed decoder takes no input until it is started again.
    EXPECT_NE(codec->CodecQueueInput(0, 0, 10, 0), DECODER_OK);
    ASSERT_EQ(codec->CodecStart(), DECODER_OK);
    // From the first key frame again: the whole stream decodes as it did.
    auto outputs = Run(units, true);
    EXPECT_EQ(outputs.size(), 51u);
    EXPECT_EQ(Checksums(), ReferenceDecode(units));
}

TEST_F(CodecTest, AnErrorIsReportedAndReleaseLeavesNoThread)
{
    // The decoder made by SetUp goes first; its threads would otherwise be part of the baseline
    // and hide a leak or fake one.
    codec.reset();
    size_t before = SettledThreadCount();
    codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
    ASSERT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
    recorder = std::make_shared<Recorder>();
    ASSERT_EQ(codec->CodecRegisterCallback(recorder), DECODER_OK);
    ASSERT_EQ(codec->CodecApplyFormat({320, 240}), DECODER_OK);
    ASSERT_EQ(codec->CodecPrepare(), DECODER_OK);
    ASSERT_EQ(codec->CodecStart(), DECODER_OK);
    // Shows that a running decoder does add to the count; without this, the comparison after the
    // release would prove nothing.
    EXPECT_GT(ThreadCount(), before);
    // A stream whose parameter set is garbage.
    Packet junk {{0, 0, 0, 1, 0x67, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0x65, 0xff, 0xff}, 0};
    std::vector<Packet> units(8, junk);
    // The returned outputs are of no interest here: Run stops at the first error it sees, and the
    // check below makes sure there was one.
    Run(units, true);
    {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        ASSERT_FALSE(recorder->errors.empty());
    }
    // After an error the decoder refuses input although it has not been released yet.
    EXPECT_EQ(codec->CodecQueueInput(0, 0, 1, 0), DECODER_ERROR);
    EXPECT_EQ(codec->CodecRelease(), DECODER_OK);
    // A thread joined by the release may still be listed for a moment.
    size_t after = ThreadCount();
    // Allows up to two seconds for the count to come back to the baseline and leaves early once it
    // has.
    for (int i = 0; i < 100 && after != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = ThreadCount();
    }
    EXPECT_EQ(after, before);
    // A release is final: the same object cannot be started again.
    EXPECT_EQ(codec->CodecStart(), DECODER_ERROR);
}

// A rendered output reaches the native image: sampled through its external
// texture at 4 x 4 points, it is the reference decode converted to RGBA.
TEST_F(CodecTest, ARenderedOutputIsTheFrameInTheNativeImage)
{
    GlContext gl;
    if (!gl.ok) {
        GTEST_SKIP() << "no surfaceless EGL display here";
    }
    auto image = MivoAdapterHelper::GetInstance()->CreateNativeImageAdapter();
    ASSERT_NE(image, nullptr);
    GLuint external = 0;
    glGenTextures(1, &external);
    image->AttachToTexture(external, TEXTURE_EXTERNAL_OES);
    // The window has to be set before the output is returned with render set to true further down,
    // as that is the moment the picture is drawn.
    ASSERT_EQ(codec->CodecSetOutputWindow(image->AquireNativeWindowFromNativeImage()), DECODER_OK);

    auto units = ReadAccessUnits();
    std::vector<Packet> first(units.begin(), units.begin() + 1);
    Recorder::Output output {};
    {
        std::unique_lock<std::mutex> lock(recorder->mutex);
        // Waits for a slot by hand instead of using Run, because Run returns outputs without
        // rendering them.
        ASSERT_TRUE(recorder->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !recorder->inputs.empty(); }));
        Recorder::Input input = recorder->inputs.front();
        recorder->inputs.pop_front();
        std::memcpy(input.buffer.addr, first[0].data.data(), first[0].data.size());
        lock.unlock();
        ASSERT_EQ(codec->CodecQueueInput(input.index, 0, static_cast<uint32_t>(first[0].data.size()), 8), DECODER_OK);
        lock.lock();
        ASSERT_TRUE(recorder->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !recorder->outputs.empty(); }));
        // Copied while the lock is held. The index stays valid after that because the output has
        // not been returned yet.
        output = recorder->outputs.front();
    }
    ASSERT_EQ(codec->CodecReturnOutput(output.index, true), DECODER_OK);
    EXPECT_EQ(eglGetCurrentContext(), gl.context) << "the caller's context is restored";
    // Brings the rendered picture into the attached external texture, so it must come between the
    // rendering and the sampling.
    ASSERT_EQ(image->UpdateSurfaceImage(), 0);
    std::vector<uint8_t> sampled = SampleExternal(external);

    // The reference: the first frame decoded and converted as the codec does.
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264));
    avcodec_open2(context, context->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, static_cast<int>(first[0].data.size()));
    std::memcpy(packet->data, first[0].data.data(), first[0].data.size());
    avcodec_send_packet(context, packet);
    // Sent directly after the only packet so that the frame comes out even if the decoder would
    // rather wait for more input.
    avcodec_send_packet(context, nullptr);
    AVFrame* frame = av_frame_alloc();
    ASSERT_EQ(avcodec_receive_frame(context, frame), 0);
    std::vector<uint8_t> rgba(320 * 240 * 4);
    // Source and target have the same size, so nothing is scaled and the call only converts the
    // colours to RGBA.
    SwsContext* scaler = sws_getContext(320, 240, static_cast<AVPixelFormat>(frame->format), 320, 240, AV_PIX_FMT_RGBA,
                                        SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {rgba.data(), nullptr, nullptr, nullptr};
    int strides[4] = {320 * 4, 0, 0, 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, 240, planes, strides);
    // Sample (i, j) of the 4 x 4 target is the texel at the centre of its
    // cell; the first uploaded row is texture row 0, read back as row 0.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // A cell is 320 / 4 = 80 texels wide and 240 / 4 = 60 high, so the centres lie at
            // column 40 + 80c and row 30 + 60r. For row 1, column 2 that is row 90, column 200, at
            // byte (90 * 320 + 200) * 4 = 116000.
            size_t texel = (static_cast<size_t>(30 + 60 * row) * 320 + 40 + 80 * column) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                // A difference of 1 is allowed for rounding on the way through the texture. Alpha
                // is not compared.
                EXPECT_NEAR(sampled[(row * 4 + column) * 4 + channel], rgba[texel + channel], 1)
                    << row << "," << column << " channel " << channel;
            }
        }
    }
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    // The decoder that draws into the window is released before the image the window came from,
    // and the texture goes last.
    codec->CodecRelease();
    image->ReleaseImage();
    glDeleteTextures(1, &external);
}

// A caller without a thread of its own: it fills and queues each offered
// slot and drops each output from inside the callbacks. `act` runs once,
// inside the callback of the chosen output (or of the first error), where
// it may flush, stop or release the decoder.
class InlineCaller : public CodecAdapterCallback {
public:
    explicit InlineCaller(std::vector<Packet> units) : units(std::move(units)) {}

    void OnError(ErrorType, int32_t) override
    {
        // Counted on entry, before Act can run, so the callback that carries the action is already
        // part of callsAtAct and does not look like a late one.
        ++calls;
        if (actOnError && act) {
            Act();
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++errors;
        changed.notify_all();
    }
    void OnStreamChanged(const CodecFormat&) override { ++calls; }
    void OnNeedInputData(uint32_t index, CodecBufferAdapter buffer) override
    {
        ++calls;
        std::unique_lock<std::mutex> lock(mutex);
        // The end of stream counts as one more unit: with 50 units, next is 50 when it is queued
        // and 51 afterwards. Slots offered from then on are left unanswered.
        if (next > units.size()) {
            return;  // end of stream was queued
        }
        uint32_t size = 0;
        int64_t pts = 0;
        uint32_t flags = CODEC_BUFFER_FLAG_EOS;
        if (next < units.size()) {
            const Packet& unit = units[next];
            size = static_cast<uint32_t>(unit.data.size());
            // An empty vector may have a null data pointer, which memcpy must not be given even
            // for size 0. The empty unit is still queued, with size 0 and without the
            // end-of-stream flag.
            if (size > 0) {
                std::memcpy(buffer.addr, unit.data.data(), size);
            }
            pts = unit.pts;
            flags = next == 0 ? CODEC_BUFFER_FLAG_CODEC_DATA : CODEC_BUFFER_FLAG_NONE;
        }
        // Advanced before the lock is dropped, so a callback that arrives during CodecQueueInput
        // takes the following unit and not the same one again.
        ++next;
        lock.unlock();
        // Refused only once the decoder met an error.
        int32_t queued = codec->CodecQueueInput(index, pts, size, flags);
        lock.lock();
        // Adds 1 when the decoder did not accept the input; runs without an error expect this to
        // stay 0.
        refused += queued != DECODER_OK;
    }
    void OnNeedOutputData(uint32_t index, BufferInfo, int32_t flags) override
    {
        ++calls;
        // The slot is given back before the action runs, so a flush, stop or release made there
        // does not find this output still outstanding with the caller.
        EXPECT_EQ(codec->CodecReturnOutput(index, false), DECODER_OK);
        size_t count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            count = ++outputs;
            ended = ended || flags == CODEC_BUFFER_FLAG_EOS;
            changed.notify_all();
        }
        // Runs after the lock is released because Act, and Rewind inside one of the actions, take
        // the same non-recursive mutex. The output count is never set back, so it equals actAt
        // only once, even when the stream is decoded twice.
        if (!actOnError && act && count == actAt) {
            Act();
        }
    }

    // Feeds the stream again from its start.
    void Rewind()
    {
        std::lock_guard<std::mutex> lock(mutex);
        next = 0;
        ended = false;
    }
    // The predicate runs with the mutex held and may read the guarded fields directly, but must
    // not lock it again. Returns false after ten seconds.
    template <typename Predicate>
    bool WaitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), predicate);
    }
    // The callbacks made since the action, once 50 ms passed.
    int CallsAfterAct()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return calls.load() - callsAtAct.load();
    }

    // Not owned: the test keeps the decoder and has to set this before starting it, since the
    // first callback already uses it.
    MediaCodecDecoderAdapter* codec = nullptr;
    std::function<int32_t()> act;
    size_t actAt = 0;
    bool actOnError = false;
    std::atomic<int> calls {0};
    // A value of -1 means that the action has not finished; tests wait for it to reach 0 or more.
    std::atomic<int> callsAtAct {-1};
    std::atomic<int32_t> actResult {-1};

    std::mutex mutex;
    std::condition_variable changed;
    const std::vector<Packet> units;
    size_t next = 0;
    size_t outputs = 0;
    int errors = 0;
    int refused = 0;
    bool ended = false;

private:
    void Act()
    {
        // The result is stored before callsAtAct, so whoever sees callsAtAct change also sees the
        // final result.
        actResult = act();
        callsAtAct = calls.load();
        // The two values are atomic, but the lock is still needed: without it the notify could
        // fall between a waiter's check and its sleep, and be missed.
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    }
};

// What the action does to the decoder from within the callback.
enum class Inside { NOTHING, FLUSH, STOP, FLUSH_AND_START, RELEASE };

// Driven from inside its own callbacks, the decoder decodes the stream as
// the reference does, also after an empty input; a flush or stop made there delivers nothing more
// until start, after which the stream decodes again from its start; a
// release made there (also from the error callback) delivers nothing more
// and its thread ends by itself.
TEST(CodecReentryTest, FlushStopAndReleaseFromInsideACallback)
{
    auto units = ReadAccessUnits();
    auto reference = ReferenceDecode(units);
    Packet junk {{0, 0, 0, 1, 0x67, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1, 0x65, 0xff, 0xff}, 0};
    // Here the empty unit comes first and takes the codec data flag, so the real first unit goes
    // in without it. The frames must still equal the reference.
    std::vector<Packet> emptyFirst(1, Packet {{}, 0});
    emptyFirst.insert(emptyFirst.end(), units.begin(), units.end());
    struct Case {
        const char* name;
        Inside inside;
        // A reference, also to the temporary vector of the last case. Brace initialisation of the
        // aggregate extends that temporary's life to that of the array; a constructor or a
        // container of cases would leave it dangling.
        const std::vector<Packet>& feed;
        bool onError;
    } cases[] = {
        {"nothing", Inside::NOTHING, units, false},
        {"nothing, after an empty input", Inside::NOTHING, emptyFirst, false},
        {"flush", Inside::FLUSH, units, false},
        {"stop", Inside::STOP, units, false},
        {"flush then start", Inside::FLUSH_AND_START, units, false},
        {"release", Inside::RELEASE, units, false},
        {"release on error", Inside::RELEASE, std::vector<Packet>(8, junk), true},
    };
    auto checksums = [] {
        std::vector<std::string> sums;
        for (const std::string& call : Testing::AdapterTestFace::Calls()) {
            if (call.rfind("codec.output", 0) == 0) {
                sums.push_back(call);
            }
        }
        return sums;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Testing::AdapterTestFace::Reset();
        Testing::AdapterTestFace::RecordFrames();
        // Taken before the decoder exists, so the release cases can tell when its threads are
        // gone.
        size_t threadsBefore = SettledThreadCount();
        auto codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
        auto caller = std::make_shared<InlineCaller>(test.feed);
        caller->codec = codec.get();
        // The action comes with the fifth output, well before the fifty frames are through, so
        // that there is something left to cut off.
        caller->actAt = 5;
        caller->actOnError = test.onError;
        switch (test.inside) {
            case Inside::NOTHING:
                break;
            case Inside::FLUSH:
                caller->act = [&] { return codec->CodecFlush(); };
                break;
            case Inside::STOP:
                caller->act = [&] { return codec->CodecStop(); };
                break;
            case Inside::FLUSH_AND_START:
                // The caller is captured by reference. A copy of the shared pointer would be kept
                // inside the caller's own member, and the object would never be freed.
                caller->act = [&] {
                    int32_t flushed = codec->CodecFlush();
                    // Between flush and start nothing is delivered, so this is the point to drop
                    // the records of the first frames and to rewind. Done after the start, the
                    // first slot offered could get a unit from the middle of the stream.
                    Testing::AdapterTestFace::ClearCalls();
                    caller->Rewind();
                    return flushed == DECODER_OK ? codec->CodecStart() : flushed;
                };
                break;
            case Inside::RELEASE:
                caller->act = [&] { return codec->CodecRelease(); };
                break;
        }
        ASSERT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
        ASSERT_EQ(codec->CodecRegisterCallback(caller), DECODER_OK);
        ASSERT_EQ(codec->CodecApplyFormat({320, 240}), DECODER_OK);
        ASSERT_EQ(codec->CodecPrepare(), DECODER_OK);
        ASSERT_EQ(codec->CodecStart(), DECODER_OK);

        if (test.inside == Inside::NOTHING || test.inside == Inside::FLUSH_AND_START) {
            ASSERT_TRUE(caller->WaitFor([&] { return caller->ended; }));
            EXPECT_EQ(checksums(), reference);
            // With no action set the result keeps its initial -1.
            EXPECT_EQ(caller->actResult.load(), test.inside == Inside::NOTHING ? -1 : DECODER_OK);
            std::lock_guard<std::mutex> lock(caller->mutex);
            EXPECT_EQ(caller->errors, 0);
            EXPECT_EQ(caller->refused, 0);
            continue;
        }
        ASSERT_TRUE(caller->WaitFor([&] { return caller->callsAtAct.load() >= 0; }));
        EXPECT_EQ(caller->actResult.load(), DECODER_OK);
        // A callback that still arrived after the flush, stop or release would make this
        // difference greater than 0.
        EXPECT_EQ(caller->CallsAfterAct(), 0);
        if (test.inside == Inside::RELEASE) {
            EXPECT_EQ(codec->CodecQueueInput(0, 0, 1, 0), DECODER_ERROR);
            EXPECT_EQ(codec->CodecStart(), DECODER_ERROR);
            // The worker ends by itself, without a join.
            size_t threads = ThreadCount();
            // A release made on the worker's own thread cannot wait for that thread to end, so the
            // count is polled for up to two seconds.
            for (int i = 0; i < 100 && threads != threadsBefore; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                threads = ThreadCount();
            }
            EXPECT_EQ(threads, threadsBefore);
            EXPECT_EQ(codec->CodecRelease(), DECODER_OK);
            codec.reset();
            continue;
        }
        // Flushed or stopped: start resumes from the stream's start.
        {
            std::lock_guard<std::mutex> lock(caller->mutex);
            // Confirms that the action cut the stream short; otherwise the second decode would not
            // show a resumption.
            EXPECT_FALSE(caller->ended);
        }
        Testing::AdapterTestFace::ClearCalls();
        caller->Rewind();
        // Start alone is enough after a flush and after a stop alike; neither needs another
        // prepare.
        ASSERT_EQ(codec->CodecStart(), DECODER_OK);
        ASSERT_TRUE(caller->WaitFor([&] { return caller->ended; }));
        EXPECT_EQ(checksums(), reference);
        EXPECT_EQ(codec->CodecRelease(), DECODER_OK);
    }
}

// The bridge relies on this: a flush from another thread returns only once
// the callback in progress returned, and nothing offered or announced
// before it is called back after it.
TEST(CodecReentryTest, AFlushFromAnotherThreadWaitsForTheCallbackInProgress)
{
    auto codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
    auto caller = std::make_shared<InlineCaller>(ReadAccessUnits());
    caller->codec = codec.get();
    caller->actAt = 3;
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool leave = false;
    // Holds the callback of the third output open until the test sets leave, which makes a
    // callback in progress that lasts as long as the test wants. The mutex is the test's own, so
    // the caller's fields stay reachable meanwhile.
    caller->act = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [&] { return leave; });
        return DECODER_OK;
    };
    ASSERT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
    ASSERT_EQ(codec->CodecRegisterCallback(caller), DECODER_OK);
    ASSERT_EQ(codec->CodecApplyFormat({320, 240}), DECODER_OK);
    ASSERT_EQ(codec->CodecPrepare(), DECODER_OK);
    ASSERT_EQ(codec->CodecStart(), DECODER_OK);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::atomic<bool> flushed {false};
    std::thread flusher([&] {
        EXPECT_EQ(codec->CodecFlush(), DECODER_OK);
        flushed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The flush has had 50 ms and must still be waiting, since the callback has not been let go.
    EXPECT_FALSE(flushed.load());
    {
        std::lock_guard<std::mutex> lock(mutex);
        leave = true;
        changed.notify_all();
    }
    // Joined only after leave is set; in the other order the flush would wait for the callback and
    // the test for the flush.
    flusher.join();
    EXPECT_TRUE(flushed.load());
    // The flush returned after the callback did, so callsAtAct has its final value here.
    EXPECT_EQ(caller->CallsAfterAct(), 0);
    EXPECT_EQ(codec->CodecRelease(), DECODER_OK);
}

TEST(CodecRecordingTest, NoFrameRecordsUnlessAsked)
{
    // Reset without RecordFrames is the point of this test: decoding then leaves no checksum lines
    // behind.
    Testing::AdapterTestFace::Reset();
    auto codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
    auto recorder = std::make_shared<Recorder>();
    ASSERT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
    codec->CodecRegisterCallback(recorder);
    codec->CodecApplyFormat({320, 240});
    codec->CodecPrepare();
    codec->CodecStart();
    auto units = ReadAccessUnits();
    {
        std::unique_lock<std::mutex> lock(recorder->mutex);
        ASSERT_TRUE(recorder->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !recorder->inputs.empty(); }));
        auto input = recorder->inputs.front();
        std::memcpy(input.buffer.addr, units[0].data.data(), units[0].data.size());
        lock.unlock();
        codec->CodecQueueInput(input.index, 0, static_cast<uint32_t>(units[0].data.size()), 8);
        lock.lock();
        // Waiting for an output makes sure that a frame was really decoded; without it the loop
        // below could pass simply because nothing had happened yet.
        ASSERT_TRUE(recorder->changed.wait_for(lock, std::chrono::seconds(5), [&] { return !recorder->outputs.empty(); }));
    }
    for (const std::string& call : Testing::AdapterTestFace::Calls()) {
        EXPECT_NE(call.rfind("codec.output", 0), 0u) << call;
    }
}

TEST(CodecRefusalTest, MimeAndOrderOfCalls)
{
    auto codec = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(codec->CodecStart(), DECODER_ERROR);
    // A refused type does not use up the object: the same decoder accepts video/avc a few lines
    // further down.
    EXPECT_EQ(codec->CodecCreateForMime("video/vp9"), DECODER_ERROR);
    EXPECT_EQ(codec->CodecCreateForMime("audio/mp4a-latm"), DECODER_ERROR);
    // A second adapter is needed because each one accepts a single successful create.
    auto hevc = MivoAdapterHelper::GetInstance()->CreateMediaCodecDecoderAdapter();
    EXPECT_EQ(hevc->CodecCreateForMime("video/hevc"), DECODER_OK);
    EXPECT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_OK);
    EXPECT_EQ(codec->CodecCreateForMime("video/avc"), DECODER_ERROR);  // once
    EXPECT_EQ(codec->CodecRegisterCallback(nullptr), DECODER_ERROR);
    EXPECT_EQ(codec->CodecPrepare(), DECODER_ERROR);  // not configured
    EXPECT_EQ(codec->CodecApplyFormat({0, 240}), DECODER_ERROR);
    EXPECT_EQ(codec->CodecApplyFormat({320, 240}), DECODER_OK);
    EXPECT_EQ(codec->CodecQueueInput(0, 0, 1, 0), DECODER_ERROR);  // not started
    EXPECT_EQ(codec->CodecReturnOutput(0, false), DECODER_ERROR);
    EXPECT_EQ(codec->CodecSetOutputWindow(nullptr), DECODER_ERROR);
    // Prepare and start succeed although the only callback offered was null and refused, so a
    // callback is not a condition for either.
    EXPECT_EQ(codec->CodecPrepare(), DECODER_OK);
    EXPECT_EQ(codec->CodecStart(), DECODER_OK);
    EXPECT_EQ(codec->CodecQueueInput(9, 0, 1, 0), DECODER_ERROR);          // no such slot
    // 64u << 20 is 67108864 bytes; a size larger than the slot is refused and not cut down.
    EXPECT_EQ(codec->CodecQueueInput(0, 0, 64u << 20, 0), DECODER_ERROR);  // beyond its capacity
    EXPECT_EQ(codec->CodecRelease(), DECODER_OK);
    EXPECT_EQ(codec->CodecRelease(), DECODER_OK);  // twice is harmless
}

}  // namespace
}  // namespace Pexa
}  // namespace MIVO

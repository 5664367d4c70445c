// The kit driver's GPU-service stand-in: `kit_driver gpu-decode --clip
// <file>` decodes a clip through the GPU media client's decoder on the
// platform codec, samples every frame's shared image as the compositor
// does, and checks it against a libavcodec plus libswscale decode of the
// same bytes. One line per frame, a summary, and exit status 0 only when
// the frames come in timestamp order, their count is the stream's and
// each is within 38 dB PSNR of the reference. A relative clip name is
// looked for in the build's clip directory too. `kit_driver media play
// --clip <file>` plays a clip through the platform-player renderer.
// `kit_driver verify --host <name> --chain <pem> [--roots <pem>]` verifies
// a chain (leaf first) for a host with the kit's verifier, as the network
// stack asks it: one line with the status bits and the net error, exit
// status 0 only when the chain verifies. `kit_driver frame --url <url>
// [--size <w>x<h>]` shows a page through the kit's UI loop and the port's
// begin frames in an X window and checks the window against the frame.
// `kit_driver clipboard --text <t> [--html <h>] [--image <w>x<h>]` moves
// records between the kit's clipboard and the pasteboard both ways.
// `kit_driver renderer [--stub <program>]` starts a renderer stub through
// the kit's child-process launcher, reads its answers and reaps it.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "net/cert/cert_verify_proc.h"
#include "port/gpu/ipc/service/command_buffer_stub_mivo.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/media/mojo/services/gpu_mojo_media_client_mivo.h"
#include "tools/kit_driver/clipboard_move.h"
#include "tools/kit_driver/decode_clip.h"
#include "tools/kit_driver/egl_display.h"
#include "tools/kit_driver/media_play.h"
#include "tools/kit_driver/page_frame.h"
#include "tools/kit_driver/renderer_start.h"
#include "tools/kit_driver/texture_readback.h"

namespace {

constexpr double kMinPsnr = 38.0;

struct Shown {
    int64_t pts_us = 0;
    media::VideoPixelFormat format = media::PIXEL_FORMAT_UNKNOWN;
    uint32_t target = 0;
    gfx::Size coded_size;
    gfx::Rect visible_rect;
    std::vector<uint8_t> rgba;
};

// Waits for a task posted to the thread.
template <class F>
void RunOn(base::Thread& thread, F fn)
{
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

std::string FindClip(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 || name.empty() || name[0] == '/') return name;
    return std::string(GPU_DECODE_CLIPS) + "/" + name;
}

std::string FindMediaClip(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 || name.empty() || name[0] == '/') return name;
    return std::string(MEDIA_CLIPS) + "/" + name;
}

const char* FormatName(media::VideoPixelFormat format)
{
    switch (format) {
        case media::PIXEL_FORMAT_ABGR: return "ABGR";
        case media::PIXEL_FORMAT_I420: return "I420";
        case media::PIXEL_FORMAT_NV12: return "NV12";
        default: return "unknown";
    }
}

int GpuDecode(const std::string& clip_path)
{
    kit_driver::Clip clip = kit_driver::ReadClip(clip_path);
    if (clip.units.empty()) {
        std::fprintf(stderr, "kit_driver: cannot read %s\n", clip_path.c_str());
        return 2;
    }
    std::vector<kit_driver::ReferencePicture> reference = kit_driver::DecodeReference(clip);
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    if (!kit_driver::InitializeEglDisplay(&display, &config)) {
        std::fprintf(stderr, "kit_driver: no EGL display\n");
        return 2;
    }
    base::Thread gpu("gpu_main"), decoder_thread("decoder");
    gpu.Start();
    decoder_thread.Start();
    std::unique_ptr<gpu::GpuChannelManager> manager;
    std::unique_ptr<gpu::CommandBufferStub> stub;
    bool ok = false;
    RunOn(gpu, [&] {
        auto context = gpu::SharedContextState::Create(display, config);
        if (!context || !context->MakeCurrent()) return;
        manager = std::make_unique<gpu::GpuChannelManager>(std::move(context));
        stub = std::make_unique<gpu::CommandBufferStub>(manager.get());
        ok = true;
    });
    if (!ok) {
        std::fprintf(stderr, "kit_driver: no GL context\n");
        return 2;
    }

    std::mutex mutex;
    std::vector<Shown> shown;
    std::promise<int32_t> ended;
    std::unique_ptr<media::VideoDecoder> decoder;
    RunOn(decoder_thread, [&] {
        media::VideoDecoderTraits traits;
        traits.gpu_task_runner = gpu.task_runner();
        traits.get_command_buffer_stub_cb = [&stub] { return stub.get(); };
        decoder = media::CreatePlatformVideoDecoder(traits);
        gfx::Size size = reference.empty() ? gfx::Size(640, 360) : gfx::Size(reference[0].width, reference[0].height);
        decoder->Initialize(
            media::VideoDecoderConfig(clip.hevc ? media::kCodecHEVCVideo : media::kCodecH264Video,
                                      clip.hevc ? media::HEVCPROFILE_MAIN : media::H264PROFILE_MAIN, size,
                                      gfx::Rect(size), size),
            false, [](int32_t status) {
                if (status != 0) std::fprintf(stderr, "kit_driver: initialise answered %d\n", status);
            },
            [&](std::shared_ptr<media::VideoFrame> frame) {
                // The compositor stand-in samples it through its mailbox.
                gpu.task_runner()->PostTask([&, frame]() mutable {
                    Shown one;
                    one.pts_us = frame->timestamp().InMicroseconds();
                    one.format = frame->format();
                    one.coded_size = gfx::Size(frame->width(), frame->height());
                    one.visible_rect = frame->visible_rect();
                    gpu::SharedImageBacking backing;
                    if (frame->HasMailboxes() &&
                        manager->shared_image_manager()->Find(frame->mailbox_holders()[0].mailbox, &backing)) {
                        one.target = frame->mailbox_holders()[0].texture_target;
                        manager->GetSharedContextState()->MakeCurrent();
                        GLuint texture = backing.begin_read ? backing.begin_read() : 0;
                        if (texture) {
                            one.rgba = kit_driver::ReadExternalTexture(
                                texture, one.coded_size.width(), one.coded_size.height(), one.visible_rect.x(),
                                one.visible_rect.y(), one.visible_rect.width(), one.visible_rect.height());
                        }
                    }
                    frame.reset();
                    std::lock_guard<std::mutex> lock(mutex);
                    shown.push_back(std::move(one));
                });
            },
            nullptr);
    });
    // Two decodes in flight, as the kit's media service keeps them.
    auto next = std::make_shared<size_t>(0);
    auto in_flight = std::make_shared<int>(0);
    auto feed = std::make_shared<std::function<void()>>();
    *feed = [&, next, in_flight, feed] {
        while (*in_flight < decoder->GetMaxDecodeRequests() && *next <= clip.units.size()) {
            size_t index = (*next)++;
            ++*in_flight;
            if (index == clip.units.size()) {
                decoder->Decode(media::DecoderBuffer::CreateEOSBuffer(), [&](int32_t status) { ended.set_value(status); });
                continue;
            }
            const kit_driver::AccessUnit& unit = clip.units[index];
            auto buffer = media::DecoderBuffer::CopyFrom(unit.data.data(), unit.data.size());
            buffer->set_timestamp(base::TimeDelta::FromMicroseconds(unit.pts_us));
            buffer->set_is_key_frame(unit.key_frame);
            decoder->Decode(buffer, [&, in_flight, feed](int32_t status) {
                if (status != 0) std::fprintf(stderr, "kit_driver: decode answered %d\n", status);
                --*in_flight;
                decoder_thread.task_runner()->PostTask([feed] {
                    if (*feed) (*feed)();
                });
            });
        }
    };
    decoder_thread.task_runner()->PostTask([feed] { (*feed)(); });
    std::future<int32_t> result = ended.get_future();
    bool answered = result.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    int32_t eos_status = answered ? result.get() : -1;
    // The compositor draws what it was given before the decoder goes: the
    // decoder's end gives every undrawn buffer back to the codec.
    RunOn(gpu, [] {});
    RunOn(decoder_thread, [&] {
        *feed = nullptr;
        decoder.reset();
    });
    for (int i = 0; i < 3; ++i) {
        RunOn(decoder_thread, [] {});
        RunOn(gpu, [] {});
    }
    decoder_thread.Stop();

    bool good = answered && eos_status == 0 && shown.size() == reference.size();
    double lowest = 100;
    for (size_t i = 0; i < shown.size(); ++i) {
        const Shown& frame = shown[i];
        double psnr = 0;
        if (i < reference.size() && frame.rgba.size() == reference[i].rgba.size()) {
            psnr = kit_driver::Psnr(frame.rgba, reference[i].rgba);
        }
        bool in_order = i == 0 || frame.pts_us > shown[i - 1].pts_us;
        good = good && in_order && psnr >= kMinPsnr;
        lowest = std::min(lowest, psnr);
        std::printf("frame %zu pts=%lld us native-texture %s target=%u coded=%dx%d visible=%d,%d,%dx%d psnr=%.2f dB%s\n", i,
                    static_cast<long long>(frame.pts_us), FormatName(frame.format), frame.target,
                    frame.coded_size.width(), frame.coded_size.height(), frame.visible_rect.x(), frame.visible_rect.y(),
                    frame.visible_rect.width(), frame.visible_rect.height(), psnr, in_order ? "" : " OUT OF ORDER");
    }
    std::printf("%s: %zu frames of %zu in the stream, end of stream %d, lowest PSNR %.2f dB (at least %.0f): %s\n",
                clip_path.c_str(), shown.size(), reference.size(), eos_status, lowest, kMinPsnr,
                good ? "ok" : "FAILED");
    RunOn(gpu, [&] {
        stub.reset();
        manager.reset();
    });
    gpu.Stop();
    return good ? 0 : 1;
}

int Verify(const std::string& host, const std::string& chain_file, const std::string& roots_file)
{
    std::ifstream in(chain_file);
    std::stringstream pem;
    pem << in.rdbuf();
    std::shared_ptr<net::X509Certificate> chain =
        net::X509Certificate::CreateFromDERCertChain(net::X509Certificate::DERChainFromPEM(pem.str()));
    if (!in || !chain) {
        std::fprintf(stderr, "kit_driver: no certificate chain in %s\n", chain_file.c_str());
        return 2;
    }
    net::CertVerifyProcOpenSSL proc(roots_file);
    net::CertVerifyResult result;
    int error = proc.Verify(*chain, host, 0, &result);
    std::printf("verify %s: cert status 0x%x net error %d known root %d: %s\n", host.c_str(),
                static_cast<unsigned>(result.cert_status), error, result.is_issued_by_known_root ? 1 : 0,
                error == 0 ? "ok" : "FAILED");
    return error == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    if (argc == 4 && std::strcmp(argv[1], "gpu-decode") == 0 && std::strcmp(argv[2], "--clip") == 0) {
        return GpuDecode(FindClip(argv[3]));
    }
    if (argc >= 5 && argc % 2 == 1 && std::strcmp(argv[1], "media") == 0 && std::strcmp(argv[2], "play") == 0 &&
        std::strcmp(argv[3], "--clip") == 0) {
        kit_driver::PlayControl control;
        for (int i = 5; i + 1 < argc; i += 2) {
            char* end = nullptr;
            double value = std::strtod(argv[i + 1], &end);
            bool number = end && *end == '\0' && end != argv[i + 1] && std::isfinite(value);
            if (number && std::strcmp(argv[i], "--rate") == 0) {
                control.rate = value;
            } else if (number && std::strcmp(argv[i], "--start-ms") == 0 && value >= 0 && value <= 1e9) {
                control.start_ms = static_cast<int64_t>(value);
            } else if (number && std::strcmp(argv[i], "--volume") == 0) {
                control.volume = static_cast<float>(value);
            } else {
                std::fprintf(stderr, "kit_driver: bad option %s %s\n", argv[i], argv[i + 1]);
                return 2;
            }
        }
        // The renderer's own lines ("media player Initialize ok") are info.
        logging::SetMinLogLevel(logging::LOGGING_INFO);
        std::string clip = FindMediaClip(argv[4]);
        return kit_driver::MediaPlay(clip, clip.substr(0, clip.rfind('.')) + ".y", control);
    }
    if ((argc == 6 || argc == 8) && std::strcmp(argv[1], "verify") == 0 && std::strcmp(argv[2], "--host") == 0 &&
        std::strcmp(argv[4], "--chain") == 0 && (argc == 6 || std::strcmp(argv[6], "--roots") == 0)) {
        return Verify(argv[3], argv[5], argc == 8 ? argv[7] : "/etc/ssl/certs/ca-certificates.crt");
    }
    if ((argc == 4 || argc == 6) && std::strcmp(argv[1], "frame") == 0 && std::strcmp(argv[2], "--url") == 0) {
        int width = 320, height = 240;
        char end = 0;
        if (argc == 6 && (std::strcmp(argv[4], "--size") != 0 ||
                          std::sscanf(argv[5], "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1 ||
                          width > 4096 || height > 4096)) {
            std::fprintf(stderr, "kit_driver: bad size %s\n", argv[argc - 1]);
            return 2;
        }
        return kit_driver::PageFrame(argv[3], width, height);
    }
    if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "clipboard") == 0 && std::strcmp(argv[2], "--text") == 0) {
        kit_driver::ClipboardContent content;
        content.text = argv[3];
        for (int i = 4; i + 1 < argc; i += 2) {
            char end = 0;
            if (std::strcmp(argv[i], "--html") == 0) {
                content.html = argv[i + 1];
            } else if (std::strcmp(argv[i], "--image") != 0 ||
                       std::sscanf(argv[i + 1], "%dx%d%c", &content.image_width, &content.image_height, &end) != 2 ||
                       content.image_width < 1 || content.image_height < 1 || content.image_width > 8192 ||
                       content.image_height > 8192) {
                std::fprintf(stderr, "kit_driver: bad option %s %s\n", argv[i], argv[i + 1]);
                return 2;
            }
        }
        return kit_driver::MoveClipboard(content);
    }
    if (argc >= 2 && std::strcmp(argv[1], "renderer") == 0 &&
        (argc == 2 || (argc == 4 && std::strcmp(argv[2], "--stub") == 0))) {
        return kit_driver::StartRenderer(argc == 4 ? argv[3] : PEXA_RENDERER_STUB);
    }
    std::fprintf(stderr, "usage: kit_driver gpu-decode --clip <file>\n"
                         "       kit_driver renderer [--stub <program>]\n"
                         "       kit_driver clipboard --text <t> [--html <h>] [--image <w>x<h>]\n"
                         "       kit_driver frame --url <url> [--size <w>x<h>]\n"
                         "       kit_driver verify --host <name> --chain <pem> [--roots <pem>]\n"
                         "       kit_driver media play --clip <file> [--rate <r>] [--start-ms <ms>] [--volume <v>]\n");
    return 2;
}

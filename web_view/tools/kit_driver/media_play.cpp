// Two processes, as in the browser: this one plays the clip through the
// platform-player renderer and its bridge; a forked renderer process maps
// each frame the renderer sends over the kit's message layer, paints it on
// a video frame compositor (comparing its luma with the clip's) and gives
// back the frame before it.
#include "tools/kit_driver/media_play.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/message_pump.h"
#include "base/task.h"
#include "media/blink/video_frame_compositor.h"
#include "mojo/bindings.h"
#include "port/content/browser/media/mivo/mivo_media_player_renderer.h"
#include "port/content/renderer/media/mivo/mivo_media_player_renderer_client.h"

namespace kit_driver {
namespace {

constexpr double kMinLumaPsnr = 30.0;

// Descriptor number to what it names.
std::map<std::string, std::string> OpenDescriptors()
{
    std::map<std::string, std::string> open;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return open;
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
        char target[256];
        ssize_t n = readlinkat(own, entry->d_name, target, sizeof(target) - 1);
        open[entry->d_name] = std::string(target, n > 0 ? static_cast<size_t>(n) : 0);
    }
    closedir(dir);
    return open;
}

// Waits up to 3 s for threads that let go of descriptors late, prints the
// counts under label and what is still open, and answers whether the end
// count is back to the start.
bool DescriptorsBack(const char* label, const std::map<std::string, std::string>& at_start)
{
    auto at_end = OpenDescriptors();
    auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (at_end.size() > at_start.size() && std::chrono::steady_clock::now() < settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        at_end = OpenDescriptors();
    }
    std::printf("%sdescriptors at start %zu, at end %zu\n", label, at_start.size(), at_end.size());
    for (const auto& [number, target] : at_end) {
        if (!at_start.count(number)) std::printf("%sstill open: %s -> %s\n", label, number.c_str(), target.c_str());
    }
    return at_end.size() <= at_start.size();
}

// Keeps each painted frame's luma; compared with every picture of the clip
// once playback is over, so the paint path (and the FinishPaint it leads
// to) does only a copy.
class LumaCheck {
public:
    explicit LumaCheck(const std::vector<uint8_t>& reference) : reference_(reference) {}
    int painted() const { return static_cast<int>(painted_.size()); }
    int matching = 0;
    double lowest_psnr = 100;
    size_t pictures() const { return plane_ ? reference_.size() / plane_ : 0; }

    int64_t first_paint_ns = 0;
    int64_t last_paint_ns = 0;

    void Paint(const media::VideoFrame& frame)
    {
        last_paint_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
        if (painted_.empty()) first_paint_ns = last_paint_ns;
        int width = frame.visible_rect().width();
        int height = frame.visible_rect().height();
        painted_.emplace_back();
        if (width <= 0 || height <= 0) return;
        plane_ = static_cast<size_t>(width) * height;
        std::vector<uint8_t>& luma = painted_.back();
        luma.resize(plane_);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = frame.data(0) + static_cast<size_t>(y) * frame.stride(0);
            for (int x = 0; x < width; ++x) {
                if (frame.format() == media::PIXEL_FORMAT_ABGR) {
                    const uint8_t* p = row + x * 4;
                    // Full-range luma, as the reference's gray planes are.
                    luma[y * width + x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
                } else {
                    luma[y * width + x] = row[x];
                }
            }
        }
    }

    // The best picture's PSNR for each painted frame.
    void Compare()
    {
        for (const std::vector<uint8_t>& luma : painted_) {
            double best = 0;
            for (size_t at = 0; luma.size() == plane_ && at + plane_ <= reference_.size(); at += plane_) {
                double error = 0;
                for (size_t i = 0; i < plane_; ++i) {
                    double d = static_cast<double>(luma[i]) - reference_[at + i];
                    error += d * d;
                }
                best = std::max(best, error == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * plane_ / error));
            }
            lowest_psnr = std::min(lowest_psnr, best);
            if (best >= kMinLumaPsnr) ++matching;
        }
    }

private:
    const std::vector<uint8_t>& reference_;
    size_t plane_ = 0;
    std::vector<std::vector<uint8_t>> painted_;
};

// Between the pipe and the client: notes the order frames came in and
// checks that each FinishPaint names the oldest frame not yet given back.
struct FrameOrder : media::mojom::MediaPlayerRendererClientExtension, media::mojom::MediaPlayerRendererExtension {
    content::MIVOMediaPlayerRendererClient* client = nullptr;
    media::mojom::MediaPlayerRendererExtensionRemote browser;
    std::deque<int32_t> outstanding;
    int finish_paints = 0;
    int out_of_order = 0;

    void OnVideoSizeChange(int32_t w, int32_t h) override { client->OnVideoSizeChange(w, h); }
    void OnDurationChange(base::TimeDelta d) override { client->OnDurationChange(d); }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override
    {
        outstanding.push_back(info.fd);
        client->OnFrameUpdate(std::move(info));
    }
    void FinishPaint(int32_t fd) override
    {
        ++finish_paints;
        if (outstanding.empty() || outstanding.front() != fd) ++out_of_order;
        auto at = std::find(outstanding.begin(), outstanding.end(), fd);
        if (at != outstanding.end()) outstanding.erase(at);
        browser.FinishPaint(fd);
    }
};

struct SizeReport : media::RendererClient {
    void OnError(media::PipelineStatus) override {}
    void OnEnded() override {}
    void OnBufferingStateChange(media::BufferingState, int32_t) override {}
    void OnVideoNaturalSizeChange(const gfx::Size& size) override
    {
        std::printf("video size %dx%d\n", size.width(), size.height());
    }
};

// The renderer process: runs until the browser closes its pipe.
int RendererProcess(base::ScopedFD frames_pipe, base::ScopedFD finish_pipe, base::ScopedFD report_pipe,
                    const std::vector<uint8_t>& reference)
{
    CrossProcessPlay report;
    auto at_start = OpenDescriptors();
    bool good = false;
    {
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        LumaCheck check(reference);
        media::VideoFrameCompositor compositor(
            [&check](const std::shared_ptr<media::VideoFrame>& frame) { check.Paint(*frame); });
        FrameOrder order;
        if (!order.browser.Bind(std::move(finish_pipe))) return 2;
        content::MIVOMediaPlayerRendererClient client(executor.task_runner(), &compositor, &order);
        order.client = &client;
        media::MediaResource resource(media::MediaResource::Type::kUrl);
        int durations = 0;
        resource.set_demuxer_host_duration([&durations](base::TimeDelta d) {
            ++durations;
            std::printf("duration %lld ms\n", static_cast<long long>(d.InMilliseconds()));
        });
        SizeReport sizes;
        client.Initialize(&resource, &sizes);
        mojo::Receiver receiver;
        base::RunLoop loop;
        receiver.set_disconnect_handler(loop.QuitClosure());
        if (!media::mojom::BindMediaPlayerRendererClientExtension(&receiver, std::move(frames_pipe), &order)) return 2;
        loop.Run();
        int held = static_cast<int>(client.records().size());
        check.Compare();
        std::printf("frames painted %d of %zu, matching the clip %d (lowest luma PSNR %.2f dB), FinishPaint %d, "
                    "out of order %d, held at the end %d\n",
                    check.painted(), check.pictures(), check.matching, check.lowest_psnr, order.finish_paints,
                    order.out_of_order, held);
        report.painted = check.painted();
        report.first_paint_ns = check.first_paint_ns;
        report.last_paint_ns = check.last_paint_ns;
        good = durations == 1 && check.pictures() > 0 &&
               check.matching >= static_cast<int>(check.pictures()) * 9 / 10 && order.out_of_order == 0 &&
               order.finish_paints == check.painted() - held && held <= 1;
    }
    good = DescriptorsBack("renderer process ", at_start) && good;
    report.ok = good;
    if (write(report_pipe.get(), &report, sizeof(report)) != static_cast<ssize_t>(sizeof(report))) good = false;
    std::fflush(stdout);
    return good ? 0 : 1;
}

struct Pipeline : media::RendererClient {
    bool ended = false;
    int errors = 0;
    void OnError(media::PipelineStatus status) override
    {
        ++errors;
        std::printf("pipeline error %d\n", status);
    }
    void OnEnded() override { ended = true; }
    void OnBufferingStateChange(media::BufferingState, int32_t) override {}
};

}  // namespace

int MediaPlay(const std::string& clip_path, const std::string& reference_luma)
{
    std::ifstream in(reference_luma, std::ios::binary);
    std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (reference.empty()) {
        std::fprintf(stderr, "kit_driver: cannot read the reference %s\n", reference_luma.c_str());
        return 2;
    }
    return PlayAcrossProcesses(clip_path, reference).ok ? 0 : 1;
}

CrossProcessPlay PlayAcrossProcesses(const std::string& clip_path, const std::vector<uint8_t>& reference)
{
    CrossProcessPlay result;
    auto descriptors_at_start = OpenDescriptors();
    base::ScopedFD frames_browser, frames_renderer, finish_renderer, finish_browser, report_read, report_write;
    int report[2] = {-1, -1};
    if (!mojo::CreateMessagePipe(&frames_browser, &frames_renderer) ||
        !mojo::CreateMessagePipe(&finish_renderer, &finish_browser) || pipe2(report, O_CLOEXEC) != 0) {
        return result;
    }
    report_read.reset(report[0]);
    report_write.reset(report[1]);
    // Forked before the player or any thread exists.
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) {
        std::perror("kit_driver: fork");
        return result;
    }
    if (child == 0) {
        frames_browser.reset();
        finish_browser.reset();
        report_read.reset();
        _exit(RendererProcess(std::move(frames_renderer), std::move(finish_renderer), std::move(report_write),
                              reference));
    }
    frames_renderer.reset();
    finish_renderer.reset();
    report_write.reset();

    bool good = false;
    {
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        media::mojom::MediaPlayerRendererClientExtensionRemote renderer_process;
        renderer_process.Bind(std::move(frames_browser));
        auto web_contents = content::WebContents::Create();
        Pipeline pipeline;
        media::MIVOMediaPlayerRenderer renderer(1, 1, web_contents.get(), &renderer_process);
        mojo::Receiver finish_paints;
        media::mojom::BindMediaPlayerRendererExtension(&finish_paints, std::move(finish_browser), &renderer);
        media::MediaResource resource(media::MediaResource::Type::kUrl, {"file://" + clip_path, false});
        media::PipelineStatus status = media::PIPELINE_ERROR_INITIALIZATION_FAILED;
        renderer.Initialize(&resource, &pipeline, [&](media::PipelineStatus s) { status = s; });
        if (status == media::PIPELINE_OK) {
            renderer.SetVolume(1.0f);
            renderer.SetPlaybackRate(1.0);
            // The loop runs (and watches the renderer process's pipe) until
            // the end, then 100 ms more for the last FinishPaint.
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            base::RunLoop loop;
            auto quit = loop.QuitClosure();
            base::RepeatingTimer check;
            std::chrono::steady_clock::time_point finished{};
            check.Start(base::TimeDelta::FromMilliseconds(5), [&] {
                auto now = std::chrono::steady_clock::now();
                bool over = pipeline.ended || pipeline.errors != 0 || now >= end;
                if (over && finished == std::chrono::steady_clock::time_point{}) finished = now;
                if (over && now - finished >= std::chrono::milliseconds(100)) quit();
            });
            loop.Run();
            check.Stop();
        }
        // The renderer process keeps the newest frame until it goes.
        good = status == media::PIPELINE_OK && pipeline.ended && pipeline.errors == 0 && renderer.bridge() &&
               renderer.bridge()->cached_buffer_count() <= 1;
        renderer_process.remote().Reset();
    }
    int child_status = 0;
    waitpid(child, &child_status, 0);
    bool renderer_good = WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0;
    CrossProcessPlay painted;
    if (read(report_read.get(), &painted, sizeof(painted)) == static_cast<ssize_t>(sizeof(painted))) result = painted;
    report_read.reset();
    std::printf("renderer process %s\n", renderer_good ? "ok" : "FAILED");
    good = DescriptorsBack("", descriptors_at_start) && good && renderer_good;
    std::printf("%s: %s\n", clip_path.c_str(), good ? "ok" : "FAILED");
    result.ok = good;
    return result;
}

}  // namespace kit_driver

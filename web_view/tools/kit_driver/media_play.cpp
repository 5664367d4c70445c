// Two processes, as in the browser: a forked renderer process asks this
// one, over the kit's message layer, for a platform-player renderer and
// drives it (volume, start, rate) through the message renderer; this one
// plays the clip through that renderer and its bridge and sends each frame
// back, which the renderer process maps, paints on a video frame
// compositor (comparing its luma with the clip's) and gives back once the
// next is painted.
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
#include "content/browser/media_interface_proxy.h"
#include "media/base/renderer_factory.h"
#include "media/blink/video_frame_compositor.h"
#include "media/mojo/mojo_renderer.h"
#include "mojo/bindings.h"
#include "port/content/browser/media/mivo/mivo_media_player_renderer.h"
#include "port/content/renderer/media/mivo/mivo_media_player_renderer_client.h"

namespace kit_driver {
namespace {

// 30 dB is a mean squared error of about 65, or roughly 8 levels per sample, which leaves room for
// the conversion to RGB and back to luma.
constexpr double kMinLumaPsnr = 30.0;

// Descriptor number to what it names.
std::map<std::string, std::string> OpenDescriptors()
{
    std::map<std::string, std::string> open;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return open;
    // Listing the directory opens a descriptor of its own, which must not be counted as one the
    // program holds.
    int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
        char target[256];
        // readlinkat writes no terminator, so the returned length bounds the string. A failed read
        // still records the number, with an empty name, so the count stays right.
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
    // Only a surplus is waited for; the loop ends as soon as the count is back down.
    while (at_end.size() > at_start.size() && std::chrono::steady_clock::now() < settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        at_end = OpenDescriptors();
    }
    std::printf("%sdescriptors at start %zu, at end %zu\n", label, at_start.size(), at_end.size());
    // Just a hint for finding a leak: it names numbers that were not open at the start, while the
    // verdict rests on the counts alone.
    for (const auto& [number, target] : at_end) {
        if (!at_start.count(number)) std::printf("%sstill open: %s -> %s\n", label, number.c_str(), target.c_str());
    }
    // Fewer than at the start is fine, because pipe ends open at the first count may have been
    // closed since.
    return at_end.size() <= at_start.size();
}

// Keeps each painted frame's luma; compared with every picture of the clip
// once playback is over, so the paint path (and the FinishPaint it leads
// to) does only a copy.
class LumaCheck {
public:
    // Only a reference is kept, so the caller's vector must outlive this object.
    explicit LumaCheck(const std::vector<uint8_t>& reference) : reference_(reference) {}
    int painted() const { return static_cast<int>(painted_.size()); }
    int matching = 0;
    double lowest_psnr = 100;
    int first_picture = -1;  // the picture the first painted frame matches best
    // The reference has no header, so its picture count follows from the painted size and is 0
    // until a frame has been painted. At 320x240 a plane is 76800 bytes, and 7680000 bytes make
    // 100 pictures.
    size_t pictures() const { return plane_ ? reference_.size() / plane_ : 0; }

    int64_t first_paint_ns = 0;
    int64_t last_paint_ns = 0;

    void Paint(const media::VideoFrame& frame)
    {
        last_paint_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch()).count();
        // Tested before the new entry is added, so the first frame sets both times and later ones
        // move only the last.
        if (painted_.empty()) first_paint_ns = last_paint_ns;
        int width = frame.visible_rect().width();
        int height = frame.visible_rect().height();
        painted_.emplace_back();
        if (width <= 0 || height <= 0) return;
        plane_ = static_cast<size_t>(width) * height;
        std::vector<uint8_t>& luma = painted_.back();
        luma.resize(plane_);
        for (int y = 0; y < height; ++y) {
            // Rows are stepped by stride, which can be larger than the visible width, while the
            // copy is packed tightly like the reference.
            const uint8_t* row = frame.data(0) + static_cast<size_t>(y) * frame.stride(0);
            for (int x = 0; x < width; ++x) {
                // The weights 77, 150 and 29 add up to 256, so the shift divides by their sum and
                // 128 rounds. White gives 255 and pure red gives 77.
                if (frame.format() == media::PIXEL_FORMAT_ABGR) {
                    const uint8_t* p = row + x * 4;
                    // Full-range luma, as the reference's gray planes are.
                    luma[y * width + x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
                } else {
                    // For the other formats plane 0 is taken as the luma itself and copied
                    // unchanged.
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
            int best_picture = -1;
            // Every picture is tried because a painted frame carries no picture number and
            // playback may start late or skip. A partial picture at the end of the reference is
            // ignored.
            for (size_t at = 0; luma.size() == plane_ && at + plane_ <= reference_.size(); at += plane_) {
                double error = 0;
                for (size_t i = 0; i < plane_; ++i) {
                    double d = static_cast<double>(luma[i]) - reference_[at + i];
                    error += d * d;
                }
                // error is a sum, so dividing by plane_ gives the mean. If each sample is off by 2
                // the mean is 4 and the result about 42.1 dB.
                double psnr = error == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * plane_ / error);
                // Strictly better only, so among identical pictures the earliest one is reported.
                if (psnr > best) {
                    best = psnr;
                    best_picture = static_cast<int>(at / plane_);
                }
            }
            if (&luma == &painted_.front()) first_picture = best_picture;
            lowest_psnr = std::min(lowest_psnr, best);
            if (best >= kMinLumaPsnr) ++matching;
        }
    }

private:
    const std::vector<uint8_t>& reference_;
    size_t plane_ = 0;
    std::vector<std::vector<uint8_t>> painted_;
};

// Between the browser's renderer and the renderer process: notes the
// order frames went out and checks that each FinishPaint names the oldest
// frame not yet given back.
struct FrameOrder : media::mojom::MediaPlayerRendererClientExtension, media::mojom::MediaPlayerRendererExtension {
    // Frames come in on from_browser_renderer and leave through to_renderer_process; FinishPaint
    // comes in on from_renderer_process and leaves through to_browser_renderer.
    mojo::Receiver from_renderer_process;
    mojo::Receiver from_browser_renderer;
    media::mojom::MediaPlayerRendererExtensionRemote to_browser_renderer;
    media::mojom::MediaPlayerRendererClientExtensionRemote to_renderer_process;
    // Descriptor numbers in the order sent, oldest at the front.
    std::deque<int32_t> outstanding;
    int frames = 0;
    int finish_paints = 0;
    int out_of_order = 0;

    void OnVideoSizeChange(int32_t w, int32_t h) override { to_renderer_process.OnVideoSizeChange(w, h); }
    void OnDurationChange(base::TimeDelta d) override { to_renderer_process.OnDurationChange(d); }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override
    {
        ++frames;
        // The number is noted before info is moved away by the forwarding call.
        outstanding.push_back(info.fd);
        to_renderer_process.OnFrameUpdate(std::move(info));
    }
    void FinishPaint(int32_t fd) override
    {
        ++finish_paints;
        // With 7 and 9 outstanding, FinishPaint(9) counts as out of order and removes 9, after
        // which 7 is in order again. An unknown number counts too, and all of them are still
        // forwarded.
        if (outstanding.empty() || outstanding.front() != fd) ++out_of_order;
        auto at = std::find(outstanding.begin(), outstanding.end(), fd);
        if (at != outstanding.end()) outstanding.erase(at);
        to_browser_renderer.FinishPaint(fd);
    }
};

// The page's pipeline in the renderer process, as the message renderer
// reports to it.
struct PagePipeline : media::RendererClient {
    // Set here and polled by the watch timer, which leaves time for the last messages instead of
    // quitting at once.
    bool ended = false;
    int errors = 0;
    void OnError(media::PipelineStatus status) override
    {
        ++errors;
        std::printf("pipeline error %d\n", status);
    }
    void OnEnded() override { ended = true; }
    void OnBufferingStateChange(media::BufferingState state, int32_t) override
    {
        if (state == media::BUFFERING_HAVE_ENOUGH) ++have_enough;
    }
    void OnVideoNaturalSizeChange(const gfx::Size& size) override
    {
        std::printf("video size %dx%d\n", size.width(), size.height());
    }
    int have_enough = 0;
};

// The renderer process: asks the browser for a platform-player renderer
// through the kit's renderer factory selector, drives it over the message
// renderer and paints what it sends, until the end is reported.
int RendererProcess(base::ScopedFD factory_pipe, base::ScopedFD report_pipe, const std::string& clip_path,
                    const std::vector<uint8_t>& reference, const PlayControl& control)
{
    // The early returns below send no report; the parent's read then comes up short and it keeps
    // its default result.
    CrossProcessPlay report;
    // Counted before the block opens anything, so whatever the block opens has to be closed again
    // when it ends.
    auto at_start = OpenDescriptors();
    bool good = false;
    {
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        LumaCheck check(reference);
        media::VideoFrameCompositor compositor(
            [&check](const std::shared_ptr<media::VideoFrame>& frame) { check.Paint(*frame); });
        media::mojom::InterfaceFactoryRemote interface_factory;
        if (!interface_factory.Bind(std::move(factory_pipe))) return 2;
        media::MojoRendererFactory mojo_factory(&interface_factory);
        media::RendererFactorySelector selector;
        selector.AddFactory(media::RendererType::kMivoMediaPlayer,
                            std::make_unique<content::MIVOMediaPlayerRendererClientFactory>(&mojo_factory));
        if (!selector.SelectRendererType(media::RendererType::kMivoMediaPlayer)) return 2;
        std::unique_ptr<media::Renderer> renderer =
            selector.GetCurrentFactory()->CreateRenderer(executor.task_runner(), &compositor);
        if (!renderer) return 2;
        // The cast relies on the factory added above being the only one, so the selected renderer
        // is of this type.
        auto* client = static_cast<content::MIVOMediaPlayerRendererClient*>(renderer.get());

        // Only a URL crosses to the browser process, which opens the clip itself; nothing is
        // demuxed here.
        media::MediaResource resource(media::MediaResource::Type::kUrl, {"file://" + clip_path, false});
        int durations = 0;
        resource.set_demuxer_host_duration([&durations](base::TimeDelta d) {
            ++durations;
            std::printf("duration %lld ms\n", static_cast<long long>(d.InMilliseconds()));
        });
        PagePipeline pipeline;
        // -1 stands for no answer yet, so the watch timer can tell waiting from a failed
        // initialise.
        int status = -1;
        base::TimeDelta time_at_start;
        renderer->Initialize(&resource, &pipeline, [&](media::PipelineStatus s) {
            status = s;
            std::printf("renderer initialise status %d\n", s);
            if (s != media::PIPELINE_OK) return;
            // Volume, start position and rate are sent only after a successful answer, in this
            // order, so playback starts at the wanted place.
            renderer->SetVolume(control.volume);
            renderer->StartPlayingFrom(base::TimeDelta::FromMilliseconds(control.start_ms));
            renderer->SetPlaybackRate(control.rate);
            time_at_start = renderer->GetMediaTime();
        });
        // Until the end (or an error, or 20 s), then 100 ms more for the
        // last paint's FinishPaint.
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::chrono::steady_clock::time_point finished{};
        base::RunLoop loop;
        auto quit = loop.QuitClosure();
        base::RepeatingTimer watch;
        watch.Start(base::TimeDelta::FromMilliseconds(5), [&] {
            auto now = std::chrono::steady_clock::now();
            bool over = pipeline.ended || pipeline.errors != 0 || (status != -1 && status != 0) || now >= give_up;
            // The first tick that sees the end stamps the time; a default time point means not
            // stamped yet. An end seen at 2000 ms quits on the first tick from 2100 ms on.
            if (over && finished == std::chrono::steady_clock::time_point{}) finished = now;
            if (over && now - finished >= std::chrono::milliseconds(100)) quit();
        });
        loop.Run();
        watch.Stop();
        int64_t media_time_ms = renderer->GetMediaTime().InMilliseconds();
        // Frames received but not yet given back, read before the renderer is reset.
        int held = static_cast<int>(client->records().size());
        // Run only now because it checks each frame against the whole reference, which would hold
        // up painting.
        check.Compare();
        std::printf("media time at the start %lld ms, at the end %lld ms, ended %d, buffering reports %d\n",
                    static_cast<long long>(time_at_start.InMilliseconds()), static_cast<long long>(media_time_ms),
                    pipeline.ended ? 1 : 0, pipeline.have_enough);
        std::printf("frames painted %d of %zu, matching the clip %d (lowest luma PSNR %.2f dB), first picture %d, "
                    "held at the end %d\n",
                    check.painted(), check.pictures(), check.matching, check.lowest_psnr, check.first_picture,
                    held);
        std::printf("paints span %lld ms\n",
                    static_cast<long long>((check.last_paint_ns - check.first_paint_ns) / 1000000));
        report.painted = check.painted();
        report.first_paint_ns = check.first_paint_ns;
        report.last_paint_ns = check.last_paint_ns;
        // Counts 25 pictures per second. Starting at 1000 ms in a clip of 100 skips 25 and leaves
        // 75, of which 67 must match. The min keeps the unsigned subtraction from wrapping when
        // the start lies past the end.
        size_t expected = check.pictures() - std::min<size_t>(check.pictures(), control.start_ms * 25 / 1000);
        // Up to a tenth of the frames may be skipped, but each one painted must match. One may
        // still be held, since a frame goes back only when the next is painted.
        good = status == media::PIPELINE_OK && pipeline.ended && pipeline.errors == 0 && durations == 1 &&
               check.pictures() > 0 && check.matching >= static_cast<int>(expected) * 9 / 10 &&
               check.matching == check.painted() && held <= 1;
        // Reset by hand, because the pipeline and resource were declared later and would otherwise
        // be destroyed while the renderer still points to them.
        renderer.reset();
    }
    // The descriptor check stands first so that it runs and prints even when playback has already
    // failed.
    good = DescriptorsBack("renderer process ", at_start) && good;
    report.ok = good;
    // The raw struct can cross the pipe because both ends are the same forked program with the
    // same layout.
    if (write(report_pipe.get(), &report, sizeof(report)) != static_cast<ssize_t>(sizeof(report))) good = false;
    // The process leaves through _exit, which does not flush stdio.
    std::fflush(stdout);
    return good ? 0 : 1;
}

}  // namespace

int MediaPlay(const std::string& clip_path, const std::string& reference_luma, const PlayControl& control)
{
    std::ifstream in(reference_luma, std::ios::binary);
    // Raw gray planes one after another, loaded whole; the fork then shares them with the renderer
    // process without any sending.
    std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (reference.empty()) {
        std::fprintf(stderr, "kit_driver: cannot read the reference %s\n", reference_luma.c_str());
        return 2;
    }
    return PlayAcrossProcesses(clip_path, reference, control).ok ? 0 : 1;
}

CrossProcessPlay PlayAcrossProcesses(const std::string& clip_path, const std::vector<uint8_t>& reference,
                                     const PlayControl& control)
{
    CrossProcessPlay result;
    // Taken before the pipes are made, so their ends must all be closed again by the last check.
    auto descriptors_at_start = OpenDescriptors();
    base::ScopedFD factory_browser, factory_renderer, report_read, report_write;
    int report[2] = {-1, -1};
    if (!mojo::CreateMessagePipe(&factory_browser, &factory_renderer) || pipe2(report, O_CLOEXEC) != 0) {
        return result;
    }
    report_read.reset(report[0]);
    report_write.reset(report[1]);
    // Forked before the player or any thread exists.
    std::fflush(stdout);
    // The flush just before keeps buffered output from being printed by both processes.
    pid_t child = fork();
    if (child < 0) {
        std::perror("kit_driver: fork");
        return result;
    }
    if (child == 0) {
        // The child must not keep the parent's ends, or a pipe would stay open after its real
        // owner had gone.
        factory_browser.reset();
        report_read.reset();
        // _exit skips the exit handlers and static destructors inherited from the parent; the
        // locals of RendererProcess have been destroyed by its return.
        _exit(RendererProcess(std::move(factory_renderer), std::move(report_write), clip_path, reference, control));
    }
    // With the child's ends closed here, its death shows as a disconnect on the factory pipe and
    // as end of file on the report pipe, where the read would otherwise block.
    factory_renderer.reset();
    report_write.reset();

    bool good = false;
    {
        base::SingleThreadTaskExecutor executor{std::make_unique<base::MessagePumpEpoll>()};
        auto web_contents = content::WebContents::Create();
        std::vector<std::unique_ptr<FrameOrder>> orders;
        int made = 0;
        content::MediaInterfaceProxy proxy([&](base::ScopedFD extension_receiver,
                                               base::ScopedFD client_extension_remote)
                                               -> std::unique_ptr<media::Renderer> {
            // The renderer's own pipe ends lead to the order check, which
            // holds the renderer process's ends.
            base::ScopedFD extension_ours, extension_renderer, client_ours, client_renderer;
            // Two pipes put the order check in the middle: the renderer gets one end of each, and
            // the check holds the other ends plus the two that came from the renderer process.
            if (!mojo::CreateMessagePipe(&extension_ours, &extension_renderer) ||
                !mojo::CreateMessagePipe(&client_ours, &client_renderer)) {
                return nullptr;
            }
            auto order = std::make_unique<FrameOrder>();
            order->to_browser_renderer.Bind(std::move(extension_ours));
            order->to_renderer_process.Bind(std::move(client_extension_remote));
            media::mojom::BindMediaPlayerRendererExtension(&order->from_renderer_process,
                                                           std::move(extension_receiver), order.get());
            media::mojom::BindMediaPlayerRendererClientExtension(&order->from_browser_renderer,
                                                                 std::move(client_ours), order.get());
            // The receivers keep a raw pointer to the order, so it is owned here; the unique_ptr
            // keeps its address fixed when the vector grows.
            orders.push_back(std::move(order));
            ++made;
            return std::make_unique<media::MIVOMediaPlayerRenderer>(1, 1, web_contents.get(),
                                                                    std::move(extension_renderer),
                                                                    std::move(client_renderer));
        });
        base::RunLoop loop;
        auto quit = loop.QuitClosure();
        // Stays -1 when no renderer or bridge was seen, which fails the check below.
        int held_by_bridge = -1;
        float volume = -1;
        proxy.set_renderer_gone_handler([&](media::Renderer* gone) {
            // The figures are read in this handler because the renderer cannot be asked after it
            // has gone.
            auto* renderer = static_cast<media::MIVOMediaPlayerRenderer*>(gone);
            held_by_bridge = renderer->bridge() ? static_cast<int>(renderer->bridge()->cached_buffer_count()) : -1;
            volume = renderer->volume();
            quit();
        });
        // If the renderer process leaves without having a renderer, the handler above has nothing
        // to report, so the loop is ended here.
        proxy.receiver().set_disconnect_handler([&] {
            if (proxy.renderer_count() == 0) quit();
        });
        proxy.Bind(std::move(factory_browser));
        base::OneShotTimer give_up;
        // Longer than the renderer process's own 20 s limit, so that side normally gives up first
        // and still reports.
        give_up.Start(base::TimeDelta::FromSeconds(40), quit);
        loop.Run();
        give_up.Stop();
        FrameOrder* order = orders.empty() ? nullptr : orders.front().get();
        std::printf("browser: renderers made %d, volume %.2f, buffers held at the end %d, frames sent %d, "
                    "FinishPaint %d, out of order %d\n",
                    made, volume, held_by_bridge, order ? order->frames : 0, order ? order->finish_paints : 0,
                    order ? order->out_of_order : 0);
        // The renderer process keeps the newest frame until it goes.
        good = made == 1 && order && held_by_bridge >= 0 && held_by_bridge <= 1 && order->out_of_order == 0 &&
               order->frames - order->finish_paints <= 1;
        // Closes the order check's pipe ends while the proxy and the executor still exist.
        orders.clear();
    }
    int child_status = 0;
    // Waiting before reading works because the report is small enough for the pipe's buffer, so
    // the child can write it and exit with nobody reading.
    waitpid(child, &child_status, 0);
    bool renderer_good = WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0;
    CrossProcessPlay painted;
    // A child that died early leaves a short read, and the default result stays. Otherwise the
    // paint count and times are taken over, while ok is replaced below by the verdict of both
    // processes.
    if (read(report_read.get(), &painted, sizeof(painted)) == static_cast<ssize_t>(sizeof(painted))) result = painted;
    report_read.reset();
    std::printf("renderer process %s\n", renderer_good ? "ok" : "FAILED");
    // Called first so the descriptor lines are printed whatever the other results are.
    good = DescriptorsBack("", descriptors_at_start) && good && renderer_good;
    std::printf("%s: %s\n", clip_path.c_str(), good ? "ok" : "FAILED");
    result.ok = good;
    return result;
}

}  // namespace kit_driver

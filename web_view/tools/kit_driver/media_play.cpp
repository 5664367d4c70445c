// The renderer-process end is played here by a painting client in the same
// process: it maps each frame's descriptor, paints it (compares its luma
// with the clip's) and gives back the frame before it, as the compositor
// keeps the newest frame mapped.
#include "tools/kit_driver/media_play.h"

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/task.h"
#include "port/content/browser/media/mivo/mivo_media_player_renderer.h"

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

struct Mapping {
    int32_t browser_fd = -1;
    base::ScopedFD handle;
    void* data = MAP_FAILED;
    size_t size = 0;
    ~Mapping()
    {
        if (data != MAP_FAILED) munmap(data, size);
    }
};

class Painter : public media::mojom::MediaPlayerRendererClientExtension {
public:
    explicit Painter(const std::vector<uint8_t>& reference) : reference_(reference) {}
    media::MIVOMediaPlayerRenderer* renderer = nullptr;
    int durations = 0;
    int64_t duration_ms = 0;
    int painted = 0;
    int matching = 0;
    int finish_paints = 0;
    double lowest_psnr = 100;

    void OnVideoSizeChange(int32_t w, int32_t h) override { std::printf("video size %dx%d\n", w, h); }
    void OnDurationChange(base::TimeDelta d) override
    {
        ++durations;
        duration_ms = d.InMilliseconds();
        std::printf("duration %lld ms\n", static_cast<long long>(duration_ms));
    }
    void OnFrameUpdate(media::mojom::MediaPlayerBufferInfo info) override
    {
        auto frame = std::make_unique<Mapping>();
        frame->browser_fd = info.fd;
        frame->size = info.size;
        frame->data = mmap(nullptr, info.size, PROT_READ, MAP_SHARED, info.handle.get(), 0);
        frame->handle = std::move(info.handle);
        if (frame->data == MAP_FAILED) {
            std::fprintf(stderr, "kit_driver: cannot map frame fd=%d\n", info.fd);
        } else {
            ++painted;
            if (Matches(*frame, info)) ++matching;
        }
        // The newest frame stays mapped; the one before goes back.
        if (shown_) Release();
        shown_ = std::move(frame);
    }
    void Release()
    {
        ++finish_paints;
        renderer->FinishPaint(shown_->browser_fd);
        shown_.reset();
    }
    bool holding() const { return shown_ != nullptr; }

private:
    // RGBA rows of size / height bytes; its luma against every picture of
    // the clip, the best one counts.
    bool Matches(const Mapping& frame, const media::mojom::MediaPlayerBufferInfo& info)
    {
        width_ = info.visible_width;
        height_ = info.visible_height;
        if (width_ <= 0 || height_ <= 0) return false;
        size_t stride = frame.size / static_cast<size_t>(height_);
        if (stride < static_cast<size_t>(width_) * 4) return false;
        const auto* rgba = static_cast<const uint8_t*>(frame.data);
        size_t plane = static_cast<size_t>(width_) * height_;
        std::vector<uint8_t> luma(plane);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                const uint8_t* p = rgba + y * stride + x * 4;
                // Full-range luma, as the reference's gray planes are.
                luma[y * width_ + x] = static_cast<uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2] + 128) >> 8);
            }
        }
        double best = 0;
        for (size_t at = 0; at + plane <= reference_.size(); at += plane) {
            double error = 0;
            for (size_t i = 0; i < plane; ++i) {
                double d = static_cast<double>(luma[i]) - reference_[at + i];
                error += d * d;
            }
            double psnr = error == 0 ? 100 : 10 * std::log10(255.0 * 255.0 * plane / error);
            best = std::max(best, psnr);
        }
        lowest_psnr = std::min(lowest_psnr, best);
        return best >= kMinLumaPsnr;
    }

    const std::vector<uint8_t>& reference_;
    int width_ = 0, height_ = 0;
    std::unique_ptr<Mapping> shown_;

public:
    size_t pictures() const { return width_ > 0 && height_ > 0 ? reference_.size() / (size_t(width_) * height_) : 0; }
};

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
    auto descriptors_at_start = OpenDescriptors();
    bool good = false;
    Painter painter(reference);
    Pipeline pipeline;
    {
        base::SingleThreadTaskExecutor executor;
        auto web_contents = content::WebContents::Create();
        media::MIVOMediaPlayerRenderer renderer(1, 1, web_contents.get(), &painter);
        painter.renderer = &renderer;
        media::MediaResource resource(media::MediaResource::Type::kUrl, {"file://" + clip_path, false});
        media::PipelineStatus status = media::PIPELINE_ERROR_INITIALIZATION_FAILED;
        renderer.Initialize(&resource, &pipeline, [&](media::PipelineStatus s) { status = s; });
        if (status == media::PIPELINE_OK) {
            renderer.SetVolume(1.0f);
            renderer.SetPlaybackRate(1.0);
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!pipeline.ended && pipeline.errors == 0 && std::chrono::steady_clock::now() < end) {
                base::RunLoop().RunUntilIdle();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (painter.holding()) painter.Release();
        base::RunLoop().RunUntilIdle();
        size_t pictures = painter.pictures();
        std::printf("frames painted %d of %zu, matching the clip %d (lowest luma PSNR %.2f dB), FinishPaint %d\n",
                    painter.painted, pictures, painter.matching, painter.lowest_psnr, painter.finish_paints);
        good = status == media::PIPELINE_OK && pipeline.ended && pipeline.errors == 0 && painter.durations == 1 &&
               pictures > 0 &&
               painter.matching >= static_cast<int>(pictures) * 9 / 10 && renderer.bridge() &&
               renderer.bridge()->cached_buffer_count() == 0;
    }
    // The player lets go of its pipeline's descriptors on threads of its
    // own: the count is taken once it is back, or after 3 s (a leak).
    auto descriptors_at_end = OpenDescriptors();
    auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (descriptors_at_end.size() > descriptors_at_start.size() && std::chrono::steady_clock::now() < settle) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        descriptors_at_end = OpenDescriptors();
    }
    std::printf("descriptors at start %zu, at end %zu\n", descriptors_at_start.size(), descriptors_at_end.size());
    for (const auto& [number, target] : descriptors_at_end) {
        if (!descriptors_at_start.count(number)) std::printf("still open: %s -> %s\n", number.c_str(), target.c_str());
    }
    good = good && descriptors_at_end.size() <= descriptors_at_start.size();
    std::printf("%s: %s\n", clip_path.c_str(), good ? "ok" : "FAILED");
    return good ? 0 : 1;
}

}  // namespace kit_driver

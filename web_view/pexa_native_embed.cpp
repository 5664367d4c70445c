/*
 * Blends images of natively rendered page elements into the web view's BGRA frames, and hands
 * their touches and lifecycle reports to the host's sinks. The page model's owners are pushed from
 * the UI thread to the bridge on the renderer thread; the GPU thread reads each surface's texture
 * into an image, and Composite blends the latest ones. Touches go from the model to the renderer
 * thread's widget, over a pipe to the browser thread and back to the UI thread. Start builds the
 * three threads and their objects, and the destructor takes them down on the same threads.
 */
#include "pexa_native_embed.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <utility>

#include "base/logging.h"
#include "base/task.h"
#include "include/cef_task.h"
#include "kit/browser_host_core.h"
#include "kit/native_embed_model.h"
#include "mojo/bindings.h"
#include "pexa_log.h"
#include "port/cef/libcef/browser/browser_host_native_embed.h"
#include "port/content/browser/renderer_host/native_embed_widget_input_host.h"
#include "port/content/browser/web_contents/web_contents_native_embed.h"
#include "port/content/renderer/media/native_embed_frame_bridge.h"
#include "port/gpu/ipc/service/gpu_channel_mivo.h"
#include "port/gpu/ipc/service/native_embed_surface_registry.h"
#include "port/gpu/ipc/service/stream_texture_mivo.h"
#include "port/third_party/blink/renderer/core/frame/web_frame_widget_native_embed.h"
#include "port/third_party/blink/renderer/core/html/media/html_native_element.h"
#include "port/third_party/blink/renderer/platform/web_native_bridge_impl.h"
#include "port/ui/gl/embed_frame_reader_mivo.h"

namespace MIVO {
namespace Pexa {
namespace {

// Runs fn on thread and waits: objects bound to a thread are made, used and
// destroyed there.
template <typename Fn>
void RunOn(base::Thread& thread, Fn fn)
{
    // The promise and all that fn captures by reference live on the caller's stack, so the wait
    // below keeps them valid. It also makes fn's writes visible to the caller, which is how Start
    // collects its results. Called from the thread itself, it would wait for a task that cannot
    // begin.
    std::promise<void> done;
    thread.task_runner()->PostTask([&] {
        fn();
        done.set_value();
    });
    done.get_future().wait();
}

// CSS pixels of the page model to device pixels, kept in int range (a
// page may place an element anywhere).
int DevicePixels(double css, double ratio)
{
    double device = std::round(css * ratio);
    // The negated test also catches NaN, which fails every comparison and has no defined
    // conversion to int. In the normal case 100.4 CSS pixels at ratio 1.5 give 150.6, rounded to
    // 151.
    if (!(device > -1e8)) return -100000000;
    return device < 1e8 ? static_cast<int>(device) : 100000000;
}

std::string OriginOf(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return std::string();
    size_t path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

// Draws the image over the frame at (x, y), clipped to the frame. Both are tightly packed, 4 bytes
// a pixel, and the frame must hold width * height * 4 bytes, which is not checked here. False
// means the frame was left as it was.
bool BlendEmbedImage(uint8_t* frame, uint32_t width, uint32_t height, const std::vector<uint8_t>& image, int x, int y,
                     int box_width, int box_height)
{
    if (!frame || box_width <= 0 || box_height <= 0 ||
        image.size() != static_cast<size_t>(box_width) * static_cast<size_t>(box_height) * 4) {
        return false;
    }
    // The part of the box inside the frame, in 64 bits: a box far off the
    // frame must not wrap into it.
    const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    // With x = -10, a box 50 wide and a frame 100 wide, left is 0 and right is 40, so copying
    // starts at the image's column 10.
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(x) + box_width, width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(y) + box_height, height);
    if (left >= right || top >= bottom) return false;
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* s = &image[(static_cast<size_t>(row - y) * box_width + static_cast<size_t>(left - x)) * 4];
        uint8_t* d = &frame[(static_cast<size_t>(row) * width + static_cast<size_t>(left)) * 4];
        for (int64_t column = left; column < right; ++column, s += 4, d += 4) {
            // Source-over for premultiplied colour: no colour byte may exceed its alpha, or the
            // sum could pass 255. With source 100, alpha 128 and frame 200, keep is 127, (200 *
            // 127 + 127) / 255 is 100, and the result is 200. Alpha is blended the same way, so an
            // opaque frame stays opaque.
            const unsigned keep = 255 - s[3];
            for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(s[c] + (d[c] * keep + 127) / 255);
        }
    }
    return true;
}

// The web contents' delegate on the browser thread: the report goes to the
// browser host's status update, whose host-facing record comes back here.
class NativeEmbedReporter : public content::NativeEmbedWebContentsDelegate, public CefNativeEmbedLifecycleClient {
public:
    explicit NativeEmbedReporter(std::function<void(const PexaNativeEmbedDataInfo&)> deliver)
        : deliver_(std::move(deliver))
    {
    }
    void OnNativeEmbedStatusUpdate(const content::NativeEmbedInfo& info, int32_t status) override
    {
        browser_host_.OnNativeEmbedStatusUpdate(info, status);
    }
    void OnNativeEmbedLifecycleChange(const CefNativeEmbedLifecycleData& data) override
    {
        // A copy in the host's own type, so the task that later carries it to the UI thread does
        // not depend on data's lifetime.
        PexaNativeEmbedDataInfo info;
        info.status = data.status;
        info.surface_id = data.surface_id;
        info.embed_id = data.embed_id;
        info.embed_element_id = data.embed_element_id;
        info.width = data.width;
        info.height = data.height;
        info.native_type = data.native_type;
        info.native_source = data.native_source;
        info.url = data.url;
        deliver_(info);
    }

private:
    std::function<void(const PexaNativeEmbedDataInfo&)> deliver_;
    CefBrowserHostNativeEmbed browser_host_ {this};
};

// Members are grouped by the thread that makes, uses and destroys them; what crosses threads has a
// lock of its own. The raw pointers between them rely on the destructor's order.
struct PexaNativeEmbed::Parts {
    base::Thread browser_thread {"NativeEmbedBrowser"};
    base::Thread renderer {"NativeEmbedRenderer"};
    base::Thread gpu_main {"NativeEmbedGpu"};
    // Browser thread.
    std::unique_ptr<NativeEmbedReporter> reporter;
    std::unique_ptr<content::RenderProcessHost> process;
    std::unique_ptr<content::WebContentsFrames> frames;
    std::unique_ptr<content::WebContentsNativeEmbed> embeds;
    std::unique_ptr<content::NativeEmbedWidgetInputHost> input_host;
    // Owned by frames and valid only as long as it is.
    content::RenderFrameHost* frame = nullptr;
    // GPU main thread.
    std::unique_ptr<gpu::GpuChannelManager> manager;
    std::unique_ptr<gpu::GpuChannel> channel;
    std::unique_ptr<gl::EmbedFrameReaderMivo> reader;
    // Renderer thread.
    std::unique_ptr<content::NativeEmbedFrameBridge> bridge;
    mojo::Remote input_remote;
    std::unique_ptr<blink::WebFrameWidgetNativeEmbed> widget;
    // Native embed ids by owner key (set on the renderer thread, read on
    // the GPU thread, which finds each one's stream texture).
    std::mutex embed_ids_lock;
    // The owner key is the element's backend node id. A new surface for the same element
    // overwrites its entry; entries of departed elements do no harm, since reads look up only the
    // model's current owners.
    std::map<int, int32_t> embed_ids;
    // UI thread.
    CefRefPtr<CefBrowser> browser;
    std::unique_ptr<cef_kit::NativeEmbedPageModel> model;
    // The page's URL for the browser side's records.
    std::mutex url_lock;
    std::string url;
};

PexaNativeEmbed::PexaNativeEmbed(Sinks sinks) : sinks_(std::move(sinks)) {}

// Returns null when there is no browser host or a step of Start fails; the destructor then takes
// down whatever part had been built.
std::unique_ptr<PexaNativeEmbed> PexaNativeEmbed::Create(CefRefPtr<CefBrowser> browser, double ratio, Sinks sinks)
{
    if (!browser || !browser->GetHost()) {
        WVLOG_E("[NativeEmbed] no browser for native embeds");return nullptr;
    }
    std::unique_ptr<PexaNativeEmbed> service(new PexaNativeEmbed(std::move(sinks)));
    if (!service->Start(browser, ratio)) return nullptr;
    return service;
}

bool PexaNativeEmbed::Start(CefRefPtr<CefBrowser> browser, double ratio)
{
    void* display = nullptr;
    void* config = nullptr;
    if (!gl::OutputEglDisplay(&display, &config)) {
        WVLOG_E("[NativeEmbed] no GL display for native embeds");return false;
    }
    // Zero, negative and NaN ratios all fail the comparison and become 1.0.
    ratio_ = ratio > 0 ? ratio : 1.0;
    parts_ = std::make_unique<Parts>();
    Parts& p = *parts_;
    p.browser = browser;
    p.url = browser->GetMainFrame() ? browser->GetMainFrame()->GetURL().ToString() : std::string();
    if (!p.browser_thread.Start() || !p.renderer.Start() || !p.gpu_main.Start()) return false;

    // Two pipes, each with one end for the renderer thread: the GPU pipe joins the bridge to the
    // channel, the input pipe joins the widget's remote to the input host.
    base::ScopedFD gpu_renderer, gpu_service, input_renderer, input_browser;
    if (!mojo::CreateMessagePipe(&gpu_renderer, &gpu_service) || !mojo::CreateMessagePipe(&input_renderer, &input_browser)) {
        return false;
    }
    // Tasks posted to the UI thread hold this weak token and lock it before touching the object.
    // The destructor has to run on the UI thread too, so that it cannot fall between the check and
    // the call.
    std::weak_ptr<bool> alive = alive_;
    bool ok = true;
    RunOn(p.browser_thread, [&] {
        p.reporter = std::make_unique<NativeEmbedReporter>([this, alive](const PexaNativeEmbedDataInfo& info) {
            CefPostTask(TID_UI, [this, alive, info] {
                if (alive.lock() && sinks_.lifecycle) sinks_.lifecycle(info);
            });
        });
        p.process = std::make_unique<content::RenderProcessHost>(nullptr, 3, [](IPC::Message) { return true; });
        p.frames = std::make_unique<content::WebContentsFrames>();
        p.frame = p.frames->CreateFrame(p.process.get(), 1, nullptr);
        // The URL is fetched through a callback, so records carry the page's address at that
        // moment and not the one at start.
        p.embeds = std::make_unique<content::WebContentsNativeEmbed>(p.frames.get(), [&p] {
            std::lock_guard<std::mutex> lock(p.url_lock);
            return p.url;
        });
        p.embeds->SetDelegate(p.reporter.get());
        const double scale = ratio_;
        p.input_host = std::make_unique<content::NativeEmbedWidgetInputHost>(
            [this, alive, scale](const std::optional<blink::mojom::NativeEmbedTouchEvent>& event) {
                if (!event) return;
                PexaNativeEmbedTouchEvent touch;
                touch.embed_id = event->embed_id;
                touch.id = event->id;
                touch.type = event->type;
                touch.x = event->x;
                touch.y = event->y;
                touch.screen_x = event->screen_x;
                touch.screen_y = event->screen_y;
                touch.offset_x = event->offset_x;
                touch.offset_y = event->offset_y;
                touch.scale = scale;
                CefPostTask(TID_UI, [this, alive, touch] {
                    if (alive.lock() && sinks_.touch) sinks_.touch(touch);
                });
            });
        ok = p.input_host->Bind(std::move(input_browser));
    });
    RunOn(p.gpu_main, [&] {
        // A GL context is current per thread, so it is created and made current on the thread that
        // will do the reads.
        std::shared_ptr<gpu::SharedContextState> context =
            gpu::SharedContextState::Create(static_cast<EGLDisplay>(display), static_cast<EGLConfig>(config));
        if (!context || !context->MakeCurrent()) {
            ok = false;
            return;
        }
        p.manager = std::make_unique<gpu::GpuChannelManager>(std::move(context));
        p.channel = std::make_unique<gpu::GpuChannel>(p.manager.get());
        p.reader = std::make_unique<gl::EmbedFrameReaderMivo>();
        ok = ok && p.channel->Bind(std::move(gpu_service));
    });
    if (!ok) {
        WVLOG_E("[NativeEmbed] the GPU service for native embeds did not start");return false;
    }
    // The frame's broker hands each host request to the browser thread.
    auto broker = [&p](const std::string& name, base::ScopedFD receiver) {
        if (name != "media.mojom.NativeBridgeHost") return;
        // The shared pointer lets a copyable task carry a descriptor that can only be moved.
        auto fd = std::make_shared<base::ScopedFD>(std::move(receiver));
        p.browser_thread.task_runner()->PostTask([&p, fd] {
            // The task may run after teardown has released embeds, hence the check.
            if (p.embeds) p.embeds->BindNativeBridgeHost(p.frame, std::move(*fd));
        });
    };
    std::string origin = OriginOf(p.url);
    RunOn(p.renderer, [&] {
        p.bridge = std::make_unique<content::NativeEmbedFrameBridge>(broker, std::move(gpu_renderer), origin);
        // Each new surface: its id for the image reads and the model's
        // pointer targeting.
        p.bridge->SetSurfaceCallback([this, &p, alive](int owner_key, int32_t native_embed_id) {
            {
                // Stored before the UI task is posted, so the GPU thread can find the texture
                // without waiting for the model to learn the id.
                std::lock_guard<std::mutex> lock(p.embed_ids_lock);
                p.embed_ids[owner_key] = native_embed_id;
            }
            CefPostTask(TID_UI, [this, alive, owner_key, native_embed_id] {
                if (alive.lock() && parts_->model) parts_->model->SetNativeEmbedId(owner_key, native_embed_id);
            });
        });
        ok = p.input_remote.Bind(std::move(input_renderer));
        p.widget = std::make_unique<blink::WebFrameWidgetNativeEmbed>(&p.input_remote);
    });
    if (!ok) return false;

    auto* host = static_cast<CefBrowserHostCore*>(browser->GetHost().get());
    p.model = std::make_unique<cef_kit::NativeEmbedPageModel>(host);
    // Captures this without the token: the model makes the call, and the destructor destroys the
    // model before anything else the callback uses.
    p.model->SetChangeCallback([this] { PushOwners(); });
    // The frame client hands each forwarded touch to the widget on its thread.
    p.model->SetTouchDispatch([&p](const cef_kit::PointerEvent& event, const std::string& embed_id,
                                   const cef_kit::NativeEmbedRect& offset, bool cancel) {
        p.renderer.task_runner()->PostTask([&p, event, embed_id, offset, cancel] {
            if (p.widget) p.widget->DispatchNativeEmbedTouch(event, embed_id, offset, cancel);
        });
    });
    // Attached only after both callbacks are set, so the first touch already has somewhere to go.
    p.model->AttachToTouchInput();
    p.model->SetNativeEmbedModeEnabled(true);
    // Sends the owners known by now, without waiting for the next change.
    PushOwners();
    WVLOG_I("[NativeEmbed] native embed mode on, ratio %{public}f", ratio_);return true;
}

PexaNativeEmbed::~PexaNativeEmbed()
{
    // Goes first: UI tasks already queued, and those posted by the teardown below, find the token
    // expired and do not call the sinks.
    alive_.reset();
    if (!parts_) return;
    Parts& p = *parts_;
    // Nothing of the page reaches the parts any more; then each thread's
    // objects go on their thread, the embeds reported destroyed once.
    p.model.reset();
    if (p.renderer.IsRunning()) {
        RunOn(p.renderer, [&] {
            // The widget holds a pointer to input_remote, so it goes before the remote is reset.
            p.widget.reset();
            p.input_remote.Reset();
            p.bridge.reset();
        });
    }
    if (p.browser_thread.IsRunning()) {
        RunOn(p.browser_thread, [&] {
            p.input_host.reset();
            // Reverse order of creation: embeds use frames, frames use the process, and reporter
            // stays until last because embeds report to it.
            p.embeds.reset();
            p.frames.reset();
            p.process.reset();
            p.reporter.reset();
        });
    }
    if (p.gpu_main.IsRunning()) {
        RunOn(p.gpu_main, [&] {
            // The objects below may free GL resources, which needs their context current on this
            // thread.
            if (p.manager) p.manager->GetSharedContextState()->MakeCurrent();
            p.reader.reset();
            p.channel.reset();
            p.manager.reset();
        });
    }
    p.renderer.Stop();
    p.gpu_main.Stop();
    p.browser_thread.Stop();
}

// Looks only in the process-wide registry and uses no state of this object.
void* PexaNativeEmbed::NativeWindowOfSurface(const std::string& surface_id)
{
    return gpu::NativeEmbedSurfaceRegistry::GetInstance()->GetNativeWindow(surface_id);
}

// Runs at start and on each change of the model. It refreshes the URL, then sends the renderer
// thread a copy of the owners, so that thread never reads the model.
void PexaNativeEmbed::PushOwners()
{
    Parts& p = *parts_;
    if (p.browser && p.browser->GetMainFrame()) {
        std::lock_guard<std::mutex> lock(p.url_lock);
        p.url = p.browser->GetMainFrame()->GetURL().ToString();
    }
    std::vector<content::NativeEmbedOwnerState> owners;for (const cef_kit::NativeEmbedOwner& owner : p.model->owners()) {
        owners.push_back({owner.backend_node_id, owner.embed_element_id, owner.service_type, owner.native_source,
                          owner.layout_width(), owner.layout_height(), owner.tag});
    }
    const double ratio = ratio_;
    p.renderer.task_runner()->PostTask([&p, owners, ratio] {
        if (p.bridge) p.bridge->Update(owners, ratio);
    });
}

// Returns true when out holds the frame with images blended in. On false out is untouched and the
// caller's own frame stands. The read requested here finishes later, so this frame gets the images
// of an earlier read.
bool PexaNativeEmbed::Composite(const char* bgra, uint32_t width, uint32_t height, std::vector<uint8_t>* out)
{
    if (!parts_ || !parts_->model || !bgra || !out) return false;
    RequestImages();
    struct Box {
        int x, y, width, height;
        int owner_key;
    };
    std::vector<Box> boxes;
    for (const cef_kit::NativeEmbedOwner& owner : parts_->model->owners()) {
        const cef_kit::NativeEmbedRect& box = owner.content_box;
        boxes.push_back({DevicePixels(box.x, ratio_), DevicePixels(box.y, ratio_), DevicePixels(box.width, ratio_),
                         DevicePixels(box.height, ratio_), owner.backend_node_id});
    }
    std::lock_guard<std::mutex> lock(images_lock_);
    bool copied = false;
    // Boxes are drawn in the model's order, so a later owner covers an earlier one where they
    // overlap.
    for (const Box& box : boxes) {
        auto image = images_.find(box.owner_key);
        // An image of an older size waits for the read at the new one.
        if (image == images_.end() || image->second.width != box.width || image->second.height != box.height) continue;
        if (!copied) {
            // Copied only once a matching image turns up, so a page without images costs no frame
            // copy.
            out->assign(bgra, bgra + static_cast<size_t>(width) * height * 4);
            copied = true;
        }
        BlendEmbedImage(out->data(), width, height, image->second.bgra, box.x, box.y, box.width, box.height);
    }
    return copied;
}

void PexaNativeEmbed::RequestImages()
{
    // One read at a time: a request made during a read is dropped, not queued, and the next
    // Composite asks again.
    if (read_in_flight_.exchange(true)) return;
    Parts& p = *parts_;
    struct Want {
        int owner_key;
        int width, height;
    };
    std::vector<Want> wants;
    for (const cef_kit::NativeEmbedOwner& owner : p.model->owners()) {
        // Sizes go through the same rounding as in Composite, which accepts an image only when
        // both dimensions are equal.
        wants.push_back({owner.backend_node_id, DevicePixels(owner.content_box.width, ratio_),
                         DevicePixels(owner.content_box.height, ratio_)});
    }
    std::weak_ptr<bool> alive = alive_;
    p.gpu_main.task_runner()->PostTask([this, &p, wants, alive] {
        std::map<int, Image> read;
        if (p.manager && p.channel && p.reader && p.manager->GetSharedContextState()->MakeCurrent()) {
            for (const Want& want : wants) {
                int32_t native_embed_id = -1;
                {
                    std::lock_guard<std::mutex> lock(p.embed_ids_lock);
                    auto it = p.embed_ids.find(want.owner_key);
                    // An owner skipped here or below is missing from read, so its previous image
                    // disappears when images_ is replaced.
                    if (it == p.embed_ids.end()) continue;
                    native_embed_id = it->second;
                }
                gpu::StreamTexture* texture = p.channel->FindNativeTextureByEmbedId(native_embed_id);
                if (!texture || !texture->texture_owner()) continue;
                float transform[16];
                if (!texture->texture_owner()->GetTransformMatrix(transform)) continue;
                Image image;
                image.width = want.width;
                image.height = want.height;
                if (p.reader->Read(texture->texture_owner()->texture_id(), transform, want.width, want.height,
                                   &image.bgra)) {
                    read[want.owner_key] = std::move(image);
                }
            }
        }
        bool changed = false;
        {
            std::lock_guard<std::mutex> lock(images_lock_);
            // A differing count reveals images that went away; the loop finds new or altered ones.
            // Going from owner 1 to owner 2 keeps the count at 1, but 2 is not found in the old
            // map. This must run before the move below.
            changed = read.size() != images_.size();
            for (auto& entry : read) {
                auto old = images_.find(entry.first);
                if (old == images_.end() || old->second.width != entry.second.width ||
                    old->second.height != entry.second.height || old->second.bgra != entry.second.bgra) {
                    changed = true;
                }
            }
            images_ = std::move(read);
        }
        // Every path through the task has to reach this line, or no further read would start. It
        // is cleared before the repaint is posted, so a Composite that follows can request the
        // next read.
        read_in_flight_ = false;
        // A still page sends no new frame: the last one goes out again with
        // the new images.
        if (changed) {
            CefPostTask(TID_UI, [this, alive] {
                if (alive.lock() && repaint_) repaint_();
            });
        }
    });
}

}  // namespace Pexa
}  // namespace MIVO

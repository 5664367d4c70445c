// A web view's native embeds outside any test: the page model on the UI
// thread, the renderer side of the embeds on a thread of its own, a GPU
// service of the view's own (a GPU main thread with an EGL context whose
// stream textures the host draws into) and the browser side on a browser
// thread, every call crossing a real pipe. Lifecycle records and the
// touches that land on an embed reach the view's render handler on the UI
// thread, and from it the host handler;
// the view's frames get each embed's current image at its device box.
// Made, used and destroyed on the UI thread.
#ifndef MIVO_PEXA_NATIVE_EMBED_H
#define MIVO_PEXA_NATIVE_EMBED_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "pexa_handler.h"

namespace MIVO {
namespace Pexa {

// Blends a premultiplied BGRA image of box_width x box_height over frame
// (BGRA, width x height, top row first) with its top left at (x, y),
// clipped to the frame; an image of another size than the box draws
// nothing. False when nothing was drawn.
bool BlendEmbedImage(uint8_t* frame, uint32_t width, uint32_t height, const std::vector<uint8_t>& image, int x, int y,
                     int box_width, int box_height);

class PexaNativeEmbed {
public:
    // Where records and touches go (the view's render handler), on the UI
    // thread.
    struct Sinks {
        std::function<void(const PexaNativeEmbedDataInfo&)> lifecycle;
        std::function<void(const PexaNativeEmbedTouchEvent&)> touch;
    };
    // Null (logged) when the browser, its page or GL cannot be had. ratio:
    // the view's display ratio (device pixels per CSS pixel), the touches'
    // scale.
    static std::unique_ptr<PexaNativeEmbed> Create(CefRefPtr<CefBrowser> browser, double ratio, Sinks sinks);
    ~PexaNativeEmbed();
    PexaNativeEmbed(const PexaNativeEmbed&) = delete;
    PexaNativeEmbed& operator=(const PexaNativeEmbed&) = delete;

    // The view's frame with each embed's latest image over it at the
    // owner's box in device pixels: false, out untouched, while no embed
    // has an image (the frame goes out as it is). Asks the GPU service for
    // newer images; repaint runs on the UI thread when they differ.
    bool Composite(const char* bgra, uint32_t width, uint32_t height, std::vector<uint8_t>* out);
    void SetRepaintCallback(std::function<void()> repaint) { repaint_ = std::move(repaint); }

    // The native window a surface id of a lifecycle record names, for the
    // host to draw the embed into (a MIVO::Pexa::NativeImageProducer); null
    // once the embed is gone.
    static void* NativeWindowOfSurface(const std::string& surface_id);

private:
    struct Parts;
    struct Image {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint8_t> bgra;
    };
    explicit PexaNativeEmbed(Sinks sinks);
    bool Start(CefRefPtr<CefBrowser> browser, double ratio);
    void PushOwners();
    void RequestImages();

    Sinks sinks_;
    std::unique_ptr<Parts> parts_;
    double ratio_ = 1.0;
    std::function<void()> repaint_;
    // Images by owner key, written on the GPU thread, read on the UI thread.
    std::mutex images_lock_;
    std::map<int, Image> images_;
    std::atomic<bool> read_in_flight_{false};
    // Lets late tasks on the UI thread see that the service is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_NATIVE_EMBED_H

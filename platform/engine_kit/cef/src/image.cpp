/*
 * Holds an image as uncompressed bitmaps of four bytes a pixel, one per scale factor, and hands
 * them out as raw pixels or PNG. Encoded input is decoded to BGRA and then goes through AddBitmap,
 * so every entry passes the same checks. The getters that take a scale use the nearest entry,
 * found by Closest. mutex_ guards reps_; Closest takes no lock and returns a pointer into reps_,
 * so its callers hold the lock until they are done with the entry.
 */
#include "include/cef_image.h"

#include <png.h>

#include <cmath>
#include <cstring>

#include "content/frame_decoder.h"

bool CefImage::IsEmpty()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reps_.empty();
}

bool CefImage::AddBitmap(float scale_factor, int pixel_width, int pixel_height, cef_color_type_t color_type,
                         cef_alpha_type_t alpha_type, const void* pixel_data, size_t pixel_data_size)
{
    // The size must match exactly, without row padding: 2 x 3 pixels need 24 bytes. A scale of
    // zero is refused because GetWidth and GetHeight divide by it.
    if (scale_factor <= 0 || pixel_width <= 0 || pixel_height <= 0 || !pixel_data ||
        pixel_width > content::kMaxFrameSide || pixel_height > content::kMaxFrameSide ||
        pixel_data_size != static_cast<size_t>(pixel_width) * pixel_height * 4) {
        return false;
    }
    Rep rep;
    rep.width = pixel_width;
    rep.height = pixel_height;
    rep.color = color_type;
    rep.alpha = alpha_type;
    const uint8_t* p = static_cast<const uint8_t*>(pixel_data);
    rep.pixels.assign(p, p + pixel_data_size);
    // The pixels are copied before the lock is taken, so other threads wait only for the insert.
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace does not replace: a second bitmap of the same scale returns false and the first one
    // stays.
    return reps_.emplace(scale_factor, std::move(rep)).second;
}

static bool AddEncoded(CefImage* image, float scale, const void* data, size_t size)
{
    if (!data || size == 0) return false;
    content::BgraFrame frame;
    std::string error;
    if (!content::DecodeImage(static_cast<const uint8_t*>(data), size, &frame, &error)) return false;
    // Called without mutex_ held, as AddBitmap locks it and a std::mutex cannot be locked twice by
    // one thread.
    return image->AddBitmap(scale, frame.width, frame.height, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED,
                            frame.pixels.data(), frame.pixels.size());
}

bool CefImage::AddPNG(float scale_factor, const void* png_data, size_t png_data_size)
{
    return AddEncoded(this, scale_factor, png_data, png_data_size);
}

bool CefImage::AddJPEG(float scale_factor, const void* jpeg_data, size_t jpeg_data_size)
{
    return AddEncoded(this, scale_factor, jpeg_data, jpeg_data_size);
}

// With entries at 1 and 3, a request for 1.8 picks 1 (0.8 away against 1.2). On a tie the entry
// met first stays, as the test is a strict less-than. When there are no entries the result is null
// and *actual is not written.
const CefImage::Rep* CefImage::Closest(float scale_factor, float* actual)
{
    const Rep* best = nullptr;
    float best_distance = 0;
    for (const auto& entry : reps_) {
        float d = std::fabs(entry.first - scale_factor);
        if (!best || d < best_distance) {
            best = &entry.second;
            best_distance = d;
            *actual = entry.first;
        }
    }
    return best;
}

size_t CefImage::GetWidth()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (reps_.empty()) return 0;
    auto it = reps_.find(1.0f);
    if (it != reps_.end()) return static_cast<size_t>(it->second.width);
    // Without an entry at scale 1 the size is worked out from the first one: 101 pixels at scale 2
    // are 50.5, rounded to 51.
    return static_cast<size_t>(std::lround(reps_.begin()->second.width / reps_.begin()->first));
}

size_t CefImage::GetHeight()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (reps_.empty()) return 0;
    auto it = reps_.find(1.0f);
    if (it != reps_.end()) return static_cast<size_t>(it->second.height);
    return static_cast<size_t>(std::lround(reps_.begin()->second.height / reps_.begin()->first));
}

bool CefImage::HasRepresentation(float scale_factor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks for exactly this scale, unlike the getters that settle for the nearest.
    return reps_.count(scale_factor) != 0;
}

bool CefImage::RemoveRepresentation(float scale_factor)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return reps_.erase(scale_factor) != 0;
}

bool CefImage::GetRepresentationInfo(float scale_factor, float& actual_scale_factor, int& pixel_width,
                                     int& pixel_height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Rep* rep = Closest(scale_factor, &actual_scale_factor);
    if (!rep) return false;
    pixel_width = rep->width;
    pixel_height = rep->height;
    return true;
}

CefRefPtr<CefBinaryValue> CefImage::GetAsBitmap(float scale_factor, cef_color_type_t color_type,
                                                cef_alpha_type_t alpha_type, int& pixel_width, int& pixel_height)
{
    (void)alpha_type;
    std::lock_guard<std::mutex> lock(mutex_);
    float actual = 0;
    const Rep* rep = Closest(scale_factor, &actual);
    if (!rep) return nullptr;
    pixel_width = rep->width;
    pixel_height = rep->height;
    // A copy, so the stored entry keeps its own byte order.
    std::vector<uint8_t> px = rep->pixels;
    if (color_type != rep->color) {
        // Swaps the first and third byte and leaves green and alpha: 10 20 30 255 becomes 30 20 10
        // 255.
        for (size_t i = 0; i + 3 < px.size(); i += 4) std::swap(px[i], px[i + 2]);  // RGBA <-> BGRA
    }
    return CefBinaryValue::Create(px.data(), px.size());
}

CefRefPtr<CefBinaryValue> CefImage::GetAsPNG(float scale_factor, bool with_transparency, int& pixel_width,
                                             int& pixel_height)
{
    std::lock_guard<std::mutex> lock(mutex_);
    float actual = 0;
    const Rep* rep = Closest(scale_factor, &actual);
    if (!rep) return nullptr;
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(rep->width);
    image.height = static_cast<png_uint_32>(rep->height);
    image.format = rep->color == CEF_COLOR_TYPE_BGRA_8888 ? PNG_FORMAT_BGRA : PNG_FORMAT_RGBA;
    std::vector<uint8_t> source = rep->pixels;
    if (!with_transparency) {
        // Alpha is the fourth byte in both layouts; 255 makes each pixel opaque and leaves its
        // colour as it was.
        for (size_t i = 3; i < source.size(); i += 4) source[i] = 255;
    }
    png_alloc_size_t size = 0;
    // With a null buffer libpng only works out the size needed; the second call writes the data
    // and sets size to the bytes written. The row stride of 0 means tightly packed rows, as
    // AddBitmap requires.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, source.data(), 0, nullptr)) return nullptr;
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, source.data(), 0, nullptr)) return nullptr;
    pixel_width = rep->width;
    pixel_height = rep->height;
    return CefBinaryValue::Create(out.data(), size);
}

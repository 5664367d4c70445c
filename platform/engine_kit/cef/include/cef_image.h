#ifndef CEF_INCLUDE_CEF_IMAGE_H_
#define CEF_INCLUDE_CEF_IMAGE_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "include/cef_base.h"
#include "include/cef_values.h"

enum cef_color_type_t { CEF_COLOR_TYPE_RGBA_8888, CEF_COLOR_TYPE_BGRA_8888 };
enum cef_alpha_type_t { CEF_ALPHA_TYPE_OPAQUE, CEF_ALPHA_TYPE_PREMULTIPLIED, CEF_ALPHA_TYPE_POSTMULTIPLIED };

// An image in one or more scale factors (1x, 2x, ...). Pixels are kept as
// given; PNG and JPEG input is decoded to BGRA.
class CefImage : public CefBaseRefCounted {
public:
    static CefRefPtr<CefImage> CreateImage() { return new CefImage(); }

    bool IsEmpty();
    bool IsSame(CefRefPtr<CefImage> that) { return that.get() == this; }
    // False for a size that does not match width*height*4 or a repeated scale.
    bool AddBitmap(float scale_factor, int pixel_width, int pixel_height, cef_color_type_t color_type,
                   cef_alpha_type_t alpha_type, const void* pixel_data, size_t pixel_data_size);
    bool AddPNG(float scale_factor, const void* png_data, size_t png_data_size);
    bool AddJPEG(float scale_factor, const void* jpeg_data, size_t jpeg_data_size);
    // DIP size: the 1x representation's, else the first's divided by its scale.
    size_t GetWidth();
    size_t GetHeight();
    bool HasRepresentation(float scale_factor);
    bool RemoveRepresentation(float scale_factor);
    bool GetRepresentationInfo(float scale_factor, float& actual_scale_factor, int& pixel_width, int& pixel_height);
    // The representation closest to scale_factor, converted to color_type
    // (alpha as stored); null when empty.
    CefRefPtr<CefBinaryValue> GetAsBitmap(float scale_factor, cef_color_type_t color_type, cef_alpha_type_t alpha_type,
                                          int& pixel_width, int& pixel_height);
    CefRefPtr<CefBinaryValue> GetAsPNG(float scale_factor, bool with_transparency, int& pixel_width, int& pixel_height);

private:
    struct Rep {
        int width = 0, height = 0;
        cef_color_type_t color = CEF_COLOR_TYPE_BGRA_8888;
        cef_alpha_type_t alpha = CEF_ALPHA_TYPE_POSTMULTIPLIED;
        std::vector<uint8_t> pixels;
    };
    CefImage() = default;
    const Rep* Closest(float scale_factor, float* actual);

    std::mutex mutex_;
    std::map<float, Rep> reps_;
    IMPLEMENT_REFCOUNTING(CefImage);
};

#endif

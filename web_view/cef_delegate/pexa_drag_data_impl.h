// The drag data handed to the host: the framework's drag data with where
// its image sits on screen, the selection's edges and a ready-to-show
// picture (a rounded, shadowed picture, or rich text on a card whose
// outline follows the selection). UI thread.
#ifndef MIVO_PEXA_DRAG_DATA_IMPL_H
#define MIVO_PEXA_DRAG_DATA_IMPL_H

#include <cstdint>
#include <vector>

#include "include/cef_drag_data.h"
#include "pexa_handler_objects.h"

namespace MIVO {
namespace Pexa {

// One selection edge in physical pixels.
struct PexaDragEdge {
    int32_t top_x = 0, top_y = 0, bottom_x = 0, bottom_y = 0;
};

class PexaDragDataImpl : public PexaDragData {
public:
    // No geometry: ratio 0, selection edges taken as meaningful.
    explicit PexaDragDataImpl(CefRefPtr<CefDragData> drag_data);
    // start_x, start_y: the drag start in device-independent pixels; edges
    // and the result in physical pixels.
    PexaDragDataImpl(CefRefPtr<CefDragData> drag_data, int32_t start_x, int32_t start_y,
                     const std::vector<PexaDragEdge>& start_edges, const std::vector<PexaDragEdge>& end_edges,
                     bool has_selection_edges, float display_ratio);
    ~PexaDragDataImpl() override;
    PexaDragDataImpl(const PexaDragDataImpl&) = delete;
    PexaDragDataImpl& operator=(const PexaDragDataImpl&) = delete;

    std::string GetLinkURL() override;
    std::string GetFragmentText() override;
    std::string GetFragmentHtml() override;
    bool GetPixelMapSetting(const void** data, size_t& size, int& width, int& height) override;
    bool SetFragmentHtml(const std::string& html) override;
    bool SetPixelMapSetting(const void* data, size_t size, int width, int height) override;
    bool SetLinkURL(const std::string& url) override;
    bool SetFragmentText(const std::string& text) override;
    std::string GetLinkTitle() override;
    bool SetLinkTitle(const std::string& title) override;
    void GetDragStartPosition(int& x, int& y) override;
    bool IsSingleImageContent() override;
    bool SetFileUri(const std::string& uri) override;
    std::string GetImageFileName() override;
    void ClearImageFileNames() override;

    // Frees the last picture.
    void FreePixelMap();
    CefRefPtr<CefDragData> GetDragData() const { return drag_data_; }

private:
    // k x ratio, or 1 without a ratio.
    double Scaled(double k) const { return display_ratio_ > 0 ? k * display_ratio_ : 1.0; }
    bool EnsureDragData();
    template <typename Write>
    bool WriteLifted(Write write);

    uint8_t* pixel_map_ = nullptr;
    CefRefPtr<CefDragData> drag_data_;
    int32_t origin_x_ = 0, origin_y_ = 0;
    CefPoint start_edge_top_, start_edge_bottom_, end_edge_top_, end_edge_bottom_;
    int32_t image_width_ = 0, image_height_ = 0;
    float display_ratio_ = 0;
    bool has_selection_edges_ = true;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_DRAG_DATA_IMPL_H

/*
 * Wraps the framework's drag data for the host and draws the picture shown while dragging. The
 * constructor fixes the geometry in physical pixels; the setters write to the drag data, and most
 * of them create it when there is none. SetPixelMapSetting takes pixels only while no drag data
 * exists, so it has to come before those setters, whereas SetFileUri needs the data to be there
 * already. GetPixelMapSetting draws anew on each call, either a rounded image or rich text on a
 * card cut to the selection, and lends out a buffer this object owns.
 */
#include "cef_delegate/pexa_drag_data_impl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "ui/raster/drag_raster.h"

namespace MIVO {
namespace Pexa {
namespace {

namespace raster = ui::raster;

// Shared by the image layer and the rich text card, so both let a little of the background
// through, at about 95 percent.
constexpr double kCardAlpha = 242.0 / 255.0;

std::string PercentDecode(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out.push_back(static_cast<char>(std::strtol(in.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Converting a double outside
// the int32_t range is undefined, hence the test; it is written negated so that NaN also ends up
// as 0.
int32_t Truncate(double v)
{
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
    return static_cast<int32_t>(v);
}

}  // namespace

PexaDragDataImpl::PexaDragDataImpl(CefRefPtr<CefDragData> drag_data) : drag_data_(drag_data) {}

PexaDragDataImpl::PexaDragDataImpl(CefRefPtr<CefDragData> drag_data, int32_t start_x, int32_t start_y,
                                   const std::vector<PexaDragEdge>& start_edges,
                                   const std::vector<PexaDragEdge>& end_edges, bool has_selection_edges,
                                   float display_ratio)
    : drag_data_(drag_data), display_ratio_(display_ratio), has_selection_edges_(has_selection_edges)
{
    double r = display_ratio;
    // Negated so that NaN is refused too. The object stays usable: origin and image size remain 0,
    // and Scaled treats such a ratio as none.
    if (!(r > 0)) {
        LOG(ERROR) << "invalid device pixel ratio, ratio = " << r;
        return;
    }
    CefPoint hotspot;
    double image_w = 0, image_h = 0;
    if (drag_data_) {
        hotspot = drag_data_->GetImageHotspot();
        // The hotspot is the pointer's place inside the image, so subtracting it gives the image's
        // corner: start 100, hotspot 10 and ratio 2 give 180. Working in double avoids integer
        // overflow in the subtraction.
        origin_x_ = Truncate(r * (static_cast<double>(start_x) - hotspot.x));
        origin_y_ = Truncate(r * (static_cast<double>(start_y) - hotspot.y));
        if (CefRefPtr<CefImage> image = drag_data_->GetImage()) {
            image_w = static_cast<double>(image->GetWidth());
            image_h = static_cast<double>(image->GetHeight());
            image_width_ = Truncate(r * image_w);
            image_height_ = Truncate(r * image_h);
        }
    }
    // With any other number of edges the four points stay at zero. GetPixelMapSetting then sees
    // equal heights at both ends, takes the selection for one line and draws the full card.
    if (has_selection_edges && start_edges.size() == 1 && end_edges.size() == 1) {
        start_edge_top_ = CefPoint(start_edges[0].top_x, start_edges[0].top_y);
        start_edge_bottom_ = CefPoint(start_edges[0].bottom_x, start_edges[0].bottom_y);
        end_edge_top_ = CefPoint(end_edges[0].top_x, end_edges[0].top_y);
        end_edge_bottom_ = CefPoint(end_edges[0].bottom_x, end_edges[0].bottom_y);
    }
    LOG(DEBUG) << "drag image width = " << image_width_ << ", height = " << image_height_;
    LOG(DEBUG) << "start_edge_top_ x = " << start_edge_top_.x << ", start_edge_top_ y = " << start_edge_top_.y;
    LOG(DEBUG) << "start_edge_bottom_ x = " << start_edge_bottom_.x
               << ", start_edge_bottom_ y = " << start_edge_bottom_.y;
    LOG(DEBUG) << "end_edge_top_ x = " << end_edge_top_.x << ", end_edge_top_ y = " << end_edge_top_.y;
    LOG(DEBUG) << "end_edge_bottom_ x = " << end_edge_bottom_.x << ", end_edge_bottom_ y = " << end_edge_bottom_.y;
    LOG(DEBUG) << "origin rect x = " << origin_x_ << ", y = " << origin_y_
               << ", right = " << r * (start_x + image_w - hotspot.x)
               << ", bottom = " << r * (start_y + image_h - hotspot.y);
}

// The picture goes with the object: a host that keeps the object keeps the
// picture readable.
PexaDragDataImpl::~PexaDragDataImpl() { FreePixelMap(); }

// Any pointer handed out by GetPixelMapSetting is dead after this. Resetting the member makes a
// second call harmless, and std::free matches the calloc there.
void PexaDragDataImpl::FreePixelMap()
{
    std::free(pixel_map_);
    pixel_map_ = nullptr;
}

std::string PexaDragDataImpl::GetLinkURL() { return drag_data_ ? drag_data_->GetLinkURL().ToString() : ""; }
std::string PexaDragDataImpl::GetFragmentText() { return drag_data_ ? drag_data_->GetFragmentText().ToString() : ""; }
std::string PexaDragDataImpl::GetFragmentHtml() { return drag_data_ ? drag_data_->GetFragmentHtml().ToString() : ""; }
std::string PexaDragDataImpl::GetLinkTitle() { return drag_data_ ? drag_data_->GetLinkTitle().ToString() : ""; }
std::string PexaDragDataImpl::GetImageFileName() { return drag_data_ ? drag_data_->GetFileName().ToString() : ""; }

bool PexaDragDataImpl::EnsureDragData()
{
    if (!drag_data_) drag_data_ = CefDragData::Create();
    return drag_data_ != nullptr;
}

// Runs one write with the read-only flag lifted and puts the flag back as it was. True means that
// there was drag data to write to; the write itself reports nothing.
template <typename Write>
bool PexaDragDataImpl::WriteLifted(Write write)
{
    if (!EnsureDragData()) return false;
    bool read_only = drag_data_->IsReadOnly();
    if (read_only) drag_data_->SetReadOnly(false);
    write(drag_data_.get());
    if (read_only) drag_data_->SetReadOnly(true);
    return true;
}

bool PexaDragDataImpl::SetFragmentHtml(const std::string& html)
{
    return WriteLifted([&](CefDragData* data) { data->SetFragmentHtml(html); });
}

bool PexaDragDataImpl::SetFragmentText(const std::string& text)
{
    return WriteLifted([&](CefDragData* data) { data->SetFragmentText(text); });
}

bool PexaDragDataImpl::SetLinkURL(const std::string& url)
{
    return WriteLifted([&](CefDragData* data) { data->SetLinkURL(url); });
}

bool PexaDragDataImpl::SetLinkTitle(const std::string& title)
{
    // Written as it stands: read-only data keeps its title.
    if (!EnsureDragData()) return false;
    drag_data_->SetLinkTitle(title);
    return true;
}

void PexaDragDataImpl::ClearImageFileNames()
{
    // The test comes first because WriteLifted would otherwise create drag data just to clear it.
    if (drag_data_) WriteLifted([](CefDragData* data) { data->ClearFilenames(); });
}

bool PexaDragDataImpl::SetFileUri(const std::string& uri)
{
    if (!drag_data_) return false;
    std::string path = uri;
    if (path.compare(0, 7, "file://") == 0) path = PercentDecode(path.substr(7));
    if (path.empty()) return false;
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return WriteLifted([&](CefDragData* data) { data->AddFile(path, name); });
}

void PexaDragDataImpl::GetDragStartPosition(int& x, int& y)
{
    x = origin_x_;
    y = origin_y_;
}

bool PexaDragDataImpl::IsSingleImageContent()
{
    // A type shorter than six characters, or an empty one, simply compares unequal.
    return drag_data_ && drag_data_->GetMimeType().ToString().compare(0, 6, "image/") == 0;
}

bool PexaDragDataImpl::SetPixelMapSetting(const void* data, size_t size, int width, int height)
{
    // Existing drag data keeps its own image: the call reports success without looking at the
    // pixels.
    if (drag_data_) return true;
    CefRefPtr<CefImage> image = CefImage::CreateImage();
    if (!data || !image->AddBitmap(1.0f, width, height, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_OPAQUE, data, size)) {
        return false;
    }
    // Created only after the bitmap was accepted, so a failed call leaves the object empty and can
    // be repeated.
    drag_data_ = CefDragData::Create();
    drag_data_->SetImage(image, CefPoint(0, 0));
    return true;
}

// Scales the drag image, draws it with its surroundings into a new bitmap and copies that into a
// buffer owned by this object. The output arguments are written only on success. The buffer stays
// readable until the next successful call, FreePixelMap or the destructor.
bool PexaDragDataImpl::GetPixelMapSetting(const void** data, size_t& size, int& width, int& height)
{
    if (!drag_data_) return false;
    CefRefPtr<CefImage> image = drag_data_->GetImage();
    if (!image || image->IsEmpty()) {
        LOG(ERROR) << "drag data image invalid";
        return false;
    }
    int bitmap_w = 0, bitmap_h = 0;
    float scale = display_ratio_ > 0 ? display_ratio_ : 1.0f;
    CefRefPtr<CefBinaryValue> pixels =
        image->GetAsBitmap(scale, CEF_COLOR_TYPE_BGRA_8888, CEF_ALPHA_TYPE_POSTMULTIPLIED, bitmap_w, bitmap_h);
    // The size is checked before the raw pixels are read with these dimensions.
    if (!pixels || !raster::SizeAllowed(bitmap_w, bitmap_h)) {
        LOG(ERROR) << "image_bitmap is nullptr";
        return false;
    }
    // Drawn at the size the ratio gives; without geometry at the bitmap's own.
    int w = image_width_ > 0 ? image_width_ : bitmap_w;
    int h = image_height_ > 0 ? image_height_ : bitmap_h;
    raster::Bitmap picture =
        raster::Scale(static_cast<const uint8_t*>(pixels->GetRawData()), bitmap_w, bitmap_h, w, h);
    if (picture.empty()) {
        LOG(ERROR) << "image_bitmap is nullptr";
        return false;
    }
    raster::Bitmap out;
    if (IsSingleImageContent()) {
        LOG(INFO) << "process single picture drag";
        // 22 * Scaled(1) is not Scaled(22): without a ratio the first gives 22 and the second 1.
        // At ratio 2 the margin is 44 pixels across and down; the layer sits at (22, 16), which
        // leaves 28 below it for the shadow.
        out = raster::Bitmap::Make(Truncate(w + 22 * Scaled(1)), Truncate(h + 22 * Scaled(1)));
        raster::Bitmap layer = raster::Bitmap::Make(w, h);
        if (out.empty() || layer.empty()) {
            LOG(ERROR) << "drag data bitmap invalid";
            return false;
        }
        // The rounded shape must be filled first, since source-in keeps the picture only where the
        // layer already has coverage. That is what rounds its corners and gives it the card's
        // alpha.
        raster::Fill(layer, raster::RoundRect(w, h, 0, 0, w, h, Scaled(8)), 0xFFFFFFFF, kCardAlpha);
        raster::SourceIn(layer, picture);
        raster::DrawWithShadow(out, layer, Truncate(Scaled(11)), Truncate(Scaled(8)), 0xA0000000, 0, Scaled(3),
                               Scaled(6));
    } else {
        LOG(INFO) << "process richtext drag";
        int card_w = Truncate(w + Scaled(16));
        int card_h = Truncate(h + Scaled(16));
        // Narrow text still gets a card 64 units wide. At ratio 2 a 60 pixel picture would give
        // 92, so the card is widened to 128.
        bool min_width = Scaled(64) > card_w;
        if (min_width) card_w = Truncate(Scaled(64));
        double radius = Scaled(12);
        raster::Mask outline = raster::RoundRect(card_w, card_h, 0, 0, card_w, card_h, radius);
        if (outline.empty()) {
            LOG(ERROR) << "drag data bitmap invalid";
            return false;
        }
        const int ox = origin_x_, oy = origin_y_;
        const CefPoint s1 = start_edge_top_, s2 = start_edge_bottom_, e1 = end_edge_top_, e2 = end_edge_bottom_;
        if (!has_selection_edges_) {
            LOG(INFO) << "unuseful selection info, return compelete round rect";
        } else {
            // Equal tops and bottoms at both ends mean the selection lies on one line, which
            // leaves no partial line to cut away.
            bool one_line = s1.y == e1.y && s2.y == e2.y;
            // Distance from the bottom of the end edge to the bottom of the image. A large gap
            // means that the end edge does not belong to the last line in the picture.
            double end_gap = std::fabs(static_cast<double>(e2.y) - oy - h);
            bool both_out = false, start_complete = false, end_complete = false;
            // A start edge above the view leaves no visible start to cut, so the first line counts
            // as full. If the end edge is far from the image's bottom as well, neither end is in
            // the picture.
            if (s1.y < 0) {
                start_complete = true;
                both_out = end_gap > Scaled(30);
            } else {
                start_complete = Scaled(17) > std::fabs(static_cast<double>(s1.x) - ox);
            }
            // The last line is full when the end edge lies near the image's right side. It is also
            // left uncut when that edge is almost at the left side or far from the bottom.
            if (end_gap <= Scaled(30) && Scaled(17) > std::fabs(static_cast<double>(ox) + w - e2.x)) {
                end_complete = true;
            } else {
                end_complete = Scaled(5) > std::fabs(static_cast<double>(e2.x) - ox) || end_gap > Scaled(30);
            }
            LOG(INFO) << "is one line = " << one_line << ", is_both_out_clip_region = " << both_out
                      << ", is_start_line_compelete = " << start_complete
                      << ", is_end_line_compelete = " << end_complete;
            if (one_line || both_out || (start_complete && end_complete)) {
                LOG(INFO) << "return compelete round rect";
            } else {
                raster::Mask cut = raster::Mask::Make(card_w, card_h);
                // Padding of both sides together, so m + w is the right side of a card that was
                // not widened and m + h is its bottom.
                double m = 2 * Scaled(8);
                double line = static_cast<double>(e2.y) - e1.y;
                if (!start_complete) {
                    LOG(INFO) << "GetClippedPath start line is not compelete";
                    // Removes the unselected part before the first line. Take ratio 1, image 300
                    // by 60 at (100, 200), start edge at x 150 from y 200 to 220: the cut is 50 by
                    // 20 at the card's top left.
                    raster::Union(cut, raster::Rect(card_w, card_h, 0, 0, s1.x - ox, s2.y - s1.y));
                }
                if (!end_complete) {
                    LOG(INFO) << "GetClippedPath end line is not compelete";
                    // In the same example, with the end edge at x 250 from y 240 to 260, left is
                    // 166 and top is 56. The cut is 150 by 20 and reaches the corner of the 316 by
                    // 76 card.
                    double left = m + e1.x - ox, top = m + h - line;
                    raster::Union(cut, raster::Rect(card_w, card_h, left, top, m + w - left, m + h - top));
                }
                LOG(INFO) << "GetClippedPath return";
                if (!raster::Difference(outline, cut)) {
                    LOG(ERROR) << "get clipped path failed";
                    // The outline is the target of the failed operation, so it is built again
                    // rather than used in an unknown state.
                    outline = raster::RoundRect(card_w, card_h, 0, 0, card_w, card_h, radius);
                } else {
                    const double c = Truncate(radius);
                    // Rounds an outer corner: (x, y) is the circle's centre, and the square up and
                    // to the left of it, less the circle, is taken off the outline. If trimming
                    // the square fails, the outline is not touched, and a failure only costs the
                    // rounding.
                    auto clip_top_left = [&](double x, double y) {
                        raster::Mask corner = raster::Rect(card_w, card_h, x - c, y - c, c, c);
                        bool ok = raster::Difference(corner, raster::Circle(card_w, card_h, x, y, c)) &&
                                  raster::Difference(outline, corner);
                        if (ok) LOG(INFO) << "clip left top path sucess";
                        else LOG(ERROR) << "clip left top path failed";
                    };
                    auto clip_right_bottom = [&](double x, double y) {
                        raster::Mask corner = raster::Rect(card_w, card_h, x, y, c, c);
                        bool ok = raster::Difference(corner, raster::Circle(card_w, card_h, x, y, c)) &&
                                  raster::Difference(outline, corner);
                        if (ok) LOG(INFO) << "clip RightBottom path sucess";
                        else LOG(ERROR) << "clip RightBottom path failed";
                    };
                    if (!start_complete) {
                        // The cut leaves two new outer corners, one at the start of the first line
                        // and one at the left end of the line below. In the example the centres
                        // are (62, 12) and (12, 32).
                        clip_top_left(c + s1.x - ox, c);
                        clip_top_left(c, c + (s2.y - s1.y));
                        // The inward corner at (50, 20) is filled instead of clipped: the square
                        // at (38, 8), less a circle round its top left corner, is added to the
                        // outline.
                        double x = s1.x - ox - c, y = s2.y - s1.y - c;
                        raster::Mask inner = raster::Rect(card_w, card_h, x, y, c, c);
                        bool ok = raster::Difference(inner, raster::Circle(card_w, card_h, x, y, c)) &&
                                  raster::Union(outline, inner);
                        if (ok) LOG(INFO) << "AddRightBottomCorner success";
                        else LOG(ERROR) << "AddRightBottomCorner failed";
                    }
                    if (!end_complete) {
                        // Mirror image of the start: centres (304, 44) and (154, 64) round the
                        // right end of the line above and the end of the last line.
                        clip_right_bottom(m + w - c, m + h - line - c);
                        clip_right_bottom(m + e1.x - c - ox, m + h - c);
                        // Fills the inward corner at (166, 56), this time with the circle round
                        // the square's far corner at (178, 68).
                        double x = m + e1.x - ox, y = m + h - line;
                        raster::Mask inner = raster::Rect(card_w, card_h, x, y, c, c);
                        bool ok = raster::Difference(inner, raster::Circle(card_w, card_h, x + c, y + c, c)) &&
                                  raster::Union(outline, inner);
                        if (ok) LOG(INFO) << "AddLeftTopCorner success";
                        else LOG(ERROR) << "AddLeftTopCorner failed";
                    }
                }
            }
        }
        // The card goes in at 9 across and 5 down, so the 18 units of margin leave 9 on each side,
        // 5 above and 13 below for the shadow.
        out = raster::Bitmap::Make(Truncate(card_w + Scaled(18)), Truncate(card_h + Scaled(18)));
        raster::Bitmap card = raster::Bitmap::Make(card_w, card_h);
        if (out.empty() || card.empty()) {
            LOG(ERROR) << "drag data bitmap invalid";
            return false;
        }
        raster::Fill(card, outline, 0xFFFFFFFF, kCardAlpha);
        raster::DrawWithShadow(out, card, Truncate(Scaled(9)), Truncate(Scaled(5)), 0x33000000, 0, Scaled(4),
                               Scaled(5));
        // 17 is the card's offset of 9 plus 8 of padding. In a widened card the spare width is
        // halved: at ratio 2 with a 60 pixel picture, 34 + (128 - 32 - 60) / 2 = 52, which centres
        // it on the card.
        double text_x = Scaled(17);
        if (min_width) text_x += (Scaled(64) - Scaled(16) - w) / 2;
        // Drawn last, straight onto the result, so the card does not cover the text and its alpha
        // does not fade it.
        raster::Draw(out, picture, Truncate(text_x), Truncate(Scaled(13)));
    }
    size_t bytes = out.bgra.size();
    LOG(INFO) << "bitmap color type = " << CEF_COLOR_TYPE_BGRA_8888 << ", alpha type = "
              << CEF_ALPHA_TYPE_POSTMULTIPLIED << "out_bitmap.computeByteSize() = " << bytes;
    CefRefPtr<CefBinaryValue> value = CefBinaryValue::Create(out.bgra.data(), bytes);
    if (!value) {
        LOG(ERROR) << "drag data bitmap invalid";
        return false;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::calloc(value->GetSize(), 1));
    if (!buffer) {
        LOG(ERROR) << "calloc failed";
        return false;
    }
    if (value->GetData(buffer, value->GetSize(), 0) != value->GetSize()) {
        LOG(ERROR) << "get data from bitmap failed";
        std::free(buffer);
        return false;
    }
    // The old picture is released only once the new one is complete, so a failure further up
    // leaves an earlier pointer valid.
    FreePixelMap();
    pixel_map_ = buffer;
    *data = pixel_map_;
    size = value->GetSize();
    width = out.width;
    height = out.height;
    LOG(INFO) << "drag image width : " << width << ", height : " << height << ", buffer size : " << size;
    return true;
}

}  // namespace Pexa
}  // namespace MIVO

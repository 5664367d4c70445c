// Print settings of a job and the print parameters the renderer prints
// with. Sizes are device units of the settings' resolution unless named
// otherwise.
#ifndef PRINTING_PRINT_SETTINGS_H_
#define PRINTING_PRINT_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace printing {

struct Size {
    int width = 0;
    int height = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Margins in points (1/72 inch), as the print service gives them.
struct PageMargins {
    int header = 0;
    int footer = 0;
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

enum class MarginType { kDefaultMargins = 0, kNoMargins = 1, kPrintableAreaMargins = 2, kCustomMargins = 3 };

struct PageRange {
    uint32_t from = 0;
    uint32_t to = 0;
};

class PrintSettings {
public:
    PrintSettings() = default;

    void set_dpi(int dpi) { dpi_ = dpi; }
    int dpi() const { return dpi_; }
    // The page before the landscape flip, and the printable area within it.
    void SetPrinterPrintableArea(Size physical_size, Rect printable_area);
    // The page as printed: width and height swap in landscape.
    Size physical_size() const;
    Rect printable_area() const;
    // The unflipped page, as the service named it.
    Size portrait_size() const { return physical_size_; }

    void set_margin_type(MarginType type) { margin_type_ = type; }
    MarginType margin_type() const { return margin_type_; }
    void SetCustomMargins(const PageMargins& margins) { custom_margins_ = margins; }
    const PageMargins& custom_margins() const { return custom_margins_; }

    void set_should_print_backgrounds(bool on) { print_backgrounds_ = on; }
    bool should_print_backgrounds() const { return print_backgrounds_; }
    void SetOrientation(bool landscape) { landscape_ = landscape; }
    bool landscape() const { return landscape_; }
    void set_ranges(std::vector<PageRange> ranges) { ranges_ = std::move(ranges); }
    const std::vector<PageRange>& ranges() const { return ranges_; }

private:
    int dpi_ = 72;
    Size physical_size_;
    Rect printable_area_;
    MarginType margin_type_ = MarginType::kDefaultMargins;
    PageMargins custom_margins_;
    bool print_backgrounds_ = false;
    bool landscape_ = false;
    std::vector<PageRange> ranges_;
};

// What the renderer prints a document with.
struct PrintParams {
    Size page_size;             // device units, after the landscape flip
    Rect printable_area;        // device units
    Size paper_size_portrait;   // device units, before the flip
    int dpi = 0;
    MarginType margin_type = MarginType::kDefaultMargins;
    PageMargins margins;        // points
    int document_cookie = 0;
    bool should_print_backgrounds = false;
    bool landscape = false;
    bool is_scripted = false;

    // The paper in inches as the renderer's PDF writer takes it (0 without
    // a resolution).
    double paper_width_inches() const;
    double paper_height_inches() const;
};

struct PrintPagesParams {
    PrintParams params;
    std::vector<PageRange> pages;
};

// The framework's conversion from settings to parameters (cookie left 0).
void RenderParamsFromPrintSettings(const PrintSettings& settings, PrintParams* params);

}  // namespace printing

#endif

/*
 * Keeps page geometry unflipped and applies landscape only on reading, so orientation and page
 * size can be set in either order.
 */
#include "port/printing/print_settings.h"

namespace printing {

void PrintSettings::SetPrinterPrintableArea(Size physical_size, Rect printable_area)
{
    physical_size_ = physical_size;
    printable_area_ = printable_area;
}

Size PrintSettings::physical_size() const
{
    return landscape_ ? Size{physical_size_.height, physical_size_.width} : physical_size_;
}

Rect PrintSettings::printable_area() const
{
    if (!landscape_) return printable_area_;
    // Swaps the axes without rotating: {10, 20, 500, 700} reads as {20, 10, 700, 500}.
    return {printable_area_.y, printable_area_.x, printable_area_.height, printable_area_.width};
}

double PrintParams::paper_width_inches() const
{
    // The cast avoids integer division: 2550 units at 300 dpi give 8.5, not 8. The unflipped width
    // is used in landscape too.
    return dpi > 0 ? static_cast<double>(paper_size_portrait.width) / dpi : 0;
}

double PrintParams::paper_height_inches() const
{
    return dpi > 0 ? static_cast<double>(paper_size_portrait.height) / dpi : 0;
}

void RenderParamsFromPrintSettings(const PrintSettings& settings, PrintParams* params)
{
    params->page_size = settings.physical_size();
    params->printable_area = settings.printable_area();
    params->paper_size_portrait = settings.portrait_size();
    params->dpi = settings.dpi();
    params->margin_type = settings.margin_type();
    params->margins = settings.custom_margins();
    params->should_print_backgrounds = settings.should_print_backgrounds();
    params->landscape = settings.landscape();
    params->document_cookie = 0;
}

}  // namespace printing

// The print service's attribute record, its numeric fields read at their
// offsets from the input, made into print settings and parameters: sizes
// are never negative, the landscape flip swaps exactly the two sides and
// the paper stays finite. The same bytes go through the PDF page counter.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "port/cef/libcef/browser/printing/mivo_print_manager.h"
#include "port/printing/pdf_metafile.h"

namespace {

uint32_t Word(const uint8_t* record, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint32_t pages = printing::CountPdfPages(data, size);
    if (pages > size / 10) std::abort();  // "/Type/Page" takes ten bytes

    uint8_t record[112] = {};
    std::memcpy(record, data, size < sizeof record ? size : sizeof record);
    printing::PrintAttributesAdapter attributes;
    attributes.copyNumber = Word(record, 0);
    attributes.colorMode = Word(record, 4);
    attributes.duplexMode = Word(record, 8);
    attributes.isSequential = record[40] & 1;
    attributes.pageWidth = Word(record, 44);
    attributes.pageHeight = Word(record, 48);
    attributes.isLandscape = record[52] & 1;
    attributes.printQuality = Word(record, 56);
    attributes.mediaType = Word(record, 60);
    attributes.marginTop = Word(record, 64);
    attributes.marginBottom = Word(record, 68);
    attributes.marginLeft = Word(record, 72);
    attributes.marginRight = Word(record, 76);
    attributes.hasOption = record[80] & 1;

    printing::PrintSettings settings = printing::SettingsFromAttributes(attributes, record[81] & 1);
    printing::PrintParams params;
    printing::RenderParamsFromPrintSettings(settings, &params);
    printing::Size portrait = settings.portrait_size();
    if (portrait.width < 0 || portrait.height < 0 || settings.dpi() != printing::kDefaultDpi) std::abort();
    if (attributes.pageWidth == 0 && portrait.width != 2481) std::abort();
    if (attributes.pageHeight == 0 && portrait.height != 3507) std::abort();
    printing::Size printed = settings.physical_size();
    bool flipped = printed.width == portrait.height && printed.height == portrait.width;
    bool kept = printed.width == portrait.width && printed.height == portrait.height;
    if (attributes.isLandscape ? !flipped : !kept) std::abort();
    const printing::PageMargins& m = params.margins;
    if (m.left < 0 || m.right < 0 || m.top < 0 || m.bottom < 0 || m.header != 0 || m.footer != 0) std::abort();
    double width = params.paper_width_inches(), height = params.paper_height_inches();
    if (!std::isfinite(width) || !std::isfinite(height) || width < 0 || height < 0) std::abort();
    return 0;
}

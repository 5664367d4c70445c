// Chooser values of any kind (NaN, infinities, far bounds) become fields
// and back: a finite value inside the script date range returns unchanged,
// seconds aside, and the record is refused only for a minimum above the
// maximum.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "cef_delegate/pexa_result_objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + 3 * sizeof(double)) return 0;
    double values[3];
    std::memcpy(values, data + 1, sizeof(values));
    CefDateTimeChooserParams params;
    params.dialog_type = 8 + data[0] % 7;
    params.dialog_value = values[0];
    params.minimum = values[1];
    params.maximum = values[2];
    MIVO::Pexa::DateTimeChooser chooser;
    std::vector<MIVO::Pexa::DateTimeSuggestion> suggestions;
    std::vector<CefDateTimeSuggestion> in(1);
    in[0].value = values[0];
    bool made = MIVO::Pexa::MakeDateTimeChooser(params, in, &chooser, &suggestions);
    if (made != !(params.minimum > params.maximum)) std::abort();
    if (made && chooser.has_selected == std::isnan(values[0])) std::abort();
    int32_t type = MIVO::Pexa::DateTimeDialogType(params.dialog_type);
    double v = values[0];
    if (!std::isfinite(v)) return 0;
    if (type == 4) {
        if (std::fabs(v) > 3.2e6) return 0;
        double whole = std::floor(v);
        if (MIVO::Pexa::DateTimeToValue(type, MIVO::Pexa::DateTimeFromValue(type, v)) != whole) std::abort();
        return 0;
    }
    if (std::fabs(v) > 8.64e15) return 0;
    // Whole milliseconds first, as the chooser takes them: v / 60000 of a
    // value below a millisecond can round to zero on either side.
    double minutes = std::floor(std::floor(v) / 60000.0) * 60000.0;
    if (MIVO::Pexa::DateTimeToValue(type, MIVO::Pexa::DateTimeFromValue(type, v)) != minutes) std::abort();
    return 0;
}

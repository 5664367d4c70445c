// Open requests of the date-time chooser as a page's pipe carries them: a
// malformed payload is refused, a well-formed one survives a round trip.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "port/content/browser/date_time_chooser/date_time_chooser_mivo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> payload(data, data + size);
    content::DateTimeDialogValue value;
    if (!content::ParseDialogValue(payload, &value)) return 0;
    content::DateTimeDialogValue again;
    if (!content::ParseDialogValue(content::SerializeDialogValue(value), &again)) std::abort();
    if (again.suggestions.size() != value.suggestions.size() || again.dialog_type != value.dialog_type) std::abort();
    return 0;
}

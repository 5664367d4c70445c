// URL repair and origin validation: a repaired URL is a valid parse of the
// text or of its https form whose host is the text; a valid origin parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cef_delegate/pexa_cookie_manager_delegate.h"
#include "cef_delegate/pexa_data_base_delegate.h"
#include "url/gurl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string spec;
    if (MIVO::Pexa::PexaCookieManagerDelegate::FixInvalidGurl(text, &spec)) {
        GURL direct(text);
        GURL https("https://" + text);
        bool from_text = direct.is_valid() && direct.spec() == spec;
        bool from_host = !direct.is_valid() && https.is_valid() && https.host() == text && https.spec() == spec;
        if (!from_text && !from_host) std::abort();
        if (!GURL(spec).is_valid()) std::abort();
    }
    if (MIVO::Pexa::IsValidPermissionOrigin(text) && GURL(text).spec().empty()) std::abort();
    return 0;
}

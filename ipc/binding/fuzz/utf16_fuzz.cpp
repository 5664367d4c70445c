// vec_u16_to_string against a reference: it succeeds exactly for
// well-formed UTF-16, and then its UTF-8 decodes back to the same units.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ipc_binding/parcel.h"

using namespace MIVO::ipc_binding;

namespace {

// Tests the conversion with a separate implementation of both directions. WellFormed predicts
// whether it must succeed, and Decode turns the resulting UTF-8 back into units for comparison;
// any disagreement aborts. WellFormed accepts a high surrogate only with a low one right behind it
// and then skips both, so D83D DE00 passes while DE00 alone fails.
bool WellFormed(const std::vector<uint16_t>& u)
{
    for (size_t i = 0; i < u.size(); ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF) {
            if (i + 1 == u.size() || u[i + 1] < 0xDC00 || u[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (u[i] >= 0xDC00 && u[i] <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// Requires well-formed UTF-8: the lead byte alone decides how many bytes are read, with no check
// against the end of the text. The caller runs is_utf8 first.
std::vector<uint16_t> Decode(const std::string& text)
{
    std::vector<uint16_t> out;
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c >> 5 == 0x6) {
            cp = c & 0x1F;
            n = 2;
        } else if (c >> 4 == 0xE) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (size_t k = 1; k < n; ++k) {
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += n;
        if (cp >= 0x10000) {
            // Splits the 20 bits that remain into a surrogate pair: U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<uint16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<uint16_t>(cp));
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An odd last byte is dropped.
    std::vector<uint16_t> units(size / 2);
    for (size_t i = 0; i < units.size(); ++i) {
        // Assembled low byte first, so an input means the same units on any host.
        units[i] = static_cast<uint16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    bool wellFormed = WellFormed(units);
    IpcOutcome<std::string> text = parcel::types::strings::vec_u16_to_string(units);
    if (text.is_ok() != wellFormed) {
        abort();
    }
    if (text.is_ok()) {
        const std::string& utf8 = text.value();
        // The order matters, because Decode may only run once is_utf8 has accepted the text. The
        // comparison then catches output that is valid UTF-8 but says something else.
        if (!parcel::types::strings::is_utf8(utf8.data(), utf8.size()) || Decode(utf8) != units) {
            abort();
        }
    } else if (text.error() != IpcStatusCode::Failed) {
        abort();
    }
    return 0;
}

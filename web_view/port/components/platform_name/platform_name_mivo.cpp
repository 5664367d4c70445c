/*
 * Builds the platform-dependent names and text lines that services report, mostly fixed strings or
 * templates filled by one small formatter.
 */
#include "port/components/platform_name/platform_name_mivo.h"

#include <cstdio>
#include <vector>

namespace platform_name {
namespace {

// Understands "%s" alone and copies everything else as it stands. Missing arguments leave nothing
// in their place, surplus ones are ignored, and a "%s" inside an argument is not expanded, since
// only the format is scanned.
std::string Format(const char* format, const std::vector<std::string>& args)
{
    std::string out;
    size_t next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            if (next < args.size()) out += args[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

std::string WebRtcUploadProduct() { return "Chrome_Mivo"; }

std::string WebRtcAudioManagerLine(bool in_process_audio_manager)
{
    return Format("Audio manager: %s", {in_process_audio_manager ? "MIVO" : "Out of process"});
}

std::string AudioOutputStreamCtorTrace(const std::string& device_id, const std::string& params)
{
    return Format("Ctor({audio_manager_name=%s}, {device_id=%s}, {params=[%s]})", {"MIVO", device_id, params});
}

std::string UpdateClientOs() { return "mivo"; }
std::string UpdateClientArch() { return "arm64"; }
std::string UpdateClientNaclArch() { return "arm"; }

std::string UpdateQueryParams(int product_index, const std::string& os_arch, const std::string& extra)
{
    static const char* const kProducts[] = {"chrome", "chromecrx", "webview"};
    std::string product = product_index >= 0 && product_index <= 2 ? kProducts[product_index] : "unknown";
    // The extra text follows the product without a separator, so it must bring its own "&". Index
    // 1, os_arch "x" and no extra give
    // "os=mivo&arch=arm64&os_arch=x&nacl_arch=arm&prod=chromecrx&acceptformat=crx3".
    return Format("os=%s&arch=%s&os_arch=%s&nacl_arch=%s&prod=%s%s&acceptformat=crx3",
                  {UpdateClientOs(), UpdateClientArch(), os_arch, UpdateClientNaclArch(), product, extra});
}

std::string VariationsOsName(const std::string& override_name)
{
    return override_name.empty() ? "mivo" : override_name;
}

}  // namespace platform_name

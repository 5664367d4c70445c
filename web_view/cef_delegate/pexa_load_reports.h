// Page-load system events and the engine's own error page.
#ifndef MIVO_PEXA_LOAD_REPORTS_H
#define MIVO_PEXA_LOAD_REPORTS_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace Pexa {

// "PAGE_LOAD_STATISTICS": the counts and failure / access as a float (0 when
// nothing was accessed).
void ReportPageLoadStats(int32_t pexa_id, int32_t access_count, int32_t success_count, int32_t failure_count);
// "PAGE_LOAD_ERROR".
void ReportPageLoadError(int32_t pexa_id, const std::string& error_type, int32_t error_code,
                         const std::string& error_desc);

// The page shown for a failed load when the host set no handler; the URL
// and the text appear as text, never as markup.
std::string ErrorPageHtml(const std::string& failed_url, const std::string& error_text, int32_t error_code);
// The page as a base64 data URL, URI-escaped (spaces as %20).
std::string ErrorPageDataUrl(const std::string& html);

std::string EscapeHtml(const std::string& text);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_LOAD_REPORTS_H

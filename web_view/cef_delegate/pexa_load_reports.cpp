#include "cef_delegate/pexa_load_reports.h"

#include "base/logging.h"
#include "include/cef_parser.h"
#include "mivo_adapter_helper.h"

namespace MIVO {
namespace Pexa {

void ReportPageLoadStats(int32_t pexa_id, int32_t access_count, int32_t success_count, int32_t failure_count)
{
    VuSysEventAdapter* events = MivoAdapterHelper::GetInstance()->GetVuSysEventAdapterInstance();
    if (!events) return;
    float ratio = access_count > 0 ? static_cast<float>(failure_count) / static_cast<float>(access_count) : 0.0f;
    events->Write("PAGE_LOAD_STATISTICS", VuSysEventAdapter::STATISTIC,
                  {"INSTANCE_ID", pexa_id, "ACCESS_SUM_COUNT", access_count, "ACCESS_SUCC_COUNT", success_count,
                   "ACCESS_FAIL_COUNT", failure_count, "ACCESS_FAIL_RATIO", ratio});
}

void ReportPageLoadError(int32_t pexa_id, const std::string& error_type, int32_t error_code,
                         const std::string& error_desc)
{
    VuSysEventAdapter* events = MivoAdapterHelper::GetInstance()->GetVuSysEventAdapterInstance();
    if (!events) return;
    events->Write("PAGE_LOAD_ERROR", VuSysEventAdapter::FAULT,
                  {"INSTANCE_ID", pexa_id, "ERROR_TYPE", error_type, "ERROR_CODE", error_code, "ERROR_DESC",
                   error_desc});
}

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string ErrorPageHtml(const std::string& failed_url, const std::string& error_text, int32_t error_code)
{
    return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failed_url) + " with error " +
           EscapeHtml(error_text) + " (" + std::to_string(error_code) + ").</h2></body></html>";
}

std::string ErrorPageDataUrl(const std::string& html)
{
    return "data:text/html;base64," + CefURIEncode(CefBase64Encode(html.data(), html.size()), false).ToString();
}

}  // namespace Pexa
}  // namespace MIVO

#include "cef_delegate/pexa_result_objects.h"

#include <cmath>

namespace MIVO {
namespace Pexa {
namespace {

constexpr double kDayMs = 86400000.0;
// The script date range: +-100,000,000 days around the epoch.
constexpr double kMaxTimeMs = 8.64e15;
constexpr double kMaxMonths = (275760.0 - 1970.0) * 12.0;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int64_t* m, int64_t* d)
{
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

void PexaJsDialogResultImpl::Answer(bool success, const std::string& text)
{
    if (!callback_ || done_.exchange(true)) return;
    callback_->Continue(success, text);
}

bool PexaAuthResultImpl::Confirm(const std::string& user_name, const std::string& password)
{
    if (!callback_) return false;
    callback_->Continue(user_name, password);
    return true;
}

void PexaAuthResultImpl::Cancel()
{
    if (callback_) callback_->Cancel();
}

void PexaClientCertResultImpl::Confirm(const std::string& private_key_file, const std::string& cert_chain_file)
{
    if (callback_) callback_->Select(private_key_file, cert_chain_file);
}

void PexaClientCertResultImpl::Cancel()
{
    if (callback_) callback_->Cancel();
}

void PexaClientCertResultImpl::Ignore()
{
    if (callback_) callback_->Ignore();
}

int32_t DateTimeDialogType(int framework_input_type)
{
    switch (framework_input_type) {
        case CEF_TEXT_INPUT_TYPE_DATE: return 0;
        case CEF_TEXT_INPUT_TYPE_DATE_TIME: return 1;
        case CEF_TEXT_INPUT_TYPE_DATE_TIME_LOCAL: return 2;
        case CEF_TEXT_INPUT_TYPE_MONTH: return 4;
        case CEF_TEXT_INPUT_TYPE_TIME: return 3;
        case CEF_TEXT_INPUT_TYPE_WEEK: return 5;
        default: return 6;
    }
}

DateTime DateTimeFromValue(int32_t dialog_type, double value)
{
    DateTime out;
    if (!std::isfinite(value)) return out;
    if (dialog_type == 4) {
        auto months = static_cast<int64_t>(std::floor(std::fmax(-kMaxMonths, std::fmin(kMaxMonths, value))));
        int64_t year = months >= 0 ? months / 12 : -((11 - months) / 12);
        out.year = static_cast<int32_t>(year + 1970);
        out.month = static_cast<int32_t>(months - year * 12);
        return out;
    }
    // Whole milliseconds first: in floating point a value just below a day's
    // start came out as hour 24 of the day before.
    auto ms = static_cast<int64_t>(std::floor(std::fmax(-kMaxTimeMs, std::fmin(kMaxTimeMs, value))));
    const auto day_ms = static_cast<int64_t>(kDayMs);
    int64_t days = ms >= 0 ? ms / day_ms : -((day_ms - 1 - ms) / day_ms);
    int64_t seconds_of_day = (ms - days * day_ms) / 1000;
    int64_t y = 0, m = 0, d = 0;
    CivilFromDays(days, &y, &m, &d);
    out.year = static_cast<int32_t>(y);
    out.month = static_cast<int32_t>(m - 1);
    out.day = static_cast<int32_t>(d);
    out.second = static_cast<int32_t>(seconds_of_day % 60);
    out.minute = static_cast<int32_t>((seconds_of_day / 60) % 60);
    out.hour = static_cast<int32_t>(seconds_of_day / 60 / 60);
    return out;
}

double DateTimeToValue(int32_t dialog_type, const DateTime& value)
{
    if (dialog_type == 4) return (static_cast<double>(value.year) - 1970.0) * 12.0 + value.month;
    double days = static_cast<double>(DaysFromCivil(value.year, int64_t{value.month} + 1, value.day));
    return days * kDayMs + value.hour * 3600000.0 + value.minute * 60000.0;
}

bool MakeDateTimeChooser(const CefDateTimeChooserParams& params, const std::vector<CefDateTimeSuggestion>& in,
                         DateTimeChooser* chooser, std::vector<DateTimeSuggestion>* suggestions)
{
    if (params.minimum > params.maximum) return false;
    chooser->type = DateTimeDialogType(params.dialog_type);
    chooser->dialog_value = DateTimeFromValue(chooser->type, params.dialog_value);
    chooser->minimum = DateTimeFromValue(chooser->type, params.minimum);
    chooser->maximum = DateTimeFromValue(chooser->type, params.maximum);
    chooser->has_selected = !std::isnan(params.dialog_value);
    chooser->step = params.step;
    chooser->suggestion_index = 0;
    suggestions->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        suggestions->push_back(
            {DateTimeFromValue(chooser->type, in[i].value), in[i].localized_value.ToString(), in[i].label.ToString()});
        if (in[i].value == params.dialog_value) chooser->suggestion_index = static_cast<int32_t>(i);
    }
    return true;
}

void PexaDateTimeChooserCallbackImpl::Continue(bool success, const DateTime& value)
{
    if (!callback_ || done_.exchange(true)) return;
    if (!success) {
        callback_->Continue(false, 0);
        return;
    }
    callback_->Continue(true, DateTimeToValue(dialog_type_, value));
}

}  // namespace Pexa
}  // namespace MIVO

/*
 * Stores one web view's preferences and carries them to the browser by three routes. Fonts, sizes
 * and script switches are rebuilt together by ComputeBrowserSettings and pushed through the live
 * host; file access, network blocking, cache mode and user agent go to the host one by one;
 * CopyNetworkStatics writes statics shared by the whole process. Accepted values are stored before
 * the host is looked up, so a setter called without a browser still keeps its value.
 */
#include "cef_delegate/pexa_preference_delegate.h"

#include "base/logging.h"
#include "kit/browser_host_base.h"
#include "mivo_adapter_helper.h"
#include "port/content/common/user_agent_mivo.h"
#include "services/network/net_helpers.h"

namespace MIVO {
namespace Pexa {
namespace {

// Picks an explicit state, so CEF's STATE_DEFAULT is never left to decide.
cef_state_t State(bool on) { return on ? STATE_ENABLED : STATE_DISABLED; }

}  // namespace

PexaPreferenceDelegate::PexaPreferenceDelegate()
{
    AccessTokenAdapter* tokens = MivoAdapterHelper::GetInstance()->GetAccessTokenAdapterInstance();
    // A null adapter counts as no permission. The block flag derives from this, so both are set
    // before the statics are copied.
    has_internet_permission_ = tokens && tokens->VerifyAccessToken("mivo.permission.INTERNET");
    network_blocked_ = !has_internet_permission_;
    CopyNetworkStatics();
}

// An unlisted mode is not an error: 9 yields 0, though GetCacheMode still returns 9.
int32_t PexaPreferenceDelegate::CacheModeLoadFlags(int32_t mode)
{
    switch (mode) {
        case 1: return 4;
        case 2: return 2;
        case 3: return 12;
        default: return 0;
    }
}

// Writes all four values each time, so a change of content access also republishes this view's
// file, network and cache state.
void PexaPreferenceDelegate::CopyNetworkStatics() const
{
    net_service::NetHelpers::allow_file_access = file_access_;
    net_service::NetHelpers::allow_content_access = content_access_;
    net_service::NetHelpers::is_network_blocked = network_blocked_;
    net_service::NetHelpers::cache_mode = CacheModeLoadFlags(cache_mode_);
}

void PexaPreferenceDelegate::ComputeBrowserSettings(CefBrowserSettings& settings) const
{
    settings.standard_font_family = standard_font_family_;
    settings.fixed_font_family = fixed_font_family_;
    settings.serif_font_family = serif_font_family_;
    settings.sans_serif_font_family = sans_serif_font_family_;
    settings.cursive_font_family = cursive_font_family_;
    settings.fantasy_font_family = fantasy_font_family_;
    settings.default_font_size = default_font_size_;
    settings.default_fixed_font_size = default_fixed_font_size_;
    settings.minimum_font_size = minimum_font_size_;
    settings.minimum_logical_font_size = minimum_logical_font_size_;
    settings.default_encoding = default_text_encoding_;
    settings.javascript = State(javascript_enabled_);
    // The stored flag has the opposite sense, hence the swapped states.
    settings.image_loading = image_loading_blocked_ ? STATE_DISABLED : STATE_ENABLED;
    settings.local_storage = State(dom_storage_enabled_);
    settings.databases = State(database_enabled_);
    settings.background_color = background_color_;
    settings.javascript_open_windows = javascript_can_open_windows_ ? STATE_ENABLED : STATE_DISABLED;
}

void PexaPreferenceDelegate::UpdateWebPreferences()
{
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (!host) {
        LOG(ERROR) << "update web preferences failed, browser is null";
        return;
    }
    CefBrowserSettings settings;
    ComputeBrowserSettings(settings);
    host->SetWebPreferences(settings);
}

void PexaPreferenceDelegate::PutEnableContentAccess(bool allowed)
{
    content_access_ = allowed;
    CopyNetworkStatics();
}

void PexaPreferenceDelegate::PutEnableFileAccess(bool allowed)
{
    file_access_ = allowed;
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (!host) {
        LOG(ERROR) << "browser is null";
        return;
    }
    host->SetFileAccessFlag(allowed);
}

void PexaPreferenceDelegate::PutBlockNetwork(bool blocked)
{
    // The refusal comes before the store, so GetBlockNetwork keeps reporting the old value.
    // Blocking needs no permission.
    if (!blocked && !has_internet_permission_) {
        LOG(ERROR) << "Put network-blocked false failed, because app missing INTERNET permission";
        return;
    }
    network_blocked_ = blocked;
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (!host) {
        LOG(ERROR) << "browser is null";
        return;
    }
    host->SetBlockNetwork(blocked);
}

void PexaPreferenceDelegate::PutCacheMode(int32_t mode)
{
    cache_mode_ = mode;
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (!host) {
        LOG(ERROR) << "browser is null";
        return;
    }
    // The field keeps the caller's number while the host gets flags: mode 3 is stored as 3 and
    // sent as 12.
    host->SetCacheMode(CacheModeLoadFlags(mode));
}

std::string PexaPreferenceDelegate::DefaultUserAgent()
{
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (!host) {
        LOG(ERROR) << "get DefaultUserAgent failed, browser is null";
        return "";
    }
    // The platform's user agent over the browser's version.
    return content::BuildDefaultUserAgent(host->GetDefaultUserAgent());
}

void PexaPreferenceDelegate::PutUserAgent(const std::string& user_agent)
{
    std::string old = user_agent_;
    // Empty input asks for the default, which is itself empty without a browser; GetUserAgent then
    // fills it in later. The old value is compared below to spare the host an unchanged string.
    user_agent_ = user_agent.empty() ? DefaultUserAgent() : user_agent;
    CefRefPtr<CefBrowserHostBase> host = browser_ ? CefBrowserHostBase::FromHost(browser_->GetHost()) : nullptr;
    if (host && user_agent_ != old) host->SetUserAgent(user_agent_);
}

std::string PexaPreferenceDelegate::GetUserAgent()
{
    // An empty result is not final: without a browser the default is "", so the next call tries
    // again.
    if (user_agent_.empty()) user_agent_ = DefaultUserAgent();
    return user_agent_;
}

}  // namespace Pexa
}  // namespace MIVO

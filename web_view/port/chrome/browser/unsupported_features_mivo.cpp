#include "port/chrome/browser/unsupported_features_mivo.h"

#include "base/logging.h"

namespace chrome_mivo {

bool BindWebPaymentsInterface()
{
    LOG(INFO) << "WebPayments not supported on MIVO";
    return false;
}

void ShowPaymentRequestDisplay(std::function<void(bool shown)> completion)
{
    LOG(INFO) << "PaymentRequestDisplayManagerFactory not supported on MIVO";
    // Dropped, the page's payment request would never settle.
    if (completion) completion(false);
}

std::unique_ptr<ClientCertStore> CreateClientCertStore(const ClientCertStoreFactory& factory)
{
    if (factory) return factory();
    LOG(ERROR) << "ProfileNetworkContextService::CreateClientCertStore TODO for OS_MIVO";
    return nullptr;
}

void OpenLoginPage() { LOG(ERROR) << "OpenLoginPage TODO for OS_MIVO"; }

std::unique_ptr<Chooser> RunHidChooser(std::function<void(std::vector<HidDeviceInfo>)> callback)
{
    LOG(INFO) << "ChromeHidDelegate::RunChooser TODO for OS_MIVO";
    // No chooser: the request ends with no device instead of waiting for good.
    if (callback) callback({});
    return nullptr;
}

std::unique_ptr<Chooser> RunSerialChooser(std::function<void(std::unique_ptr<SerialPortInfo>)> callback)
{
    LOG(INFO) << "ChromeSerialDelegate::RunChooser TODO for OS_MIVO";
    if (callback) callback(nullptr);
    return nullptr;
}

std::vector<NetworkInfo> GetDiscoveryNetworkInfoList()
{
    LOG(INFO) << "GetDiscoveryNetworkInfoList TODO in OS_MIVO";
    return {};
}

const void* FaviconSourceGetNativeTheme()
{
    LOG(INFO) << "FaviconSource::GetNativeTheme TODO for OS_MIVO";
    return nullptr;
}

std::map<std::string, std::string> NewTabPageThirdPartyStrings(const ThemeValues* theme)
{
    std::map<std::string, std::string> strings = {{"colorBackground", ""},   {"backgroundPosition", ""},
                                                  {"backgroundTiling", ""},  {"themeId", ""},
                                                  {"hascustombackground", ""}, {"isdark", ""}};
    if (!theme) return strings;
    LOG(INFO) << "CreateNewTabPageThirdPartyUiHtmlSource TODO for OS_MIVO";
    strings["backgroundPosition"] = theme->background_position;
    strings["backgroundTiling"] = theme->background_tiling;
    strings["themeId"] = theme->theme_id;
    strings["hascustombackground"] = theme->has_custom_background ? "true" : "false";
    strings["isdark"] = theme->is_dark ? "true" : "false";
    return strings;
}

int OnUseCustomChromeFrameChanged(bool use_custom_frame)
{
    int frame_type = use_custom_frame ? 1 : 2;
    LOG(INFO) << "DesktopBrowserFrameAuraLinux::OnUseCustomChromeFrameChanged TODO for OS_MIVO";
    return frame_type;
}

void TabDraggingKindChanged() { LOG(INFO) << "DesktopBrowserFrameAuraLinux::TabDraggingKindChanged TODO for OS_MIVO"; }

void ViewCertButtonPressed(bool certificate_selected)
{
    if (certificate_selected) LOG(INFO) << "CertificateSelector::ViewCertButtonPressed TODO for OS_MIVO";
}

void OnReceiveBookmarkDragData() { LOG(INFO) << "WebDragBookmarkHandlerAura::OnReceiveDragData TODO for OS_MIVO"; }

}  // namespace chrome_mivo

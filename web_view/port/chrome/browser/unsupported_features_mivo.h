// Browser features this platform does not offer (web payments, HID and
// serial choosers, client-certificate stores, media-router discovery, theme
// parts of internal pages, desktop frames, bookmark drops): each kit
// function keeps its shape, logs one line naming itself and answers
// "none". A caller's callback is always answered, never dropped.
#ifndef MIVO_PORT_UNSUPPORTED_FEATURES_MIVO_H
#define MIVO_PORT_UNSUPPORTED_FEATURES_MIVO_H

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace chrome_mivo {

// Frame interface binders: true when the web-payments interface was bound
// (never here).
bool BindWebPaymentsInterface();

// The payment-request display: nothing is shown; the completion callback
// hears false ("not shown").
void ShowPaymentRequestDisplay(std::function<void(bool shown)> completion);

struct ClientCertStore {
    virtual ~ClientCertStore() = default;
};
using ClientCertStoreFactory = std::function<std::unique_ptr<ClientCertStore>()>;
// The factory's store, or null without a factory.
std::unique_ptr<ClientCertStore> CreateClientCertStore(const ClientCertStoreFactory& factory);

// The security blocking page's login page: nothing opens.
void OpenLoginPage();

struct HidDeviceInfo {
    std::string guid;
};
struct SerialPortInfo {
    std::string token;
};
struct Chooser {
    virtual ~Chooser() = default;
};
// No chooser (null); the page's request hears no device at once instead of
// waiting for good.
std::unique_ptr<Chooser> RunHidChooser(std::function<void(std::vector<HidDeviceInfo>)> callback);
std::unique_ptr<Chooser> RunSerialChooser(std::function<void(std::unique_ptr<SerialPortInfo>)> callback);

struct NetworkInfo {
    std::string name;
    std::string network_id;
};
std::vector<NetworkInfo> GetDiscoveryNetworkInfoList();

// The favicon source's native theme: none.
const void* FaviconSourceGetNativeTheme();

struct ThemeValues {
    std::string color_background, background_position, background_tiling, theme_id;
    bool has_custom_background = false;
    bool is_dark = false;
};
// The third-party new-tab page's strings; with a theme everything but
// "colorBackground" is set.
std::map<std::string, std::string> NewTabPageThirdPartyStrings(const ThemeValues* theme);

// The frame-type value a custom frame change sets (1 custom, 2 system).
int OnUseCustomChromeFrameChanged(bool use_custom_frame);
void TabDraggingKindChanged();
void ViewCertButtonPressed(bool certificate_selected);
void OnReceiveBookmarkDragData();

}  // namespace chrome_mivo

#endif

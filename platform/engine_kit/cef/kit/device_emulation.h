// Device state the platform reports, made visible to every page through the
// browser's emulation: the position (geolocation override with the
// permission granted), the time zone and the connection (offline); the
// battery through a main-world navigator.getBattery() of every document
// (the browser has no battery override). Set from
// any thread; each page gets the current state when it is attached and at
// every change.
#ifndef CEF_KIT_DEVICE_EMULATION_H_
#define CEF_KIT_DEVICE_EMULATION_H_

#include <functional>
#include <string>

class CefBrowserHostCore;
class CefRequestContext;

namespace cef_kit {

struct EmulatedPosition {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0;
    double altitude = 0;  // with altitude_accuracy < 0: none
    double altitude_accuracy = -1;
    double heading = -1;  // < 0: none
    double speed = -1;    // < 0: none
};

// Times in seconds; infinity for unknown.
struct EmulatedBattery {
    bool charging = true;
    double charging_time = 0;
    double discharging_time = 0;
    double level = 1.0;
};

void SetEmulatedPosition(const EmulatedPosition& position);
// Documents then answer getBattery() with it, and a live manager fires the
// change events of the attributes that changed.
void SetEmulatedBattery(const EmulatedBattery& battery);
// The script a document runs for battery (what the kit injects).
std::string BatteryScript(const EmulatedBattery& battery);
// The position is unavailable (a locating error).
void ClearEmulatedPosition();
// An IANA zone id; "" restores the browser's own.
void SetEmulatedTimeZone(const std::string& zone_id);
void SetEmulatedOffline(bool offline);
// The proxy of browser contexts made from now on ("" for direct): the
// browser's proxy-server form ("host:port", "http=h:p;https=h:p") and its
// bypass list ("a.test;*.b.test").
void SetBrowserContextProxy(const std::string& proxy_server, const std::string& bypass_list);
// What a new browser context is made with; proxy_server "" for direct.
void GetBrowserContextProxy(std::string* proxy_server, std::string* bypass_list);
// A context's own proxy settings (its proxy-config tracker): asked when the
// context's browser context is made, in place of the platform's. An empty
// source gives the context back to the platform's proxy.
using BrowserContextProxySource = std::function<void(std::string* proxy_server, std::string* bypass_list)>;
void SetBrowserContextProxySource(const CefRequestContext* context, BrowserContextProxySource source);
// The source's answer for context when it has one, else the platform's.
void GetBrowserContextProxyFor(const CefRequestContext* context, std::string* proxy_server, std::string* bypass_list);

// UI thread: sends the current state to a page being attached.
void ApplyDeviceEmulation(CefBrowserHostCore* host, const std::string& browser_context_id);

}  // namespace cef_kit

#endif

/*
 * Runs the device services on a thread of their own and feeds their results to the browser kit.
 * Start creates the thread and posts the creation of one Services object; Stop posts its deletion
 * and then ends the thread. Services wires each source to a kit setter: proxy, time zone,
 * position, battery and connection type. The sources outlive their registrations because one
 * object owns them all and takes them down in a fixed order.
 */
#include "port/services/device/device_service_mivo.h"

#include <memory>
#include <mutex>

#include "base/logging.h"
#include "base/task.h"
#include "kit/device_emulation.h"
#include "port/net/base/network_change_notifier_passive_mivo.h"
#include "port/services/device/battery/battery_status_manager_mivo.h"
#include "port/net/proxy_resolution/proxy_config_service_mivo.h"
#include "port/services/device/geolocation/mivo/location_provider_mivo.h"
#include "port/services/device/time_zone_monitor/time_zone_monitor_mivo.h"

namespace device {

namespace {

// Lives on the service's thread.
// The proxy-server form the browser takes for a fixed configuration; a PAC
// configuration or none gives "".
std::string ProxyServerText(const net::ProxyConfig& config)
{
    auto host_port = [](const net::ProxyServer& server) {
        std::string uri = server.ToURI();
        size_t scheme = uri.find("://");
        // An HTTP proxy as host:port; other schemes keep their prefix.
        return server.scheme() == net::ProxyServer::SCHEME_HTTP && scheme != std::string::npos ? uri.substr(scheme + 3)
                                                                                              : uri;
    };
    if (!config.pac_url.empty() || config.auto_detect) return "";
    // A change notification fills single_proxy, giving text like "proxy:8080". The start-up
    // configuration fills the per-scheme slots instead, giving "http=a:80;https=b:81".
    if (config.single_proxy.is_valid() && !config.single_proxy.is_direct()) return host_port(config.single_proxy);
    std::string text;
    if (config.proxy_for_http.is_valid() && !config.proxy_for_http.is_direct())
        text += "http=" + host_port(config.proxy_for_http);
    if (config.proxy_for_https.is_valid() && !config.proxy_for_https.is_direct())
        text += (text.empty() ? "" : ";") + std::string("https=") + host_port(config.proxy_for_https);
    return text;
}

// Has to be created on the service thread, because the constructor passes that thread's task
// runner to the proxy service.
class Services : public net::NetworkChangeNotifier::ConnectionTypeObserver {
public:
    Services()
        : notifier_(std::make_unique<net::NetworkChangeNotifierPassive>(
              net::NetworkChangeNotifier::CONNECTION_UNKNOWN, 0)),
          monitor_(TimeZoneMonitorMivoImpl::Create()),
          location_(LocationProviderMivo::Create()),
          proxy_(std::make_unique<net::ProxyConfigServiceMIVO>(base::GetCurrentTaskRunner()))
    {
        // Browser contexts made from now on use the latest proxy.
        proxy_->SetApplyHook([](const net::ProxyConfigMivo& applied) {
            // The hook is in place for the initial configuration too: the proxy service only
            // posted it to this thread, which cannot run it until this constructor returns.
            std::string bypass;
            for (const auto& rule : applied.bypass_rules) bypass += (bypass.empty() ? "" : ";") + rule;
            cef_kit::SetBrowserContextProxy(ProxyServerText(applied.config), bypass);
        });
        net::NetworkChangeNotifier::AddConnectionTypeObserver(this);
        monitor_->AddClient([](const std::string& zone) { cef_kit::SetEmulatedTimeZone(zone); });
        location_->SetUpdateCallback([](const LocationProvider*, const GeopositionResult& result) {
            if (result.is_error) {
                // Pages then get "position unavailable".
                cef_kit::ClearEmulatedPosition();
                return;
            }
            cef_kit::EmulatedPosition p;
            p.latitude = result.position.latitude;
            p.longitude = result.position.longitude;
            p.accuracy = result.position.accuracy;
            p.altitude = result.position.altitude;
            p.altitude_accuracy = result.position.altitude_accuracy;
            p.heading = result.position.heading;
            p.speed = result.position.speed;
            cef_kit::SetEmulatedPosition(p);
        });
        // Started after the callback is set, so an early result has somewhere to go.
        location_->StartProvider(false);
        // This callback first runs inside StartListeningBatteryChange below, with the queried
        // state.
        battery_ = BatteryStatusManagerMivo::Create([](const BatteryStatus& status) {
            cef_kit::EmulatedBattery b;
            b.charging = status.charging;
            b.charging_time = status.charging_time;
            b.discharging_time = status.discharging_time;
            b.level = status.level;
            cef_kit::SetEmulatedBattery(b);
        });
        // Without a battery pages keep the browser's own answer.
        if (!battery_->StartListeningBatteryChange()) LOG(WARNING) << "no battery status for pages";
    }
    ~Services() override
    {
        // Unregistered while notifier_ still exists, so that no change is reported to an object
        // being torn down. The resets then follow the reverse of the member order.
        net::NetworkChangeNotifier::RemoveConnectionTypeObserver(this);
        if (battery_) battery_->StopListeningBatteryChange();
        battery_.reset();
        proxy_.reset();
        location_.reset();
        monitor_.reset();
        notifier_.reset();
    }
    void OnConnectionTypeChanged(net::NetworkChangeNotifier::ConnectionType type) override
    {
        // Only CONNECTION_NONE counts as offline; CONNECTION_UNKNOWN, which the notifier is
        // created with, does not.
        cef_kit::SetEmulatedOffline(type == net::NetworkChangeNotifier::CONNECTION_NONE);
    }

private:
    std::unique_ptr<net::NetworkChangeNotifierPassive> notifier_;
    std::unique_ptr<TimeZoneMonitor> monitor_;
    std::unique_ptr<LocationProvider> location_;
    std::unique_ptr<net::ProxyConfigServiceMIVO> proxy_;
    std::unique_ptr<BatteryStatusManager> battery_;
};

// Guards g_thread. g_services needs no lock because only tasks on the service thread touch it.
std::mutex g_mutex;
std::unique_ptr<base::Thread> g_thread;
Services* g_services = nullptr;  // the service thread's

}  // namespace

// Returns once the creating task is queued, so the services may not exist yet. A second call while
// the thread exists does nothing.
void DeviceServiceMivo::Start()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (g_thread) return;
    g_thread = std::make_unique<base::Thread>("DeviceService");
    if (!g_thread->Start()) {
        LOG(ERROR) << "device service thread not started";
        // Cleared so that a later Start can try again.
        g_thread.reset();
        return;
    }
    g_thread->task_runner()->PostTask([] { g_services = new Services(); });
}

void DeviceServiceMivo::Stop()
{
    std::lock_guard<std::mutex> guard(g_mutex);
    if (!g_thread) return;
    // Deletion is posted so that the services are destroyed on the thread that created them.
    g_thread->task_runner()->PostTask([] {
        delete g_services;
        g_services = nullptr;
    });
    // g_mutex stays held until g_thread is empty, so a concurrent Start waits and then makes a new
    // thread.
    g_thread->Stop();
    g_thread.reset();
}

}  // namespace device

/*
 * Turns the platform's proxy settings into net configurations and delivers them on the service's
 * sequence. The constructor reads the settings as named properties and builds the first
 * configuration from them; later changes arrive through the adapter's callback with host, port,
 * PAC URL and exclusions. Both paths go through Delegate::Post, whose task calls ApplyNewConfig,
 * where the stored configuration is replaced. The adapter's callback shares ownership of the
 * Delegate, which can therefore outlive the service, so ShutDown cuts the link between the two.
 */
#include "port/net/proxy_resolution/proxy_config_service_mivo.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/logging.h"
#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "net_proxy_adapter.h"

namespace net {

namespace {

std::string Trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// A rule the kit's parser takes, alone.
bool IsRule(const std::string& rule)
{
    ProxyBypassRules one;
    // Text with a comma could parse as two rules. Requiring exactly one keeps every entry a single
    // rule when Finish joins them with commas.
    return one.ParseFromString(rule) && one.size() == 1;
}

void AddRule(ProxyConfigMivo* out, const std::string& rule)
{
    if (!IsRule(rule)) {
        LOG(WARNING) << "proxy bypass rule not understood: " << rule;
        return;
    }
    out->bypass_rules.push_back(rule);
}

// Rebuilds the kit's rule set from the collected texts, so it has to run after the last AddRule.
// "a.com" and "b.com" are parsed as "a.com,b.com".
void Finish(ProxyConfigMivo* out)
{
    std::string joined;
    for (const auto& rule : out->bypass_rules) joined += (joined.empty() ? "" : ",") + rule;
    out->config.bypass_rules = ProxyBypassRules();
    if (!joined.empty()) out->config.bypass_rules.ParseFromString(joined);
}

// (scheme, host, port text): the scheme's default port for an empty text;
// an unparsable port gives no proxy.
// IPv6 literals in brackets, so that a port after them stays a port.
std::string Bracketed(const std::string& host)
{
    // "::1" becomes "[::1]". A host with its port attached would be bracketed whole, so the port
    // has to be passed separately.
    return host.find(':') != std::string::npos && host[0] != '[' ? "[" + host + "]" : host;
}

ProxyServer MakeProxyServer(const std::string& bare_host, const std::string& port_text)
{
    if (bare_host.empty()) return ProxyServer();
    std::string host = Bracketed(bare_host);
    if (port_text.empty()) return ProxyServer::FromURI("http://" + host);
    char* end = nullptr;
    long port = std::strtol(port_text.c_str(), &end, 10);
    // strtol stops at the x of "80x", which the *end test rejects; "70000" fails the range test.
    // Both give an invalid ProxyServer, which BuildInitialConfig counts as no proxy.
    if (port_text.empty() || *end != '\0' || port < 0 || port > 65535) return ProxyServer();
    return ProxyServer::FromURI("http://" + host + ":" + std::to_string(port));
}

ProxyServer LookupSchemeProxy(const ProxyConfigServiceMIVO::PropertyReader& property, const std::string& scheme)
{
    std::string host = property(scheme + ".proxyHost");
    // A scheme's own host is paired only with that scheme's port; the general host and port are
    // read only when the scheme has no host.
    if (!host.empty()) return MakeProxyServer(host, property(scheme + ".proxyPort"));
    return MakeProxyServer(property("proxyHost"), property("proxyPort"));
}

void AddSchemeBypassRules(const ProxyConfigServiceMIVO::PropertyReader& property, const std::string& scheme,
                          ProxyConfigMivo* out)
{
    std::string list = property(scheme + ".nonProxyHosts");
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string piece = Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) AddRule(out, scheme + "://" + piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

}  // namespace

class ProxyConfigServiceMIVO::Delegate {
public:
    explicit Delegate(std::shared_ptr<base::TaskRunner> runner) : runner_(std::move(runner)) {}

    // Posts to the service's sequence; the service may be gone by then.
    void Post(const char* name, ProxyConfigMivo config)
    {
        if (!runner_) {
            LOG(ERROR) << name << ": no task runner for the proxy service";
            return;
        }
        std::weak_ptr<bool> alive;
        {
            // A notification after the service went does nothing.
            std::lock_guard<std::mutex> guard(mutex_);
            if (shut_down_) return;
            alive = alive_;
        }
        // The task holds a raw this, so the lock result must be tested before service_ is read:
        // alive_ ends in ShutDown or with the Delegate.
        runner_->PostTask([this, alive, config] {
            std::shared_ptr<bool> live = alive.lock();
            if (live && service_) service_->ApplyNewConfig(config);
        });
    }

    void ProxySettingsChangedTo(const std::string& host, uint16_t port, const std::string& pac_url,
                                const std::vector<std::string>& exclusions)
    {
        std::string pac = exclude_pac_url_ ? std::string() : pac_url;
        Post("ProxySettingsChangedTo", BuildStaticProxyConfig(host, port, pac, exclusions));
    }

    // shut_down_ stops new posts, and dropping alive_ disarms tasks already queued.
    void ShutDown()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        shut_down_ = true;
        alive_.reset();
        service_ = nullptr;
    }

    ProxyConfigServiceMIVO* service_ = nullptr;
    // Written by ApplyNewConfig and read by the getters without the mutex, so those calls belong
    // on the service's sequence.
    ProxyConfigMivo current_;

private:
    std::shared_ptr<base::TaskRunner> runner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::mutex mutex_;
    bool shut_down_ = false;
    const bool exclude_pac_url_ = false;
};

// Each call asks the adapter afresh. Without an adapter the host is empty and the port reads "0".
std::string ProxyConfigServiceMIVO::GetProxyProperty(const std::string& name)
{
    MIVO::Pexa::NetProxyAdapter* adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetNetProxyInstance();
    std::string host, pac_url, exclusion;
    int32_t port = 0;
    if (adapter) adapter->GetCurrentProxySettings(host, port, pac_url, exclusion);
    if (name == "http.proxyHost" || name == "https.proxyHost") {
        size_t scheme = host.find("://");
        if (scheme != std::string::npos) host.erase(0, scheme + 3);
        size_t at = host.find('@');
        if (at != std::string::npos) {
            // Credentials in the system proxy are not used.
            LOG(WARNING) << "Proxy authentication parameters ignored, see bug 16709";
            host.erase(0, at + 1);
        }
        return host;
    }
    if (name == "http.proxyPort" || name == "https.proxyPort") return std::to_string(port);
    if (name == "http.nonProxyHosts" || name == "https.nonProxyHosts" || name == "ws.nonProxyHosts" ||
        name == "wss.nonProxyHosts")
        return exclusion;
    return "";
}

ProxyConfigMivo ProxyConfigServiceMIVO::BuildInitialConfig(const PropertyReader& property)
{
    ProxyConfigMivo out;
    ProxyServer http = LookupSchemeProxy(property, "http");
    ProxyServer https = LookupSchemeProxy(property, "https");
    // ftp has no slot in the kit's configuration, and the fallback SOCKS
    // proxy none either; their properties answer empty here anyway.
    ProxyServer ftp = LookupSchemeProxy(property, "ftp");
    std::string socks_host = property("socksProxyHost");
    for (const char* scheme : {"ftp", "http", "https", "ws", "wss"}) AddSchemeBypassRules(property, scheme, &out);
    if (!http.is_valid() && !https.is_valid() && !ftp.is_valid() && socks_host.empty()) {
        out.bypass_rules.clear();
        return out;  // direct
    }
    out.config.proxy_for_http = http;
    out.config.proxy_for_https = https;
    Finish(&out);
    return out;
}

ProxyConfigMivo ProxyConfigServiceMIVO::BuildStaticProxyConfig(const std::string& host, uint16_t port,
                                                               const std::string& pac_url,
                                                               const std::vector<std::string>& exclusions)
{
    ProxyConfigMivo out;
    // A PAC URL takes precedence: host, port and exclusions are then ignored.
    if (!pac_url.empty()) {
        out.config.pac_url = pac_url;
        return out;
    }
    // Port 0 means no proxy, even when a host is given.
    if (port == 0) return out;
    // Unbracketed, "::1" with its port would read as another address on the
    // default port.
    char text[512];
    std::snprintf(text, sizeof(text), "%s:%d", Bracketed(host).c_str(), port);
    out.config.single_proxy = ProxyServer::FromURI(text);
    if (!out.config.single_proxy.is_valid()) return ProxyConfigMivo();
    // Unlike the start-up rules, these get no scheme prefix, so an entry is kept as it was written
    // apart from trimming.
    for (const auto& entry : exclusions) {
        std::string rule = Trim(entry);
        if (!rule.empty()) AddRule(&out, rule);
    }
    Finish(&out);
    return out;
}

ProxyConfigServiceMIVO::ProxyConfigServiceMIVO(std::shared_ptr<base::TaskRunner> runner)
    : delegate_(std::make_shared<Delegate>(std::move(runner)))
{
    delegate_->service_ = this;
    // service_ has to be set by now, since the task calls through it. Posting before the callback
    // is registered queues the initial configuration ahead of any change.
    delegate_->Post("FetchInitialConfig", BuildInitialConfig(&GetProxyProperty));
    if (MIVO::Pexa::NetProxyAdapter* adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetNetProxyInstance()) {
        std::shared_ptr<Delegate> delegate = delegate_;
        adapter->RegisterProxyChangeCallback(
            [delegate](const std::string& host, uint16_t port, const std::string& pac_url,
                       const std::vector<std::string>& exclusions) {
                delegate->ProxySettingsChangedTo(host, port, pac_url, exclusions);
            });
        if (!adapter->StartListen()) LOG(ERROR) << "proxy change watch not started";
    }
}

ProxyConfigServiceMIVO::~ProxyConfigServiceMIVO() { delegate_->ShutDown(); }

ProxyConfigService::ConfigAvailability ProxyConfigServiceMIVO::GetLatestProxyConfig(ProxyConfig* config)
{
    *config = delegate_->current_.config;
    // Also returned before the first posted task has run, when current_ is still
    // default-constructed.
    return CONFIG_VALID;
}

std::vector<std::string> ProxyConfigServiceMIVO::GetLatestBypassRules() { return delegate_->current_.bypass_rules; }

void ProxyConfigServiceMIVO::ApplyNewConfig(const ProxyConfigMivo& config)
{
    // Stored first, so that a hook or observer calling the getters already sees the new
    // configuration.
    delegate_->current_ = config;
    if (apply_hook_) apply_hook_(config);
    NotifyObservers(config.config, CONFIG_VALID);
}

}  // namespace net

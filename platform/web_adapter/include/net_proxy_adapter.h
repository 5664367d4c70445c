// System proxy settings (file format: FORMAT.md).
#ifndef MIVO_PEXA_NET_PROXY_ADAPTER_H
#define MIVO_PEXA_NET_PROXY_ADAPTER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MIVO {
namespace Pexa {

using ProxyChangeCallback =
    std::function<void(const std::string& host, uint16_t port, const std::string& pacUrl,
                       const std::vector<std::string>& exclusionList)>;

class NetProxyAdapter {
public:
    virtual ~NetProxyAdapter() = default;
    // The callback runs on the adapter's watch thread after each change of
    // the proxy file, once it is started.
    virtual void RegisterProxyChangeCallback(const ProxyChangeCallback& callback) = 0;
    // Starts watching; true when the watch runs.
    virtual bool StartListen() = 0;
    virtual void StopListen() = 0;
    // The current proxy; empty values and port 0 when none is set.
    virtual void GetProperty(std::string& host, uint16_t& port, std::string& pacUrl, std::string& exclusion) = 0;
    void GetCurrentProxySettings(std::string& host, int32_t& port, std::string& pacUrl, std::string& exclusion)
    {
        uint16_t value = 0;
        GetProperty(host, value, pacUrl, exclusion);
        port = value;
    }
};

// Parses a proxy file's text; false for a malformed file.
bool ParseProxyText(const std::string& text, std::string& host, uint16_t& port, std::string& pacUrl,
                    std::string& exclusion);

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_NET_PROXY_ADAPTER_H

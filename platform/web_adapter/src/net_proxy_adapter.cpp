/*
 * Reads the HTTP proxy settings from a small text file and reports changes to a registered
 * callback while listening. Listening takes a baseline of the file and starts a watcher; each file
 * event parses the file again and reaches the callback only if the result differs from the last
 * one. Direct queries parse the file on the spot and need no listening. The callback, the baseline
 * and the watcher share one mutex, which is released before the callback is called.
 */
#include <cstdlib>
#include <memory>
#include <mutex>
#include <sstream>

#include "factories.h"
#include "file_util.h"
#include "hooks.h"
#include "log_adapter.h"
#include "settings.h"
#include "worker.h"

namespace MIVO {
namespace Pexa {

// Parses lines of the form "key value", split at the first space. The outputs are written only
// after the whole text has passed, so a refusal leaves them untouched. An empty text is valid and
// gives an empty proxy with port 0.
bool ParseProxyText(const std::string& text, std::string& host, uint16_t& port, std::string& pacUrl,
                    std::string& exclusion)
{
    std::string newHost;
    std::string newPac;
    std::string newExclusion;
    uint16_t newPort = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Accepts files with CRLF line ends; getline removes only the line feed.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t space = line.find(' ');
        std::string key = line.substr(0, space);
        std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
        // A comma inside a value would later be read as a separator of the exclusion list. PAC
        // values may contain spaces and commas, so they are exempt.
        if (value.find_first_of(" \t,") != std::string::npos && key != "pac") {
            return false;
        }
        if (key == "host") {
            newHost = value;
        } else if (key == "port") {
            char* end = nullptr;
            unsigned long number = std::strtoul(value.c_str(), &end, 10);
            // strtoul accepts a sign and wraps negative numbers, so signs are refused by hand.
            // "8080" passes, "65536" and "80x" do not, and a number too large for strtoul comes
            // back as ULONG_MAX and fails the range test.
            if (value.empty() || *end != '\0' || number > UINT16_MAX || value[0] == '-' || value[0] == '+') {
                return false;
            }
            newPort = static_cast<uint16_t>(number);
        } else if (key == "exclusion") {
            if (value.empty()) {
                return false;
            }
            // Repeated lines add up: "exclusion a" and then "exclusion b" give "a,b". For the
            // other keys the last line wins.
            newExclusion += (newExclusion.empty() ? "" : ",") + value;
        } else if (key == "pac") {
            newPac = value;
        } else {
            return false;
        }
    }
    host = newHost;
    port = newPort;
    pacUrl = newPac;
    exclusion = newExclusion;
    return true;
}

namespace {

// Undoes the comma joining of ParseProxyText; an empty string gives an empty list.
std::vector<std::string> SplitExclusion(const std::string& exclusion)
{
    std::vector<std::string> list;
    std::istringstream items(exclusion);
    std::string item;
    while (std::getline(items, item, ',')) {
        if (!item.empty()) {
            list.push_back(item);
        }
    }
    return list;
}

// The proxy of the file MIVO_HTTP_PROXY_FILE (the network manager
// stand-in's file), watched while listening.
class NetProxyAdapterImpl : public NetProxyAdapter {
public:
    void RegisterProxyChangeCallback(const ProxyChangeCallback& callback) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback_ = callback;
    }

    bool StartListen() override
    {
        if (Hooks::ShouldFail("net_proxy.start")) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Starting twice is harmless: the running watcher and its baseline are kept.
        if (watcher_ != nullptr) {
            return true;
        }
        std::string path = Settings::Get("MIVO_HTTP_PROXY_FILE");
        if (path.empty()) {
            return false;
        }
        // The baseline is taken before watching starts, so the first event is compared with the
        // state the listener began with.
        Read(path, last_);
        auto watcher = std::make_unique<FileWatcher>(path, [this, path] { OnFileChanged(path); });
        if (!watcher->Start()) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "proxy file cannot be watched");
            return false;
        }
        watcher_ = std::move(watcher);
        return true;
    }

    void StopListen() override
    {
        std::unique_ptr<FileWatcher> watcher;
        {
            // The watcher is moved out under the lock but destroyed after it. OnFileChanged takes
            // the same mutex, so a destructor that waits for a running event would otherwise
            // deadlock.
            std::lock_guard<std::mutex> lock(mutex_);
            watcher.swap(watcher_);
        }
        watcher.reset();
    }

    // Works on locals only and takes no lock; last_ is neither used nor updated, so a query cannot
    // hide a change from the listener.
    void GetProperty(std::string& host, uint16_t& port, std::string& pacUrl, std::string& exclusion) override
    {
        Proxy proxy;
        Read(Settings::Get("MIVO_HTTP_PROXY_FILE"), proxy);
        host = proxy.host;
        port = proxy.port;
        pacUrl = proxy.pac;
        exclusion = proxy.exclusion;
    }

private:
    struct Proxy {
        std::string host;
        uint16_t port = 0;
        std::string pac;
        std::string exclusion;
        bool operator==(const Proxy& other) const
        {
            return host == other.host && port == other.port && pac == other.pac && exclusion == other.exclusion;
        }
    };

    // A missing or malformed file is no proxy.
    static void Read(const std::string& path, Proxy& proxy)
    {
        std::string text;
        proxy = Proxy();
        if (path.empty() || !FileUtil::ReadFile(path, text)) {
            return;
        }
        if (!ParseProxyText(text, proxy.host, proxy.port, proxy.pac, proxy.exclusion)) {
            VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "proxy file is malformed");
            proxy = Proxy();
        }
    }

    void OnFileChanged(const std::string& path)
    {
        Proxy proxy;
        Read(path, proxy);
        ProxyChangeCallback callback;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // File events that leave the parsed settings equal, such as an edited comment line,
            // end here.
            if (proxy == last_) {
                return;
            }
            // The baseline moves on even with no callback set, so one registered later does not
            // hear about this change.
            last_ = proxy;
            callback = callback_;
        }
        if (callback) {
            callback(proxy.host, proxy.port, proxy.pac, SplitExclusion(proxy.exclusion));
        }
    }

    std::mutex mutex_;
    ProxyChangeCallback callback_;
    Proxy last_;
    std::unique_ptr<FileWatcher> watcher_;
};

}  // namespace

// The instance is never deleted, so its destructor does not run at process exit.
NetProxyAdapter* NetProxyInstance()
{
    static NetProxyAdapterImpl* instance = new NetProxyAdapterImpl();
    return instance;
}

}  // namespace Pexa
}  // namespace MIVO

// Remote debugging of the engine's pages: the server listens on the
// abstract socket "webview_devtools_remote_<pid>", and only peers running
// as root or shell, or as the engine's own user, may connect.
#ifndef CEF_LIBCEF_BROWSER_DEVTOOLS_DEVTOOLS_MANAGER_DELEGATE_H_
#define CEF_LIBCEF_BROWSER_DEVTOOLS_DEVTOOLS_MANAGER_DELEGATE_H_

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "devtools/remote_debugging_server.h"

class CefDevToolsManagerDelegate {
public:
    // Starts the process's server (output files go to the browser
    // context's directory, "" without one) and, when the process's command
    // line has "remote-debugging-pipe", the pipe handler.
    static void StartHttpHandler(const std::string& browser_context_dir);
    static void StopHttpHandler();
    // Makes every browser host's SetWebDebuggingAccess switch the server.
    static void Install();
};

// Names the user of a uid; "" when there is none.
using UserNameLookup = std::function<std::string(uid_t uid)>;
// The peer check: a peer whose group id is its user id, named root or
// shell or running as own_uid. Refusals are logged.
bool CanUserConnectToDevTools(const net::UnixDomainServerSocket::Credentials& peer, const UserNameLookup& user_name_of,
                              uid_t own_uid);

class UnixDomainServerSocketFactory : public content::DevToolsSocketFactory {
public:
    explicit UnixDomainServerSocketFactory(std::string socket_name) : socket_name_(std::move(socket_name)) {}
    // "webview_devtools_remote_<pid>".
    static std::string ServerSocketName(pid_t pid);

    std::unique_ptr<net::UnixDomainServerSocket> CreateForHttpServer() override;
    // "webview_devtools_tethering_<pid>_<n>", n counting from 1.
    std::unique_ptr<net::UnixDomainServerSocket> CreateForTethering(std::string* name) override;

private:
    std::unique_ptr<net::UnixDomainServerSocket> Create(const std::string& name);
    std::string socket_name_;
    int tethering_count_ = 0;
};

#endif

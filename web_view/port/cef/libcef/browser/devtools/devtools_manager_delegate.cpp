#include "port/cef/libcef/browser/devtools/devtools_manager_delegate.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "base/logging.h"
#include "include/cef_command_line.h"
#include "include/cef_request_context.h"
#include "kit/browser_host_base.h"

namespace {

constexpr int kBackLog = 10;

std::string SystemUserName(uid_t uid)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return "";
    return found->pw_name;
}

}  // namespace

bool CanUserConnectToDevTools(const net::UnixDomainServerSocket::Credentials& peer, const UserNameLookup& user_name_of,
                              uid_t own_uid)
{
    std::string name = user_name_of ? user_name_of(peer.user_id) : std::string();
    if (name.empty()) {
        LOG(WARNING) << "DevTools: can't obtain creds for uid " << peer.user_id;
        return false;
    }
    if (peer.group_id == peer.user_id && (name == "root" || name == "shell" || peer.user_id == own_uid)) return true;
    LOG(WARNING) << "DevTools: connection attempt from " << name;
    return false;
}

std::string UnixDomainServerSocketFactory::ServerSocketName(pid_t pid)
{
    return "webview_devtools_remote_" + std::to_string(pid);
}

std::unique_ptr<net::UnixDomainServerSocket> UnixDomainServerSocketFactory::Create(const std::string& name)
{
    auto socket = std::make_unique<net::UnixDomainServerSocket>([](const net::UnixDomainServerSocket::Credentials& peer) {
        return CanUserConnectToDevTools(peer, SystemUserName, getuid());
    });
    if (!socket->BindAndListen(name, kBackLog, true)) return nullptr;
    return socket;
}

std::unique_ptr<net::UnixDomainServerSocket> UnixDomainServerSocketFactory::CreateForHttpServer()
{
    return Create(socket_name_);
}

std::unique_ptr<net::UnixDomainServerSocket> UnixDomainServerSocketFactory::CreateForTethering(std::string* name)
{
    *name = "webview_devtools_tethering_" + std::to_string(getpid()) + "_" + std::to_string(++tethering_count_);
    return Create(*name);
}

void CefDevToolsManagerDelegate::StartHttpHandler(const std::string& browser_context_dir)
{
    LOG(INFO) << "Domain Socket Entry.";
    auto factory = std::make_unique<UnixDomainServerSocketFactory>(UnixDomainServerSocketFactory::ServerSocketName(getpid()));
    LOG(INFO) << "start remote debugging server";
    content::DevToolsAgentHost::StartRemoteDebuggingServer(std::move(factory), browser_context_dir, "");
    CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine();
    if (command_line && command_line->HasSwitch("remote-debugging-pipe")) {
        content::DevToolsAgentHost::StartRemoteDebuggingPipeHandler(
            command_line->GetSwitchValue("remote-debugging-pipe").ToString());
    }
}

void CefDevToolsManagerDelegate::StopHttpHandler()
{
    LOG(INFO) << "stop remote debugging server";
    content::DevToolsAgentHost::StopRemoteDebuggingServer();
    // Access switched off ends the pipe's debugging too.
    content::DevToolsAgentHost::StopRemoteDebuggingPipeHandler();
}

void CefDevToolsManagerDelegate::Install()
{
    CefBrowserHostBase::SetRemoteDebuggingSwitch([](bool on, CefBrowserHostBase* host) {
        if (on) {
            CefRefPtr<CefRequestContext> context = host ? host->GetRequestContext() : nullptr;
            StartHttpHandler(context ? context->GetCachePath().ToString() : std::string());
        } else {
            StopHttpHandler();
        }
    });
}

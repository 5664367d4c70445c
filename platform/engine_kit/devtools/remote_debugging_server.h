// The remote debugging server: HTTP and WebSocket over Unix sockets a
// platform's factory makes, relaying this engine's pages (not the kit's
// hidden ones) to the browser's pipe. /json/version, /json/list (or /json),
// a WebSocket at /devtools/page/<target id>, whose commands go to a session
// of their own on the pipe and whose events come back, and a browser-level
// WebSocket at the path the active-port file names. The pipe handler offers
// the same browser-level endpoint to the process that started the engine,
// over its descriptors 3 (commands) and 4 (replies and events), each message
// ended by a NUL. A browser-level client lists and attaches to this
// engine's pages only, and reaches only the sessions it attached.
#ifndef ENGINE_KIT_DEVTOOLS_REMOTE_DEBUGGING_SERVER_H
#define ENGINE_KIT_DEVTOOLS_REMOTE_DEBUGGING_SERVER_H

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "devtools/message.h"

namespace net {

// A listening Unix stream socket; each accepted peer is asked of the
// authentication callback with its SO_PEERCRED credentials.
class UnixDomainServerSocket {
public:
    struct Credentials {
        pid_t process_id = 0;
        uid_t user_id = 0;
        gid_t group_id = 0;
    };
    using AuthCallback = std::function<bool(const Credentials&)>;

    explicit UnixDomainServerSocket(AuthCallback auth_callback);
    ~UnixDomainServerSocket();
    UnixDomainServerSocket(const UnixDomainServerSocket&) = delete;
    UnixDomainServerSocket& operator=(const UnixDomainServerSocket&) = delete;

    // In the abstract namespace when abstract; false (logged) on failure.
    bool BindAndListen(const std::string& name, int backlog, bool abstract);
    int fd() const { return fd_; }
    const std::string& name() const { return name_; }
    // The next peer the callback accepts, or -1 (refused peers are closed).
    int Accept();

private:
    AuthCallback auth_callback_;
    int fd_ = -1;
    std::string name_;
};

}  // namespace net

namespace content {

class DevToolsSocketFactory {
public:
    virtual ~DevToolsSocketFactory() = default;
    // Null when the socket cannot be made.
    virtual std::unique_ptr<net::UnixDomainServerSocket> CreateForHttpServer() = 0;
    virtual std::unique_ptr<net::UnixDomainServerSocket> CreateForTethering(std::string* name) = 0;
};

class DevToolsAgentHost {
public:
    // Starts the process's server (a running one is stopped first). With an
    // output_directory, its file "DevToolsActivePort" holds two lines: the
    // server socket's name and the browser endpoint's path
    // ("/devtools/browser/<id>"); it is removed when the server stops. Any
    // thread.
    static void StartRemoteDebuggingServer(std::unique_ptr<DevToolsSocketFactory> factory,
                                           const std::string& output_directory, const std::string& frontend_directory);
    static void StopRemoteDebuggingServer();
    static bool IsRemoteDebuggingServerRunning();

    // Serves the browser endpoint over descriptors 3 and 4 (the value of
    // "remote-debugging-pipe" must be empty: only JSON is spoken). False,
    // logged, when either is not an open pipe or socket of the right
    // direction or is one of the kit's own browser descriptors. The
    // handler ends when the client closes descriptor 3 (the engine keeps
    // running); a running handler is kept. Any thread.
    static bool StartRemoteDebuggingPipeHandler(const std::string& mode = "");
    static void StopRemoteDebuggingPipeHandler();
    static bool IsRemoteDebuggingPipeHandlerRunning();
};

// The kit's event dispatch: true when the event belongs to a relayed session
// (and was sent to its client).
bool RelayDevToolsEvent(const devtools::Message& message);

}  // namespace content

#endif

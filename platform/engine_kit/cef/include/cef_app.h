// Process entries of the framework: start-up, shut-down, the message loop,
// and the application object with its process handlers.
#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_command_line.h"
#include "include/cef_scheme.h"
#include "include/cef_string.h"
#include "include/cef_task.h"
#include "include/cef_values.h"

enum cef_log_severity_t {
    LOGSEVERITY_DEFAULT,
    LOGSEVERITY_VERBOSE,
    LOGSEVERITY_DEBUG = LOGSEVERITY_VERBOSE,
    LOGSEVERITY_INFO,
    LOGSEVERITY_WARNING,
    LOGSEVERITY_ERROR,
    LOGSEVERITY_FATAL,
    LOGSEVERITY_DISABLE = 99,
};

class CefMainArgs {
public:
    CefMainArgs() = default;
    CefMainArgs(int argc_arg, char** argv_arg) : argc(argc_arg), argv(argv_arg) {}
    int argc = 0;
    char** argv = nullptr;
};

// Process settings; zero means the default. Only what the kit reads has an
// effect (noted per field).
struct CefSettings {
    int no_sandbox = 0;                    // the browser runs with --no-sandbox only when it is in the switches
    CefString browser_subprocess_path;     // the headless browser program; empty: the installed one
    int multi_threaded_message_loop = 0;   // must be 0: the calling thread is the UI thread
    int external_message_pump = 0;
    int windowless_rendering_enabled = 0;  // views are always windowless here
    int command_line_args_disabled = 0;
    CefString cache_path;
    CefString root_cache_path;
    int persist_session_cookies = 0;
    CefString user_agent;
    CefString locale;
    CefString log_file;
    cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;  // the kit's minimum log level
    CefString javascript_flags;
    int remote_debugging_port = 0;         // ignored: the kit never opens a debugging port
    int incognito = 0;                     // the port's addition
    int screencast_png = 0;                // frames as PNG instead of JPEG
    int screencast_jpeg_quality = 0;       // 0: 90
    int begin_frame_control = 0;           // frames driven by the kit's begin-frame source
};

class CefBrowserProcessHandler : public CefBaseRefCounted {
public:
    // UI thread, once the framework is up.
    virtual void OnContextInitialized() {}
    // A child process is about to start with this command line.
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) { (void)command_line; }
    virtual void OnScheduleMessagePumpWork(int64_t delay_ms) { (void)delay_ms; }
};

class CefBrowser;
class CefFrame;
class CefV8Context;

class CefRenderProcessHandler : public CefBaseRefCounted {
public:
    virtual void OnWebKitInitialized() {}
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra_info)
    {
        (void)browser;
        (void)extra_info;
    }
    virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) { (void)browser; }
};

class CefResourceBundleHandler : public CefBaseRefCounted {};

class CefApp : public CefBaseRefCounted {
public:
    virtual void OnBeforeCommandLineProcessing(const CefString& process_type, CefRefPtr<CefCommandLine> command_line)
    {
        (void)process_type;
        (void)command_line;
    }
    virtual void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) { (void)registrar; }
    virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

// -1 for the browser process (the only kind of process the kit has); a
// command line with a --type switch is a child this kit cannot run: 1.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

// Starts the framework on the calling thread, which becomes the UI thread.
// The engine's switch list is kept whole in the global command line; only
// --no-sandbox, --js-flags, --log-net-log and --net-log-capture-mode reach
// the browser. False when already initialised or the browser program is
// missing. OnContextInitialized is posted to the UI thread.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);

// Closes every browser, stops the browser process and the kit's threads.
void CefShutdown();

// Runs the UI thread's loop until CefQuitMessageLoop.
void CefRunMessageLoop();
void CefQuitMessageLoop();
// Runs the UI tasks that are due, without waiting.
void CefDoMessageLoopWork();

#endif

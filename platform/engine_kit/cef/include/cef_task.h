// Posting work to the framework's threads. TID_UI is the thread that called
// CefInitialize and runs the message loop; every other id is served by one
// kit worker thread, in order.
#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include <cstdint>
#include <functional>

#include "include/cef_base.h"

enum cef_thread_id_t {
    TID_UI,
    TID_FILE_BACKGROUND,
    TID_FILE_USER_VISIBLE,
    TID_FILE_USER_BLOCKING,
    TID_PROCESS_LAUNCHER,
    TID_IO,
    TID_RENDERER,
};
using CefThreadId = cef_thread_id_t;

class CefTask : public CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

// A task that runs a closure.
CefRefPtr<CefTask> CefCreateClosureTask(std::function<void()> closure);

// False when the framework is not initialised (the task is dropped).
bool CefPostTask(CefThreadId thread_id, CefRefPtr<CefTask> task);
bool CefPostTask(CefThreadId thread_id, std::function<void()> closure);
bool CefPostDelayedTask(CefThreadId thread_id, CefRefPtr<CefTask> task, int64_t delay_ms);
bool CefCurrentlyOn(CefThreadId thread_id);

#endif

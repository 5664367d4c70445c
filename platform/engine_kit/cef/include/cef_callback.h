#ifndef CEF_INCLUDE_CEF_CALLBACK_H_
#define CEF_INCLUDE_CEF_CALLBACK_H_

#include "include/cef_base.h"

// Resumes (or cancels) work that was left pending. Any thread; only the
// first call counts.
class CefCallback : public CefBaseRefCounted {
public:
    virtual void Continue() = 0;
    virtual void Cancel() = 0;
};

class CefCompletionCallback : public CefBaseRefCounted {
public:
    virtual void OnComplete() = 0;
};

#endif

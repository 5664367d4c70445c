// Per-frame interface binders: the browser's table from an interface name
// to the function that binds a frame's pending receiver of it. A renderer
// frame asks its browser interface broker by name; a name without a binder
// is refused (the pipe is closed).
#ifndef ENGINE_KIT_CONTENT_BROWSER_BROWSER_INTERFACE_BINDERS_H
#define ENGINE_KIT_CONTENT_BROWSER_BROWSER_INTERFACE_BINDERS_H

#include <functional>
#include <map>
#include <string>

#include "base/scoped_fd.h"

namespace content {

class RenderFrameHost;

class BrowserInterfaceBinders {
public:
    using Binder = std::function<void(RenderFrameHost* frame, base::ScopedFD receiver)>;
    BrowserInterfaceBinders() = default;
    BrowserInterfaceBinders(const BrowserInterfaceBinders&) = delete;
    BrowserInterfaceBinders& operator=(const BrowserInterfaceBinders&) = delete;

    // A later binder under the same name replaces the earlier one.
    void Add(const std::string& interface_name, Binder binder) { binders_[interface_name] = std::move(binder); }
    // False (receiver closed) when no binder has the name.
    bool TryBind(RenderFrameHost* frame, const std::string& interface_name, base::ScopedFD receiver) const
    {
        auto it = binders_.find(interface_name);
        if (it == binders_.end()) return false;
        it->second(frame, std::move(receiver));
        return true;
    }

private:
    std::map<std::string, Binder> binders_;
};

}  // namespace content

#endif

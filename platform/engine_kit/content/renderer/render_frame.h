// A frame in the renderer as the port's renderer-side objects see it: its
// routing id, its document's origin, script in its main world and the
// messages it sends to the browser. The kit's renderer thread owns frames;
// their observers run there.
#ifndef ENGINE_KIT_CONTENT_RENDERER_RENDER_FRAME_H
#define ENGINE_KIT_CONTENT_RENDERER_RENDER_FRAME_H

#include <cstdint>
#include <string>

#include "ipc/ipc_message.h"

namespace content {

class RenderFrame {
public:
    virtual ~RenderFrame() = default;
    virtual int32_t GetRoutingID() const = 0;
    // "null" for an opaque origin, else scheme://host[:port].
    virtual std::string GetSecurityOrigin() const = 0;
    // Runs source as a global script of the main world (no result).
    virtual void ExecuteScriptInMainWorld(const std::u16string& source) = 0;
    // To the browser over the process's channel; a synchronous message
    // blocks until its reply is in *reply (false: no readable reply).
    virtual bool Send(IPC::Message message) = 0;
    virtual bool SendSync(IPC::Message message, IPC::Message* reply) = 0;
};

}  // namespace content

#endif

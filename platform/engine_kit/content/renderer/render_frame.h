// A frame in the renderer as the port's renderer-side objects see it: its
// routing id, its document's origin, script in its main world and the
// messages it sends to the browser. The kit's renderer thread owns frames;
// their observers run there.
#ifndef ENGINE_KIT_CONTENT_RENDERER_RENDER_FRAME_H
#define ENGINE_KIT_CONTENT_RENDERER_RENDER_FRAME_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ipc/ipc_message.h"
#include "v8/v8_value.h"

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

    // The page's main world. False when the frame has no script context.
    virtual bool HasMainWorldContext() const { return false; }
    // Makes a wrapper of the native object reachable from the page: as
    // window[name] (an empty name: only as a returned value). The page keeps
    // the wrapper alive until it collects it. False when it cannot be made.
    virtual bool AdoptBridgeObject(const std::string& name, int32_t object_id, std::shared_ptr<void> wrapper)
    {
        (void)name, (void)object_id, (void)wrapper;
        return false;
    }
    // Calls a held page function with the global object as receiver; its
    // exceptions are the page's own (uncaught).
    virtual void CallPageFunction(int32_t function_handle, const std::vector<v8::ValueRef>& args)
    {
        (void)function_handle, (void)args;
    }
    // Reads method of a held page object and calls it with the object as
    // receiver; exceptions of the read and the call are caught and dropped.
    virtual void CallPageMethod(int32_t object_handle, const std::string& method, const std::vector<v8::ValueRef>& args)
    {
        (void)object_handle, (void)method, (void)args;
    }
};

}  // namespace content

#endif

// The renderer thread's own channel to the browser, for senders that
// outlive their frame (a wrapper collected after its frame went).
#ifndef ENGINE_KIT_CONTENT_RENDERER_RENDER_THREAD_H
#define ENGINE_KIT_CONTENT_RENDERER_RENDER_THREAD_H

#include <functional>

#include "ipc/ipc_message.h"

namespace content {

// False when no channel is installed.
bool RenderThreadSend(IPC::Message message);
void SetRenderThreadSender(std::function<bool(IPC::Message)> sender);

}  // namespace content

#endif

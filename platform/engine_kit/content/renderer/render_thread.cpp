/*
 * Holds one process-wide sender behind a mutex, which SetRenderThreadSender replaces and
 * RenderThreadSend calls.
 */
#include "content/renderer/render_thread.h"

#include <mutex>

namespace content {

namespace {
std::mutex g_mutex;
std::function<bool(IPC::Message)>& Sender()
{
    static std::function<bool(IPC::Message)> sender;
    return sender;
}
}  // namespace

bool RenderThreadSend(IPC::Message message)
{
    std::function<bool(IPC::Message)> sender;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so that the call runs unlocked; a sender may then itself install another one.
        sender = Sender();
    }
    return sender && sender(std::move(message));
}

void SetRenderThreadSender(std::function<bool(IPC::Message)> sender)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Sender() = std::move(sender);
}

}  // namespace content

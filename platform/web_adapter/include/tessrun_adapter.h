// Renderer process launch.
#ifndef MIVO_PEXA_TESSRUN_ADAPTER_H
#define MIVO_PEXA_TESSRUN_ADAPTER_H

#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>

namespace MIVO {
namespace Pexa {

class RendererFdReceiver {
public:
    virtual ~RendererFdReceiver() = default;
    virtual void NotifyFdInit(int32_t ipcFd, int32_t sharedFd, int32_t crashFd) = 0;
};

// Owned by the caller.
class TessrunAdapter {
public:
    virtual ~TessrunAdapter() = default;
    // Forks and execs the renderer program (MIVO_WEB_RENDERER_PROGRAM) with
    // the "#"-joined command line split back into arguments; the three
    // descriptors become 3, 4 and 5 in the child and are named in its
    // environment. 0 and the pid on success, a positive code otherwise.
    virtual int LaunchRenderer(const std::string& commandLine, int32_t ipcFd, int32_t sharedFd, int32_t crashFd,
                               pid_t& renderPid) = 0;
    // In a renderer: calls the receiver once with the inherited descriptors
    // (from the environment); false outside a renderer.
    virtual bool AttachRendererHost(std::shared_ptr<RendererFdReceiver> receiver) = 0;
};

// Environment names the child finds its descriptors under.
constexpr const char* RENDERER_IPC_FD_ENV = "MIVO_RENDERER_IPC_FD";
constexpr const char* RENDERER_SHARED_FD_ENV = "MIVO_RENDERER_SHARED_FD";
constexpr const char* RENDERER_CRASH_FD_ENV = "MIVO_RENDERER_CRASH_FD";

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_TESSRUN_ADAPTER_H

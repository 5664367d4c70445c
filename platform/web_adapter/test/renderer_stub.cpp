// Renderer stub: takes its three descriptors through the launch adapter,
// writes a word into each, and its arguments and descriptor numbers into
// the file MIVO_WEB_RENDERER_STUB_OUT names.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "mivo_adapter_helper.h"

namespace {

class Receiver : public MIVO::Pexa::RendererFdReceiver {
public:
    void NotifyFdInit(int32_t ipcFd, int32_t sharedFd, int32_t crashFd) override
    {
        ipc = ipcFd;
        shared = sharedFd;
        crash = crashFd;
    }
    int32_t ipc = -1;
    int32_t shared = -1;
    int32_t crash = -1;
};

}  // namespace

int main(int argc, char** argv)
{
    const char* out = std::getenv("MIVO_WEB_RENDERER_STUB_OUT");
    auto tessrun = MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateTessrunAdapter();
    auto receiver = std::make_shared<Receiver>();
    if (out == nullptr || tessrun == nullptr || !tessrun->AttachRendererHost(receiver)) {
        return 2;
    }
    std::ofstream file(out);
    for (int i = 0; i < argc; ++i) {
        file << argv[i] << "\n";
    }
    file << "fds " << receiver->ipc << " " << receiver->shared << " " << receiver->crash << "\n";
    bool ok = write(receiver->ipc, "ipc", 3) == 3 && write(receiver->shared, "shared", 6) == 6 &&
              write(receiver->crash, "crash", 5) == 5;
    return ok ? 0 : 3;
}

// Frame decoder and parcel filling on arbitrary bytes. The first byte says
// how many descriptors come with the message; every one of them must be
// closed once the frame and its parcel are gone.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame.h"
#include "ipc_runtime.h"
#include "message_parcel.h"
#include "mivo_testing/temp_dir.h"

namespace {
// A pid no process has: records naming it cannot be resolved.
constexpr int32_t FAKE_PEER = 0x3FFFFFF0;

void EnsureDir()
{
    // Removed with what the runtime leaves in it at exit.
    static const MIVO::testing::TempDir dir("ipc_frame_fuzz");
    static bool done = false;
    if (!done) {
        setenv("MIVO_IPC_DIR", dir.path().c_str(), 1);
        done = true;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    EnsureDir();
    size_t count = data[0] % 4;
    std::vector<int> received;
    std::vector<int> watched;
    for (size_t i = 0; i < count; ++i) {
        int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        received.push_back(fd);
        watched.push_back(fd);
    }
    {
        MIVO::ipc::Frame frame;
        std::string error;
        if (MIVO::ipc::DecodeFrame(data + 1, size - 1, received, frame, error)) {
            MIVO::MessageParcel parcel;
            if (MIVO::ipc::Runtime::Get().FillParcel(parcel, frame, FAKE_PEER, error)) {
                while (parcel.GetReadableBytes() > 0) {
                    int fd = parcel.ReadFileDescriptor();
                    if (fd >= 0) {
                        close(fd);
                        continue;
                    }
                    if (parcel.ReadAshmem() != nullptr || parcel.ReadRemoteObject() != nullptr) {
                        continue;
                    }
                    size_t before = parcel.GetReadPosition();
                    parcel.ReadInt32();
                    if (parcel.GetReadPosition() == before) {
                        break;  // fewer than four bytes left: nothing more to read
                    }
                }
            }
        }
    }
    for (int fd : watched) {
        if (fcntl(fd, F_GETFD) != -1) {
            abort();  // a received descriptor was leaked
        }
    }
    return 0;
}

// OnRemoteRequest from arbitrary bytes against a recording service double:
// byte 0 picks the code (0 to 12), byte 1's low bit the right token and its
// next two bits how many descriptors follow the fields. No input crashes,
// and every received descriptor is closed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "message_option.h"
#include "message_parcel.h"
#include "recording_service.h"

namespace {
int OpenDescriptors()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    static MIVO::sptr<revuvidido_test::RecordingService> service = new revuvidido_test::RecordingService();
    service->calls.clear();
    int before = OpenDescriptors();
    {
        MIVO::MessageParcel request;
        MIVO::MessageParcel reply;
        MIVO::MessageOption option;
        request.WriteInterfaceToken((data[1] & 1) != 0 ? MIVO::Sensors::IRevuvididoService::GetDescriptor()
                                                       : std::u16string(u"IOther"));
        request.WriteBuffer(data + 2, size - 2);
        int descriptors = (data[1] >> 1) & 3;
        for (int i = 0; i < descriptors; ++i) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            request.WriteFileDescriptor(fd);
            close(fd);
        }
        service->OnRemoteRequest(data[0] % 13, request, reply, option);
    }
    if (OpenDescriptors() != before) {
        abort();
    }
    return 0;
}

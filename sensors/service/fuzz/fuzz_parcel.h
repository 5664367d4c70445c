// Request parcels from fuzzer bytes, and the descriptor count that every
// run must leave as it found it.
//
// Bytes, after the caller's own header: a sequence of items, each a kind
// byte and its payload: 0 int32 (4 bytes), 1 int64 (8), 2 a descriptor (1
// byte: packet socket, stream socket or /dev/null), 3 a local remote
// object, 4 a string (1 length byte, then the bytes), 5 the channel magic,
// anything else ends the parcel.
#ifndef MIVO_SENSORS_SERVICE_FUZZ_PARCEL_H
#define MIVO_SENSORS_SERVICE_FUZZ_PARCEL_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "ipc_object_stub.h"
#include "message_parcel.h"

namespace sensor_fuzz {

inline int OpenFdCount()
{
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (dirent* entry = readdir(dir)) {
        count += entry->d_name[0] != '.';
    }
    closedir(dir);
    return count;
}

// Writes a descriptor of the chosen kind (a copy goes into the parcel).
inline void WriteFd(MIVO::MessageParcel& parcel, uint8_t kind)
{
    int fds[2] = {-1, -1};
    switch (kind % 3) {
        case 0:
            socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds);
            break;
        case 1:
            socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
            break;
        default:
            fds[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
            break;
    }
    if (fds[0] >= 0) {
        parcel.WriteFileDescriptor(fds[0]);
    }
    for (int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

inline void FillParcel(MIVO::MessageParcel& parcel, const uint8_t* data, size_t size)
{
    size_t pos = 0;
    while (pos < size) {
        uint8_t kind = data[pos++];
        if (kind == 0 && pos + 4 <= size) {
            int32_t value;
            memcpy(&value, data + pos, 4);
            parcel.WriteInt32(value);
            pos += 4;
        } else if (kind == 1 && pos + 8 <= size) {
            int64_t value;
            memcpy(&value, data + pos, 8);
            parcel.WriteInt64(value);
            pos += 8;
        } else if (kind == 2 && pos < size) {
            WriteFd(parcel, data[pos++]);
        } else if (kind == 3) {
            parcel.WriteRemoteObject(MIVO::sptr<MIVO::IRemoteObject>(new MIVO::IPCObjectStub(u"ISensorClient")));
        } else if (kind == 4 && pos < size) {
            size_t length = std::min<size_t>(data[pos++], size - pos);
            parcel.WriteString(std::string(reinterpret_cast<const char*>(data + pos), length));
            pos += length;
        } else if (kind == 5) {
            parcel.WriteInt32(0x53444331);
        } else {
            return;
        }
    }
}

}  // namespace sensor_fuzz

#endif

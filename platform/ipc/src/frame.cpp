/*
 * Packs IPC frames into single SOCK_SEQPACKET messages and checks and unpacks them on the other
 * side. A message is the header, the parcel bytes and the offsets of object records; a body too
 * big for that goes into a sealed memfd sent as the first descriptor. SendFrame() chooses between
 * the two, and ReceiveFrame() gathers bytes and descriptors and passes them to DecodeFrame().
 * Descriptors change hands on the way: whatever a message brought ends up in the Frame or is
 * closed.
 */
#include "frame.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "message_parcel.h"

namespace MIVO {
namespace ipc {

Frame::~Frame()
{
    CloseFds();
    free(data);
}

void Frame::CloseFds()
{
    for (int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    fds.clear();
}

// Clearing data keeps ~Frame() from freeing bytes that now belong to the caller.
uint8_t* Frame::TakeData()
{
    uint8_t* taken = data;
    data = nullptr;
    dataSize = 0;
    return taken;
}

namespace {

void CloseAll(std::vector<int>& fds)
{
    for (int fd : fds) {
        if (fd >= 0) {
            close(fd);
        }
    }
    fds.clear();
}

// Closes the received descriptors as well, so an error return in DecodeFrame() leaks none of them.
// The body is not covered: the caller frees it first.
bool Fail(std::string& error, const char* reason, std::vector<int>& received)
{
    error = reason;
    CloseAll(received);
    return false;
}

bool ReadMemfdBody(int memfd, size_t bodySize, uint8_t* out, std::string& error)
{
    // Without these seals the sender could change or shrink the file while it is read. They are
    // checked before the size, so the size cannot change afterwards.
    int seals = fcntl(memfd, F_GET_SEALS);
    const int needed = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (seals < 0 || (seals & needed) != needed) {
        error = "frame body memfd is not sealed";
        return false;
    }
    struct stat st {};
    if (fstat(memfd, &st) != 0 || static_cast<uint64_t>(st.st_size) != bodySize) {
        error = "frame body memfd has the wrong size";
        return false;
    }
    size_t done = 0;
    while (done < bodySize) {
        // A passed descriptor shares its file offset with the sender, whose writes left it at the
        // end. pread names its own position and so starts at 0.
        ssize_t n = pread(memfd, out + done, bodySize - done, static_cast<off_t>(done));
        if (n <= 0) {
            error = "frame body memfd cannot be read";
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The checks run before frame is touched, so a refused message leaves its old contents in place.
bool DecodeFrame(const uint8_t* message, size_t size, std::vector<int>& received, Frame& frame, std::string& error)
{
    if (message == nullptr || size < FRAME_HEADER_SIZE) {
        return Fail(error, "frame shorter than its header", received);
    }
    FrameHeader header;
    memcpy(&header, message, sizeof(header));
    if (header.magic != FRAME_MAGIC) {
        return Fail(error, "bad frame magic", received);
    }
    if (header.kind < KIND_REQUEST || header.kind > KIND_HELLO) {
        return Fail(error, "unknown frame kind", received);
    }
    if ((header.flags & ~(FLAG_ONEWAY | FLAG_IN_MEMFD)) != 0) {
        return Fail(error, "unknown frame flags", received);
    }
    // These limits come before the sizes are used, so the sums and the allocation below work with
    // bounded numbers.
    if (header.fdCount > MAX_FRAME_FDS || header.dataSize > MAX_FRAME_BODY ||
        header.offsetCount > MAX_FRAME_BODY / sizeof(FlatObject)) {
        return Fail(error, "frame counts out of range", received);
    }
    const bool inMemfd = (header.flags & FLAG_IN_MEMFD) != 0;
    // fdCount leaves out the memfd: a frame with 2 descriptor records and a memfd body has to
    // arrive with 3 descriptors.
    const size_t expectedFds = header.fdCount + (inMemfd ? 1u : 0u);
    if (received.size() != expectedFds) {
        return Fail(error, "descriptor count does not match the frame", received);
    }
    // The offsets follow the data directly: 100 data bytes and 2 offsets make a body of 116 bytes.
    const size_t bodySize = static_cast<size_t>(header.dataSize) + header.offsetCount * sizeof(uint64_t);
    // malloc(0) may return null, which would look like a lack of memory, so an empty body still
    // gets one byte.
    uint8_t* body = static_cast<uint8_t*>(malloc(bodySize == 0 ? 1 : bodySize));
    if (body == nullptr) {
        return Fail(error, "no memory for the frame", received);
    }
    if (inMemfd) {
        if (size != FRAME_HEADER_SIZE) {
            free(body);
            return Fail(error, "memfd frame carries inline bytes", received);
        }
        bool ok = ReadMemfdBody(received[0], bodySize, body, error);
        // The memfd is used up here. Erasing it moves the record descriptors down, so slot 0 is
        // received[0] again.
        close(received[0]);
        received.erase(received.begin());
        if (!ok) {
            free(body);
            CloseAll(received);
            return false;
        }
    } else {
        if (size - FRAME_HEADER_SIZE != bodySize) {
            free(body);
            return Fail(error, "frame length does not match its header", received);
        }
        if (bodySize != 0) {
            memcpy(body, message + FRAME_HEADER_SIZE, bodySize);
        }
    }

    std::vector<uint64_t> offsets(header.offsetCount);
    if (header.offsetCount != 0) {
        memcpy(offsets.data(), body + header.dataSize, header.offsetCount * sizeof(uint64_t));
    }
    std::vector<bool> slotUsed(header.fdCount, false);
    size_t fdRecords = 0;
    uint64_t next = 0;
    for (uint64_t offset : offsets) {
        // Compared without adding to the peer's offset, which could wrap.
        if (offset < next || offset % 4 != 0 || offset > header.dataSize ||
            header.dataSize - offset < sizeof(FlatObject)) {
            free(body);
            return Fail(error, "object record outside the data or overlapping", received);
        }
        // Offsets must rise and records may not overlap. A record at 8 lets the next one start at
        // 8 + sizeof(FlatObject) at the earliest.
        next = offset + sizeof(FlatObject);
        FlatObject record;
        memcpy(&record, body + offset, sizeof(record));
        if (record.kind == FlatObject::OBJECT) {
            if (record.handle <= 0) {
                free(body);
                return Fail(error, "object record without an owner", received);
            }
            continue;
        }
        if (record.kind != FlatObject::FD && record.kind != FlatObject::ASHMEM) {
            free(body);
            return Fail(error, "unknown object record", received);
        }
        // A slot may be named once. Two records with the same slot would give one descriptor two
        // owners and have it closed twice.
        if (record.handle < 0 || static_cast<uint32_t>(record.handle) >= header.fdCount ||
            slotUsed[static_cast<size_t>(record.handle)]) {
            free(body);
            return Fail(error, "descriptor record names a bad slot", received);
        }
        slotUsed[static_cast<size_t>(record.handle)] = true;
        ++fdRecords;
        // In the process the record names the descriptor itself.
        record.handle = received[static_cast<size_t>(record.handle)];
        memcpy(body + offset, &record, sizeof(record));
    }
    // Slots are unique by now, so equal counts mean that each descriptor has a record and none is
    // left without an owner.
    if (fdRecords != header.fdCount) {
        free(body);
        return Fail(error, "descriptor records do not match the descriptors", received);
    }
    frame.CloseFds();
    free(frame.data);
    frame.header = header;
    frame.data = body;
    frame.dataSize = header.dataSize;
    frame.offsets = std::move(offsets);
    frame.fds = std::move(received);
    // A moved-from vector has no promised contents; clearing it makes sure the caller sees no
    // descriptors.
    received.clear();
    return true;
}

namespace {

// Sends the pieces as one message, which SOCK_SEQPACKET delivers whole, so there is no partial
// send to resume. Empty pieces are left out. Returns 0 or -errno.
int SendMessage(int fd, const void* head, size_t headSize, const void* body, size_t bodySize, const void* tail,
                size_t tailSize, const int* fds, size_t fdCount)
{
    struct iovec iov[3];
    int iovCount = 0;
    iov[iovCount++] = {const_cast<void*>(head), headSize};
    if (bodySize != 0) {
        iov[iovCount++] = {const_cast<void*>(body), bodySize};
    }
    if (tailSize != 0) {
        iov[iovCount++] = {const_cast<void*>(tail), tailSize};
    }
    struct msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(iovCount);
    std::vector<char> control;
    if (fdCount != 0) {
        control.assign(CMSG_SPACE(fdCount * sizeof(int)), 0);
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        // CMSG_LEN is the exact length and CMSG_SPACE above includes padding. The receiver works
        // out the number of descriptors from the exact one.
        cmsg->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
        memcpy(CMSG_DATA(cmsg), fds, fdCount * sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE; without it SIGPIPE would end the process.
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n >= 0) {
            return 0;
        }
        if (errno != EINTR) {
            return -errno;
        }
    }
}

}  // namespace

// magic, dataSize and fdCount are filled in here, but offsetCount is taken from header, so offsets
// must hold that many entries.
int SendFrame(int fd, const FrameHeader& header, const uint8_t* data, size_t dataSize, const uint64_t* offsets,
              const int* fds, size_t fdCount)
{
    FrameHeader head = header;
    head.magic = FRAME_MAGIC;
    head.dataSize = static_cast<uint32_t>(dataSize);
    head.fdCount = static_cast<uint32_t>(fdCount);
    const size_t offsetBytes = head.offsetCount * sizeof(uint64_t);
    if (dataSize > MAX_FRAME_BODY || fdCount > MAX_FRAME_FDS) {
        return -E2BIG;
    }
    // The limit includes the 48 header bytes. 131000 data bytes with 3 offsets come to exactly
    // 131072 and go inline; a fourth offset moves the body to a memfd.
    if (FRAME_HEADER_SIZE + dataSize + offsetBytes <= MAX_INLINE_FRAME) {
        return SendMessage(fd, &head, sizeof(head), data, dataSize, offsets, offsetBytes, fds, fdCount);
    }
    int memfd = memfd_create("ipc-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memfd < 0) {
        return -errno;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < dataSize) {
        ssize_t n = write(memfd, data + done, dataSize - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    done = 0;
    const auto* tail = reinterpret_cast<const uint8_t*>(offsets);
    while (ok && done < offsetBytes) {
        ssize_t n = write(memfd, tail + done, offsetBytes - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // Sealing comes after the writes, since F_SEAL_WRITE would refuse them. DecodeFrame() rejects
    // a memfd that lacks the seals.
    ok = ok && fcntl(memfd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        close(memfd);
        return -EIO;
    }
    std::vector<int> all;
    all.reserve(fdCount + 1);
    // The memfd has to be first, because DecodeFrame() takes it from received[0].
    all.push_back(memfd);
    all.insert(all.end(), fds, fds + fdCount);
    head.flags = static_cast<uint16_t>(head.flags | FLAG_IN_MEMFD);
    int rc = SendMessage(fd, &head, sizeof(head), nullptr, 0, nullptr, 0, all.data(), all.size());
    // The queued message holds its own reference to the memfd, so this copy can go whether or not
    // the send worked.
    close(memfd);
    return rc;
}

int ReceiveFrame(int fd, Frame& frame, bool dontWait, std::string& error)
{
    // Shared by the calls on one thread, including nested ones. DecodeFrame() copies the body out,
    // so a Frame does not point into it.
    thread_local std::vector<uint8_t> buffer(MAX_INLINE_FRAME);
    // One more than MAX_FRAME_FDS leaves room for the memfd of a big body.
    alignas(struct cmsghdr) char control[CMSG_SPACE((MAX_FRAME_FDS + 1) * sizeof(int))];
    struct iovec iov = {buffer.data(), buffer.size()};
    struct msghdr msg {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n;
    do {
        n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC | (dontWait ? MSG_DONTWAIT : 0));
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return -errno;
    }
    std::vector<int> received;
    for (struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg); cmsg != nullptr; cmsg = CMSG_NXTHDR(&msg, cmsg)) {
        if (cmsg->cmsg_level == SOL_SOCKET && cmsg->cmsg_type == SCM_RIGHTS) {
            // For three descriptors cmsg_len exceeds CMSG_LEN(0) by 12, and 12 / 4 gives 3.
            size_t count = (cmsg->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const unsigned char* p = CMSG_DATA(cmsg);
            for (size_t i = 0; i < count; ++i) {
                int got;
                memcpy(&got, p + i * sizeof(int), sizeof(int));
                received.push_back(got);
            }
        }
    }
    // A read of zero bytes is the hang-up of the peer.
    if (n == 0 && received.empty()) {
        return -EPIPE;
    }
    // A cut message may still have delivered some descriptors, and they are closed here.
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
        CloseAll(received);
        error = "frame truncated";
        return -EBADMSG;
    }
    if (!DecodeFrame(buffer.data(), static_cast<size_t>(n), received, frame, error)) {
        return -EBADMSG;
    }
    return 0;
}

}  // namespace ipc
}  // namespace MIVO

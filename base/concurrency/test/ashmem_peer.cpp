// A second process for the shared-memory tests. It receives a region's
// descriptor over the socket named by argv[1] (a descriptor number) and
// then serves one command per message:
//   maprw | mapro | unmap       -> "1" or "0"
//   read <offset> <len>         -> the bytes, or "!" when refused
//   write <offset> <text>       -> "1" or "0"
//   prot <bits>                 -> "1" or "0"
//   quit
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ashmem.h"

namespace {

// The first message carries the region's size as decimal text and, as ancillary data, the
// descriptor, which the kernel installs here under a number of this process's own. Returns -1 if
// the socket fails or closes, or if no descriptor came along.
int ReceiveFd(int sock, std::string& text)
{
    char buf[64] = {};
    char control[CMSG_SPACE(sizeof(int))] = {};
    struct iovec iov = {buf, sizeof(buf) - 1};
    struct msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    ssize_t n = recvmsg(sock, &msg, 0);
    if (n <= 0) {
        return -1;
    }
    text.assign(buf, static_cast<size_t>(n));
    struct cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
    if (cmsg == nullptr || cmsg->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    memcpy(&fd, CMSG_DATA(cmsg), sizeof(fd));
    return fd;
}

void Reply(int sock, const std::string& s)
{
    (void)!send(sock, s.data(), s.size(), 0);
}

}  // namespace

// Exits with 2 without a socket argument, 3 without a descriptor, and 0 on quit or once the other
// end is closed, so it does not outlive its tester.
int main(int argc, char** argv)
{
    if (argc < 2) {
        return 2;
    }
    int sock = atoi(argv[1]);
    std::string sizeText;
    int fd = ReceiveFd(sock, sizeText);
    if (fd < 0) {
        return 3;
    }
    MIVO::sptr<MIVO::Ashmem> region = new MIVO::Ashmem(fd, atoi(sizeText.c_str()));
    char buf[8192];
    for (;;) {
        // One recv is taken as one whole command, which relies on a socket type that keeps message
        // boundaries.
        ssize_t n = recv(sock, buf, sizeof(buf) - 1, 0);
        if (n <= 0) {
            return 0;
        }
        std::string cmd(buf, static_cast<size_t>(n));
        if (cmd == "quit") {
            return 0;
        } else if (cmd == "maprw") {
            Reply(sock, region->MapReadAndWriteAshmem() ? "1" : "0");
        } else if (cmd == "mapro") {
            Reply(sock, region->MapReadOnlyAshmem() ? "1" : "0");
        } else if (cmd == "unmap") {
            region->UnmapAshmem();
            Reply(sock, "1");
        } else if (cmd.rfind("read ", 0) == 0) {
            int offset = 0;
            int len = 0;
            // No range check is made here, because the region's own refusal is what the reply
            // reports.
            sscanf(cmd.c_str() + 5, "%d %d", &offset, &len);
            const void* p = region->ReadFromAshmem(len, offset);
            Reply(sock, p == nullptr ? std::string("!") : std::string(static_cast<const char*>(p), len));
        } else if (cmd.rfind("write ", 0) == 0) {
            int offset = 0;
            int used = 0;
            // %n counts the characters used, the blank included, so the text may itself contain
            // blanks. For "write 100 from-peer" used is 4, and the text starts at index 6 + 4 =
            // 10.
            sscanf(cmd.c_str() + 6, "%d %n", &offset, &used);
            std::string text = cmd.substr(6 + static_cast<size_t>(used));
            bool ok = region->WriteToAshmem(text.data(), static_cast<int32_t>(text.size()), offset);
            Reply(sock, ok ? "1" : "0");
        } else if (cmd.rfind("prot ", 0) == 0) {
            Reply(sock, region->SetProtection(atoi(cmd.c_str() + 5)) ? "1" : "0");
        } else {
            Reply(sock, "?");
        }
    }
}

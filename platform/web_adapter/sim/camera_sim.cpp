// camera_sim: the camera the camera adapter talks to. It listens on a
// sequenced-packet socket (FORMAT.md), sends its device table to each
// client and streams NV21 frames at the asked rate in memfd slots that the
// client gives back.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "camera_message.h"
#include "camera_pattern.h"
#include "sim_util.h"
#include "unix_socket.h"

using namespace MIVO::Pexa;

namespace {

const char* const USAGE =
    "usage: camera_sim --socket PATH [--y4m FILE] [--busy]\n"
    "  Simulated cameras \"camera_back\" (back, rotation 90) and \"camera_front\"\n"
    "  (front, rotation 270), NV21 at 640x480 and 1280x720 (back) or 640x480 and\n"
    "  320x240 (front), 30 frames per second; with --y4m the file's size, rate\n"
    "  and frames (4:2:0, looped) instead of the test pattern.\n"
    "  Control: the socket (FORMAT.md, \"Camera simulator socket\"); SIGUSR1\n"
    "  toggles the camera being held elsewhere (status 3, start refused; then\n"
    "  status 2); --busy starts held. SIGTERM or SIGINT: exit 0.\n";

struct Device {
    VideoDeviceDescriptorAdapter record;
    int32_t rotation = 0;
};

// 4:2:0 planar frames of a Y4M file, read in a loop.
class Y4mReader {
public:
    bool Open(const std::string& path)
    {
        file_.open(path, std::ios::binary);
        std::string header;
        if (!file_ || !std::getline(file_, header) || header.rfind("YUV4MPEG2 ", 0) != 0) {
            return false;
        }
        int rateNum = 30;
        int rateDen = 1;
        size_t pos = 0;
        while ((pos = header.find(' ', pos)) != std::string::npos) {
            ++pos;
            char tag = header[pos];
            std::string value = header.substr(pos + 1, header.find(' ', pos) - pos - 1);
            if (tag == 'W') {
                width = std::atoi(value.c_str());
            } else if (tag == 'H') {
                height = std::atoi(value.c_str());
            } else if (tag == 'F') {
                std::sscanf(value.c_str(), "%d:%d", &rateNum, &rateDen);
            } else if (tag == 'C' && value.rfind("420", 0) != 0) {
                return false;
            }
        }
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096 || (width | height) & 1 || rateNum <= 0 ||
            rateDen <= 0) {
            return false;
        }
        rate = static_cast<float>(rateNum) / rateDen;
        first_ = file_.tellg();
        return true;
    }

    // The next frame as NV21 into out (width * height * 3 / 2 bytes).
    bool Next(uint8_t* out)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string marker;
            if (std::getline(file_, marker) && marker.rfind("FRAME", 0) == 0) {
                size_t luma = static_cast<size_t>(width) * height;
                size_t chroma = luma / 4;
                planes_.resize(luma + 2 * chroma);
                if (file_.read(reinterpret_cast<char*>(planes_.data()), planes_.size())) {
                    std::copy(planes_.begin(), planes_.begin() + luma, out);
                    for (size_t i = 0; i < chroma; ++i) {
                        out[luma + 2 * i] = planes_[luma + chroma + i];  // V
                        out[luma + 2 * i + 1] = planes_[luma + i];       // U
                    }
                    return true;
                }
            }
            file_.clear();
            file_.seekg(first_);
        }
        return false;
    }

    int width = 0;
    int height = 0;
    float rate = 30;

private:
    std::ifstream file_;
    std::streampos first_;
    std::vector<uint8_t> planes_;
};

struct Slot {
    int fd = -1;
    uint8_t* addr = nullptr;
    size_t size = 0;
    bool sent = false;   // the client has the descriptor
    bool held = false;   // the client has not given it back
};

struct Client {
    int fd = -1;
    bool streaming = false;
    const Device* device = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int64_t periodNs = 0;
    int64_t nextNs = 0;
    uint64_t sequence = 0;
    Slot slots[CAMERA_SLOTS];

    void FreeSlots()
    {
        for (Slot& slot : slots) {
            if (slot.fd >= 0) {
                munmap(slot.addr, slot.size);
                close(slot.fd);
            }
            slot = Slot();
        }
    }
};

class CameraSim {
public:
    CameraSim(std::vector<Device> devices, std::unique_ptr<Y4mReader> y4m, bool busy)
        : devices_(std::move(devices)), y4m_(std::move(y4m)), busy_(busy)
    {
    }

    int Run(int listenFd, int signalFd)
    {
        for (;;) {
            std::vector<pollfd> fds {{listenFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
            for (auto& entry : clients_) {
                fds.push_back({entry.first, POLLIN, 0});
            }
            int64_t now = Sim::NowNs();
            int timeoutMs = -1;
            for (auto& entry : clients_) {
                if (entry.second.streaming) {
                    int64_t wait = (entry.second.nextNs - now) / 1000000;
                    timeoutMs = timeoutMs < 0 ? static_cast<int>(std::max<int64_t>(wait, 0))
                                              : std::min(timeoutMs, static_cast<int>(std::max<int64_t>(wait, 0)));
                }
            }
            if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
                return 1;
            }
            if ((fds[1].revents & POLLIN) != 0) {
                int number = Sim::ReadSignal(signalFd);
                if (number == SIGTERM || number == SIGINT) {
                    return 0;
                }
                if (number == SIGUSR1) {
                    ToggleBusy();
                }
            }
            if ((fds[0].revents & POLLIN) != 0) {
                Accept(listenFd);
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0) {
                    Read(fds[i].fd);
                }
            }
            SendDueFrames();
        }
    }

private:
    void Accept(int listenFd)
    {
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        for (const Device& device : devices_) {
            CameraMessage message;
            message.kind = CameraMessage::Kind::DEVICE;
            message.device = device.record;
            UnixSocket::Send(fd, FormatCameraMessage(message));
        }
        if (busy_) {
            UnixSocket::Send(fd, Status(3));
        }
        CameraMessage ready;
        ready.kind = CameraMessage::Kind::READY;
        UnixSocket::Send(fd, FormatCameraMessage(ready));
        clients_[fd].fd = fd;
    }

    std::string Status(int32_t code)
    {
        CameraMessage message;
        message.kind = CameraMessage::Kind::STATUS;
        message.code = code;
        message.deviceId = devices_.front().record.deviceId;
        return FormatCameraMessage(message);
    }

    void ToggleBusy()
    {
        busy_ = !busy_;
        std::fprintf(stderr, "camera_sim: %s\n", busy_ ? "held elsewhere" : "available");
        for (auto& entry : clients_) {
            if (busy_ && entry.second.streaming) {
                entry.second.streaming = false;
                UnixSocket::Send(entry.first, Error(CAMERA_ERROR_BUSY));
            }
            UnixSocket::Send(entry.first, Status(busy_ ? 3 : 2));
        }
    }

    static std::string Error(int32_t code)
    {
        CameraMessage message;
        message.kind = CameraMessage::Kind::ERROR;
        message.code = code;
        return FormatCameraMessage(message);
    }

    void Read(int fd)
    {
        char buffer[CAMERA_MESSAGE_MAX];
        int passed = -1;
        ssize_t got = UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed);
        if (passed >= 0) {
            close(passed);
        }
        Client& client = clients_[fd];
        if (got <= 0) {
            client.FreeSlots();
            close(fd);
            clients_.erase(fd);
            return;
        }
        CameraMessage message;
        if (!ParseCameraMessage(buffer, static_cast<size_t>(got), message)) {
            std::fprintf(stderr, "camera_sim: malformed message dropped\n");
            return;
        }
        if (message.kind == CameraMessage::Kind::START) {
            Start(client, message);
        } else if (message.kind == CameraMessage::Kind::STOP) {
            client.streaming = false;
        } else if (message.kind == CameraMessage::Kind::RELEASE) {
            client.slots[message.frame.slot].held = false;
        }
    }

    void Start(Client& client, const CameraMessage& message)
    {
        client.streaming = false;
        if (busy_) {
            UnixSocket::Send(client.fd, Error(CAMERA_ERROR_BUSY));
            return;
        }
        const Device* device = nullptr;
        for (const Device& candidate : devices_) {
            if (candidate.record.deviceId != message.deviceId) {
                continue;
            }
            for (const FormatAdapter& format : candidate.record.supportCaptureFormats) {
                if (static_cast<uint32_t>(format.width) == message.params.width &&
                    static_cast<uint32_t>(format.height) == message.params.height &&
                    format.pixelFormat == message.params.pixelFormat) {
                    device = &candidate;
                }
            }
        }
        if (device == nullptr) {
            UnixSocket::Send(client.fd, Error(CAMERA_ERROR_BAD_FORMAT));
            return;
        }
        client.FreeSlots();
        client.device = device;
        client.width = static_cast<int32_t>(message.params.width);
        client.height = static_cast<int32_t>(message.params.height);
        size_t size = static_cast<size_t>(client.width) * client.height * 3 / 2;
        for (Slot& slot : client.slots) {
            slot.fd = memfd_create("camera_sim_frame", MFD_CLOEXEC);
            if (slot.fd < 0 || ftruncate(slot.fd, static_cast<off_t>(size)) != 0) {
                client.FreeSlots();
                UnixSocket::Send(client.fd, Error(CAMERA_ERROR_BAD_FORMAT));
                return;
            }
            void* addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, slot.fd, 0);
            if (addr == MAP_FAILED) {
                client.FreeSlots();
                UnixSocket::Send(client.fd, Error(CAMERA_ERROR_BAD_FORMAT));
                return;
            }
            slot.addr = static_cast<uint8_t*>(addr);
            slot.size = size;
        }
        client.periodNs = static_cast<int64_t>(1e9 / message.params.frameRate);
        client.nextNs = Sim::NowNs();
        client.sequence = 0;
        client.streaming = true;
    }

    void SendDueFrames()
    {
        int64_t now = Sim::NowNs();
        for (auto& entry : clients_) {
            Client& client = entry.second;
            if (!client.streaming || client.nextNs > now) {
                continue;
            }
            client.nextNs += client.periodNs;
            if (client.nextNs < now - client.periodNs) {
                client.nextNs = now;  // no burst after a stall
            }
            Slot* free = nullptr;
            uint32_t index = 0;
            for (uint32_t i = 0; i < CAMERA_SLOTS; ++i) {
                if (!client.slots[i].held) {
                    free = &client.slots[i];
                    index = i;
                    break;
                }
            }
            if (free == nullptr) {
                continue;  // every slot is with the client: the frame is dropped
            }
            Fill(client, free->addr);
            CameraMessage message;
            message.kind = CameraMessage::Kind::FRAME;
            CameraFrameInfo& frame = message.frame;
            frame.slot = index;
            frame.sequence = client.sequence;
            frame.width = client.width;
            frame.height = client.height;
            frame.stride = client.width;
            frame.format = static_cast<int32_t>(VideoPixelFormatAdapter::FORMAT_YUV_420_SP);
            frame.size = static_cast<uint32_t>(free->size);
            frame.rotation.rotation = client.device->rotation;
            if (UnixSocket::Send(client.fd, FormatCameraMessage(message), free->sent ? -1 : free->fd)) {
                free->sent = true;
                free->held = true;
                ++client.sequence;
            }
        }
    }

    void Fill(const Client& client, uint8_t* out)
    {
        if (y4m_ != nullptr && y4m_->Next(out)) {
            return;
        }
        uint32_t width = static_cast<uint32_t>(client.width);
        uint32_t height = static_cast<uint32_t>(client.height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                out[y * width + x] = Sim::CameraPatternY(x, y, client.sequence);
            }
        }
        std::fill(out + width * height, out + width * height * 3 / 2, Sim::CAMERA_PATTERN_CHROMA);
    }

    std::vector<Device> devices_;
    std::unique_ptr<Y4mReader> y4m_;
    bool busy_;
    std::map<int, Client> clients_;
};

Device MakeDevice(const char* id, const char* name, int32_t facing, int32_t rotation,
                  std::vector<std::pair<int, int>> sizes, float rate)
{
    Device device;
    device.record.deviceId = id;
    device.record.displayName = name;
    device.record.facing = facing;
    device.record.zoomSupport = true;
    device.rotation = rotation;
    for (auto& size : sizes) {
        device.record.supportCaptureFormats.push_back(
            {size.first, size.second, rate, static_cast<int32_t>(VideoPixelFormatAdapter::FORMAT_YUV_420_SP)});
    }
    return device;
}

}  // namespace

int main(int argc, char** argv)
{
    if (Sim::Flag(argc, argv, "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::string path = Sim::Option(argc, argv, "--socket");
    if (path.empty()) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    std::unique_ptr<Y4mReader> y4m;
    std::vector<std::pair<int, int>> back {{640, 480}, {1280, 720}};
    std::vector<std::pair<int, int>> front {{640, 480}, {320, 240}};
    float rate = 30;
    std::string y4mPath = Sim::Option(argc, argv, "--y4m");
    if (!y4mPath.empty()) {
        y4m = std::make_unique<Y4mReader>();
        if (!y4m->Open(y4mPath)) {
            std::fprintf(stderr, "camera_sim: %s is not a 4:2:0 Y4M file\n", y4mPath.c_str());
            return 2;
        }
        back = front = {{y4m->width, y4m->height}};
        rate = y4m->rate;
    }
    std::vector<Device> devices {MakeDevice("camera_back", "Back Camera", 2, 90, back, rate),
                                 MakeDevice("camera_front", "Front Camera", 1, 270, front, rate)};
    int signalFd = Sim::SignalFd({SIGTERM, SIGINT, SIGUSR1});
    int listenFd = UnixSocket::Listen(path);
    if (signalFd < 0 || listenFd < 0) {
        std::fprintf(stderr, "camera_sim: cannot listen on %s\n", path.c_str());
        return 1;
    }
    CameraSim sim(std::move(devices), std::move(y4m), Sim::Flag(argc, argv, "--busy"));
    int code = sim.Run(listenFd, signalFd);
    unlink(path.c_str());
    return code;
}

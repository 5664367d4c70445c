// location_sim: the location service the locator adapter talks to. It
// replays a CSV of fixes to each client that starts locating, each fix at
// its time from that client's start, and keeps the location switch.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

#include "location_fix.h"
#include "sim_util.h"
#include "unix_socket.h"

using namespace MIVO::Pexa;

namespace {

const char* const USAGE =
    "usage: location_sim --socket PATH --fixes FILE [--loop] [--switch on|off]\n"
    "  FILE: one fix a line, \"time_ms,latitude,longitude,altitude,accuracy,speed,heading\"\n"
    "  (time from the start of locating, ascending); '#' lines and a header line\n"
    "  starting \"time\" are skipped. --loop starts the replay again after the last\n"
    "  fix. The switch starts on unless --switch off.\n"
    "  Control: the socket (FORMAT.md, \"Location simulator socket\"): \"switch on\",\n"
    "  \"switch off\" (locating clients get \"error 1\"), \"switch?\". SIGTERM or\n"
    "  SIGINT: exit 0.\n";

struct Client {
    bool locating = false;
    int64_t startNs = 0;
    size_t next = 0;
};

bool LoadFixes(const std::string& path, std::vector<LocationFix>& fixes)
{
    std::ifstream file(path);
    if (!file) {
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#' || line.rfind("time", 0) == 0) {
            continue;
        }
        LocationFix fix;
        if (!ParseLocationNumbers(line, ',', fix) || (!fixes.empty() && fix.timeMs < fixes.back().timeMs)) {
            std::fprintf(stderr, "location_sim: %s:%d: not a fix in time order\n", path.c_str(), number);
            return false;
        }
        fixes.push_back(fix);
    }
    return !fixes.empty();
}

class LocationSim {
public:
    LocationSim(std::vector<LocationFix> fixes, bool loop, bool on) : fixes_(std::move(fixes)), loop_(loop), on_(on) {}

    int Run(int listenFd, int signalFd)
    {
        for (;;) {
            std::vector<pollfd> fds {{listenFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
            int64_t now = Sim::NowNs();
            int timeoutMs = -1;
            for (auto& entry : clients_) {
                fds.push_back({entry.first, POLLIN, 0});
                if (entry.second.locating) {
                    int64_t due = entry.second.startNs + static_cast<int64_t>(fixes_[entry.second.next].timeMs * 1e6);
                    int wait = static_cast<int>(std::max<int64_t>(0, (due - now + 999999) / 1000000));
                    timeoutMs = timeoutMs < 0 ? wait : std::min(timeoutMs, wait);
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
            }
            if ((fds[0].revents & POLLIN) != 0) {
                int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    clients_[fd] = Client();
                }
            }
            for (size_t i = 2; i < fds.size(); ++i) {
                if (fds[i].revents != 0) {
                    Read(fds[i].fd);
                }
            }
            SendDue();
        }
    }

private:
    void Read(int fd)
    {
        char buffer[256];
        int passed = -1;
        ssize_t got = UnixSocket::Receive(fd, buffer, sizeof(buffer), &passed);
        if (passed >= 0) {
            close(passed);
        }
        if (got <= 0) {
            close(fd);
            clients_.erase(fd);
            return;
        }
        std::string message(buffer, static_cast<size_t>(got));
        Client& client = clients_[fd];
        if (message.rfind("start", 0) == 0) {
            if (!on_) {
                UnixSocket::Send(fd, "error 1");
                return;
            }
            client.locating = true;
            client.startNs = Sim::NowNs();
            client.next = 0;
        } else if (message == "stop") {
            client.locating = false;
        } else if (message == "switch?") {
            UnixSocket::Send(fd, on_ ? "switch on" : "switch off");
        } else if (message == "switch on" || message == "switch off") {
            on_ = message == "switch on";
            std::fprintf(stderr, "location_sim: %s\n", message.c_str());
            for (auto& entry : clients_) {
                if (!on_ && entry.second.locating) {
                    entry.second.locating = false;
                    UnixSocket::Send(entry.first, "error 1");
                }
            }
        } else {
            std::fprintf(stderr, "location_sim: unknown message dropped\n");
        }
    }

    void SendDue()
    {
        int64_t now = Sim::NowNs();
        for (auto& entry : clients_) {
            Client& client = entry.second;
            while (client.locating &&
                   client.startNs + static_cast<int64_t>(fixes_[client.next].timeMs * 1e6) <= now) {
                UnixSocket::Send(entry.first, FormatLocationFix(fixes_[client.next]));
                if (++client.next < fixes_.size()) {
                    continue;
                }
                if (loop_) {
                    client.startNs += static_cast<int64_t>(fixes_.back().timeMs * 1e6) + 1000000;
                    client.next = 0;
                } else {
                    client.locating = false;
                    UnixSocket::Send(entry.first, "end");
                }
            }
        }
    }

    std::vector<LocationFix> fixes_;
    bool loop_;
    bool on_;
    std::map<int, Client> clients_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (Sim::Flag(argc, argv, "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::string path = Sim::Option(argc, argv, "--socket");
    std::string fixesPath = Sim::Option(argc, argv, "--fixes");
    std::string switchState = Sim::Option(argc, argv, "--switch", "on");
    std::vector<LocationFix> fixes;
    if (path.empty() || fixesPath.empty() || (switchState != "on" && switchState != "off")) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    if (!LoadFixes(fixesPath, fixes)) {
        std::fprintf(stderr, "location_sim: no fixes in %s\n", fixesPath.c_str());
        return 2;
    }
    int signalFd = Sim::SignalFd({SIGTERM, SIGINT});
    int listenFd = UnixSocket::Listen(path);
    if (signalFd < 0 || listenFd < 0) {
        std::fprintf(stderr, "location_sim: cannot listen on %s\n", path.c_str());
        return 1;
    }
    LocationSim sim(std::move(fixes), Sim::Flag(argc, argv, "--loop"), switchState == "on");
    int code = sim.Run(listenFd, signalFd);
    unlink(path.c_str());
    return code;
}

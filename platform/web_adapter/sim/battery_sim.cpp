// battery_sim: the battery the battery adapter reads. It keeps a
// power-supply style directory (capacity, status, time_to_full_now,
// time_to_empty_now, then uevent) up to date, each file replaced by rename,
// as commands arrive on its control socket or its drain timer ticks.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "sim_util.h"
#include "unix_socket.h"

using namespace MIVO::Pexa;

namespace {

const char* const USAGE =
    "usage: battery_sim --dir DIR --control PATH [--level 0-100] [--status S] [--drain-ms N]\n"
    "  Writes DIR/capacity, DIR/status (Charging, Discharging, Full, Not charging),\n"
    "  DIR/time_to_full_now and DIR/time_to_empty_now (seconds, left out when\n"
    "  unknown), then DIR/uevent, each replaced by rename. Defaults: level 80,\n"
    "  Discharging. --drain-ms N: every N ms the level falls by 1 while\n"
    "  discharging and rises by 1 while charging (Full at 100).\n"
    "  Control: the socket (FORMAT.md, \"Battery simulator socket\"), one command a\n"
    "  message, answered \"ok\" or \"error <why>\": \"level N\", \"status S\",\n"
    "  \"time_to_full N|-\", \"time_to_empty N|-\". SIGTERM or SIGINT: exit 0.\n";

struct Battery {
    long level = 80;
    std::string status = "Discharging";
    long timeToFull = -1;
    long timeToEmpty = -1;
};

bool Number(const std::string& text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    value = parsed;
    return true;
}

bool ValidStatus(const std::string& status)
{
    return status == "Charging" || status == "Discharging" || status == "Full" || status == "Not charging";
}

class BatterySim {
public:
    BatterySim(std::string directory, Battery battery) : directory_(std::move(directory)), battery_(battery) {}

    bool Write()
    {
        std::ostringstream uevent;
        uevent << "POWER_SUPPLY_NAME=battery\nPOWER_SUPPLY_STATUS=" << battery_.status
               << "\nPOWER_SUPPLY_CAPACITY=" << battery_.level << "\n";
        bool ok = Replace("capacity", std::to_string(battery_.level)) && Replace("status", battery_.status);
        ok = ok && (battery_.timeToFull >= 0 ? Replace("time_to_full_now", std::to_string(battery_.timeToFull))
                                             : Remove("time_to_full_now"));
        ok = ok && (battery_.timeToEmpty >= 0 ? Replace("time_to_empty_now", std::to_string(battery_.timeToEmpty))
                                              : Remove("time_to_empty_now"));
        return ok && Replace("uevent", uevent.str());
    }

    // The answer to one control command.
    std::string Command(const std::string& text)
    {
        size_t space = text.find(' ');
        std::string verb = text.substr(0, space);
        std::string value = space == std::string::npos ? "" : text.substr(space + 1);
        long number = 0;
        if (verb == "level" && Number(value, 0, 100, number)) {
            battery_.level = number;
        } else if (verb == "status" && ValidStatus(value)) {
            battery_.status = value;
        } else if ((verb == "time_to_full" || verb == "time_to_empty") &&
                   (value == "-" || Number(value, 0, 1L << 30, number))) {
            (verb == "time_to_full" ? battery_.timeToFull : battery_.timeToEmpty) = value == "-" ? -1 : number;
        } else {
            return "error unknown command";
        }
        return Write() ? "ok" : "error write failed";
    }

    void Drain()
    {
        if (battery_.status == "Discharging" && battery_.level > 0) {
            --battery_.level;
        } else if (battery_.status == "Charging" && battery_.level < 100) {
            if (++battery_.level == 100) {
                battery_.status = "Full";
            }
        } else {
            return;
        }
        Write();
    }

private:
    bool Replace(const char* name, const std::string& content)
    {
        std::string path = directory_ + "/" + name;
        std::string temporary = directory_ + "/." + name + ".new";
        {
            std::ofstream file(temporary, std::ios::trunc);
            file << content << "\n";
            if (!file) {
                return false;
            }
        }
        return rename(temporary.c_str(), path.c_str()) == 0;
    }

    bool Remove(const char* name)
    {
        std::string path = directory_ + "/" + name;
        return unlink(path.c_str()) == 0 || errno == ENOENT;
    }

    std::string directory_;
    Battery battery_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (Sim::Flag(argc, argv, "--help")) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    std::string directory = Sim::Option(argc, argv, "--dir");
    std::string control = Sim::Option(argc, argv, "--control");
    Battery battery;
    long drainMs = 0;
    battery.status = Sim::Option(argc, argv, "--status", battery.status);
    if (directory.empty() || control.empty() || !Number(Sim::Option(argc, argv, "--level", "80"), 0, 100, battery.level) ||
        !ValidStatus(battery.status) || !Number(Sim::Option(argc, argv, "--drain-ms", "0"), 0, 3600000, drainMs)) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    mkdir(directory.c_str(), 0755);
    BatterySim sim(directory, battery);
    int signalFd = Sim::SignalFd({SIGTERM, SIGINT});
    int listenFd = UnixSocket::Listen(control);
    if (signalFd < 0 || listenFd < 0 || !sim.Write()) {
        std::fprintf(stderr, "battery_sim: cannot set up %s and %s\n", directory.c_str(), control.c_str());
        return 1;
    }
    std::vector<int> clients;
    int64_t nextDrain = Sim::NowNs() + drainMs * 1000000;
    for (;;) {
        std::vector<pollfd> fds {{listenFd, POLLIN, 0}, {signalFd, POLLIN, 0}};
        for (int fd : clients) {
            fds.push_back({fd, POLLIN, 0});
        }
        int timeoutMs = drainMs > 0 ? static_cast<int>(std::max<int64_t>(0, (nextDrain - Sim::NowNs()) / 1000000)) : -1;
        if (poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
            return 1;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            int number = Sim::ReadSignal(signalFd);
            if (number == SIGTERM || number == SIGINT) {
                unlink(control.c_str());
                return 0;
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients.push_back(fd);
            }
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buffer[256];
            int passed = -1;
            ssize_t got = UnixSocket::Receive(fds[i].fd, buffer, sizeof(buffer), &passed);
            if (passed >= 0) {
                close(passed);
            }
            if (got <= 0) {
                close(fds[i].fd);
                clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                continue;
            }
            UnixSocket::Send(fds[i].fd, sim.Command(std::string(buffer, static_cast<size_t>(got))));
        }
        if (drainMs > 0 && Sim::NowNs() >= nextDrain) {
            nextDrain += drainMs * 1000000;
            sim.Drain();
        }
    }
}

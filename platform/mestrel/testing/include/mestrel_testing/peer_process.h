// A peer device for tests: mestrel_peer in a process of its own (inside a
// network namespace when asked), with its own node network id, driven over
// pipes.
#ifndef MIVO_PLATFORM_MESTREL_TESTING_PEER_PROCESS_H
#define MIVO_PLATFORM_MESTREL_TESTING_PEER_PROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace MIVO {
namespace testing {

class PeerProcess {
public:
    // Runs tool as a peer whose node is networkId; address is where its
    // listening sockets listen; netns, when not empty, the namespace it runs in.
    PeerProcess(const std::string& tool, const std::string& networkId, const std::string& address = "127.0.0.1",
                const std::string& netns = "")
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            setenv("MIVO_MESTREL_NETWORK_ID", networkId.c_str(), 1);
            setenv("MIVO_MESTREL_ADDRESS", address.c_str(), 1);
            if (netns.empty()) {
                execl(tool.c_str(), tool.c_str(), static_cast<char*>(nullptr));
            } else {
                execlp("ip", "ip", "netns", "exec", netns.c_str(), tool.c_str(), static_cast<char*>(nullptr));
            }
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toPeer_ = in[1];
        fromPeer_ = out[0];
    }
    ~PeerProcess()
    {
        if (toPeer_ >= 0) {
            close(toPeer_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fromPeer_ >= 0) {
            close(fromPeer_);
        }
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    void Command(const std::string& line)
    {
        std::string text = line + "\n";
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(toPeer_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return;
            }
            done += static_cast<size_t>(n);
        }
    }

    // The first line, old or new, that begins with prefix (it is consumed);
    // empty when none comes within timeout.
    std::string WaitFor(const std::string& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (auto it = lines_.begin(); it != lines_.end(); ++it) {
                if (it->compare(0, prefix.size(), prefix) == 0) {
                    std::string line = *it;
                    lines_.erase(it);
                    return line;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return {};
            }
        }
    }

    // Sends a command and waits for its answer line.
    std::string Ask(const std::string& line, const std::string& answerPrefix)
    {
        Command(line);
        return WaitFor(answerPrefix);
    }

    static std::string Hex(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : bytes) {
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
        return out;
    }

    static std::string Unhex(const std::string& hex)
    {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            out += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
        }
        return out;
    }

    pid_t pid() const { return pid_; }

private:
    bool ReadSome(int timeoutMs)
    {
        pollfd pfd = {fromPeer_, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) {
            return false;
        }
        char buffer[65536];
        ssize_t n = read(fromPeer_, buffer, sizeof(buffer));
        if (n <= 0) {
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(n));
        size_t end;
        while ((end = pending_.find('\n')) != std::string::npos) {
            lines_.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int toPeer_ = -1;
    int fromPeer_ = -1;
    std::string pending_;
    std::deque<std::string> lines_;
};

}  // namespace testing
}  // namespace MIVO

#endif

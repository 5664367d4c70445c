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

// Starts a child process with its stdin and stdout on two pipes, writes it command lines and hands
// back the lines it prints. Command writes without reading, and WaitFor pulls output through
// ReadSome, which cuts the byte stream into lines_ and keeps an unfinished tail in pending_; Ask
// joins the two. Lines that no call has asked for stay queued in arrival order. Nothing here
// locks, so only one thread at a time may use an object. The destructor kills and reaps the child.
class PeerProcess {
public:
    // Runs tool as a peer whose node is networkId; address is where its
    // listening sockets listen; netns, when not empty, the namespace it runs in.
    PeerProcess(const std::string& tool, const std::string& networkId, const std::string& address = "127.0.0.1",
                const std::string& netns = "")
    {
        // Everything the child needs is built before fork: the parent has
        // threads, so the child may only make async-signal-safe calls (a
        // setenv there can wait forever on a lock another thread held).
        std::vector<std::string> env = ChildEnvironment(networkId, address);
        std::vector<std::string> args;
        std::string program = tool;
        if (netns.empty()) {
            args = {tool};
        } else {
            program = FindInPath("ip");
            args = {"ip", "netns", "exec", netns, tool};
        }
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(env);
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        // A failed fork leaves pid_ at -1 and carries on as the parent: both child ends get
        // closed, so the first read finds end of file and WaitFor returns empty.
        pid_ = fork();
        if (pid_ == 0) {
            // The signal comes when the thread that forked exits, not just the whole process, so
            // that thread has to outlive the peer.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[1]);
            close(out[0]);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        }
        // With out[1] still open here, the death of the peer would not end the stream, and WaitFor
        // would sit out its whole timeout.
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
        // The test matters after a failed fork: kill(-1, SIGKILL) would hit every process the
        // caller may signal. waitpid keeps the child from staying a zombie.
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
            // The scan starts at the oldest line and leaves others in place. With "ready" and
            // "onbind 3 n" queued, WaitFor("onbind") takes the second, and "ready" stays for a
            // later call.
            for (auto it = lines_.begin(); it != lines_.end(); ++it) {
                if (it->compare(0, prefix.size(), prefix) == 0) {
                    std::string line = *it;
                    lines_.erase(it);
                    return line;
                }
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Queued lines are checked before the clock, so a zero timeout still returns one
            // already read. ReadSome also fails at end of file, which ends the wait early when the
            // peer dies.
            if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) {
                return {};
            }
        }
    }

    // Sends a command and waits for its answer line.
    std::string Ask(const std::string& line, const std::string& answerPrefix)
    {
        // An earlier unread line with the same prefix would be returned instead of this answer, so
        // take each answer before asking again.
        Command(line);
        return WaitFor(answerPrefix);
    }

    static std::string Hex(const std::string& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        // The unsigned type keeps c >> 4 within 0 to 15: 0xAF gives "af", where a negative char
        // would index before the table.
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
    static std::vector<std::string> ChildEnvironment(const std::string& networkId, const std::string& address)
    {
        std::vector<std::string> env;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            std::string text = *entry;
            // getenv finds the first match, so an inherited entry would win over the one appended
            // below.
            if (text.rfind("MIVO_MESTREL_NETWORK_ID=", 0) != 0 && text.rfind("MIVO_MESTREL_ADDRESS=", 0) != 0) {
                env.push_back(text);
            }
        }
        env.push_back("MIVO_MESTREL_NETWORK_ID=" + networkId);
        env.push_back("MIVO_MESTREL_ADDRESS=" + address);
        return env;
    }

    static std::string FindInPath(const std::string& name)
    {
        const char* path = getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin";
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            if (end == std::string::npos) {
                break;
            }
            start = end + 1;
        }
        return "/usr/sbin/" + name;
    }

    // The pointers lead into texts, which must stay alive and unchanged until execve; the closing
    // null ends the array for it.
    static std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (auto& text : texts) {
            pointers.push_back(&text[0]);
        }
        pointers.push_back(nullptr);
        return pointers;
    }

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
        // Reading "ready\nonb" queues "ready" and leaves "onb" pending, so true means that bytes
        // came, not that a line is complete.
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

/*
 * Diverts output at file descriptor level into temporary files, so that tests can compare what
 * their own process or a child process wrote. An in-process capture lasts from construction until
 * the text is taken, while a child gets its redirection and environment between fork and exec.
 * Option parsing and canvas creation both reset the static Options, so they affect whatever runs
 * later in the same process.
 */
#include "test_support.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "canvas-generic.h"
#include "gl-state-egl.h"
#include "log.h"
#include "native-state-mivo.h"
#include "options.h"

namespace fenbench_test {

namespace {
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string TempBase()
{
    // A TMPDIR that is set but empty counts as unset.
    const char* t = getenv("TMPDIR");
    return (t && *t) ? t : "/tmp";
}
}  // namespace

FdCapture::FdCapture(int fd) : fd_(fd), saved_(-1), done_(false)
{
    char tmpl[256];
    snprintf(tmpl, sizeof(tmpl), "%s/fenbench-capture-XXXXXX", TempBase().c_str());
    int tmp = mkstemp(tmpl);
    path_ = tmpl;
    // Text still in the stdio buffers belongs to the old target. Without this flush it would turn
    // up in the capture.
    fflush(stdout);
    fflush(stderr);
    saved_ = dup(fd_);
    dup2(tmp, fd_);
    close(tmp);
}

FdCapture::~FdCapture()
{
    Take();
}

std::string FdCapture::Take()
{
    if (!done_) {
        // Flush while the descriptor still points at the temporary file, then restore it; in the
        // other order the buffered tail would escape the capture. Later calls, including the
        // destructor's, just return the stored text.
        fflush(stdout);
        fflush(stderr);
        dup2(saved_, fd_);
        close(saved_);
        text_ = ReadFile(path_);
        unlink(path_.c_str());
        done_ = true;
    }
    return text_;
}

std::string TempDir::Write(const std::string& name, const std::string& content) const
{
    std::string p = File(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
}

RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    TempDir dir;
    std::string out_path = dir.path() + "/out";
    std::string err_path = dir.path() + "/err";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            // Only the first equals sign splits, so "ASAN_OPTIONS=detect_leaks=0" gives the value
            // "detect_leaks=0".
            size_t eq = e.find('=');
            std::string name = e.substr(0, eq);
            std::string value = e.substr(eq + 1);
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only if execvp fails. _exit keeps the child from running the exit handlers it
        // inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    // A child ended by a signal has no exit code and is reported as -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out_path);
    r.err = ReadFile(err_path);
    return r;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    // A final newline adds no empty line, but inner empty lines are kept: "a\n\nb\n" gives "a", ""
    // and "b".
    while (std::getline(ss, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool Parse(std::vector<std::string> args)
{
    Options::reset();
    // Zero, not one, makes glibc's getopt restart completely, including its position inside a
    // group of short options.
    optind = 0;
    opterr = 0;
    std::vector<char*> argv;
    args.insert(args.begin(), "fenbench");
    for (std::string& a : args) {
        // These pointers lead into args, so args must not change from here on.
        argv.push_back(&a[0]);
    }
    argv.push_back(nullptr);
    return Options::parse_args(static_cast<int>(args.size()), argv.data());
}

RunResult RunFenbench(const std::string& binary, const std::vector<std::string>& args)
{
    std::vector<std::string> argv(args);
    argv.insert(argv.begin(), binary);
    return Run(argv, {"ASAN_OPTIONS=detect_leaks=0"});
}

CanvasGeneric* SharedCanvas(const std::string& data_dir, bool debug_log)
{
    static CanvasGeneric* canvas = nullptr;
    static bool ok = false;
    // Only the first call's arguments count. If init fails, canvas stays set and ok stays false,
    // so later calls return null without another attempt.
    if (!canvas) {
        Options::reset();
        Options::data_path = data_dir;
        Options::frame_end = Options::FrameEndNone;
        Log::init("test", debug_log);
        NativeStateMivo* native = new NativeStateMivo();
        GLStateEGL* gl = new GLStateEGL();
        canvas = new CanvasGeneric(*native, *gl, 800, 600);
        FdCapture out(1);
        ok = canvas->init();
        out.Take();
    }
    return ok ? canvas : nullptr;
}

}  // namespace fenbench_test

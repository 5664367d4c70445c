// fps_probe against scripted and clocked vudumper runs, vsync_probe with
// and without a DRM device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests run the two probe binaries as child processes and judge them by exit status, by
// captured stdout and by the calls that reached vudumper. TempDir supplies a scratch directory
// that is both the child's working directory and, for scripted runs, the fixture: the test writes
// out.N as the reply to the Nth vudumper call and reads argv.log back afterwards. RunProbe does
// the fork and exec, while Lines and Calls cut the results into comparable pieces. Replies are
// matched by call number alone, so a change in the order of the probe's calls shifts every later
// reply.
struct Result {
    int status;
    std::string out;
};

// Owns a unique directory from construction to destruction. A failed removal is reported as a test
// failure, not thrown, since this runs in a destructor.
class TempDir {
public:
    TempDir()
    {
        // An empty TMPDIR counts as unset; otherwise the template would begin at the root
        // directory.
        const char* t = getenv("TMPDIR");
        std::string tmpl = std::string(t && *t ? t : "/tmp") + "/probes-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, not a
        // literal.
        path_ = mkdtemp(&tmpl[0]);
    }
    ~TempDir()
    {
        if (system(("rm -rf '" + path_ + "'").c_str()) != 0) {
            ADD_FAILURE() << "cannot remove " << path_;
        }
    }
    const std::string& path() const { return path_; }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(path_ + "/" + name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

private:
    std::string path_;
};

// Runs argv in `cwd` with vudumper first on PATH and the given variables.
Result RunProbe(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& cwd)
{
    // The captured output gets a directory of its own, so it can never appear among the fixture
    // files in `cwd`.
    TempDir out_dir;
    std::string out_path = out_dir.path() + "/out";
    pid_t pid = fork();
    if (pid == 0) {
        std::string path = std::string(VUDUMPER_DIR) + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
        setenv("PATH", path.c_str(), 1);
        for (const std::string& e : env) {
            // putenv keeps the pointer instead of copying the text. That works here because `env`
            // stays untouched until execv replaces the process.
            putenv(const_cast<char*>(e.c_str()));
        }
        // Status 126 means the directory change failed and 127 below that execv returned, so
        // neither looks like a probe's own result. _exit skips the exit handlers and stdio buffers
        // inherited from the test process.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Only stdout is redirected; the child's stderr still goes wherever the test's goes.
        dup2(fd, 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal yields -1, which no normal exit can produce, because exit codes
    // are 0 to 255.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out_dir.Read("out")};
}

// Newlines are dropped, and a last line without one still counts: "a\nb" and "a\nb\n" both give
// two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string line;
    while (std::getline(ss, line)) lines.push_back(line);
    return lines;
}

// One log line is one call, its arguments separated by the 0x1f byte. An argument holding spaces
// therefore stays whole: "-a", 0x1f, "fps win" gives two entries, not three.
std::vector<std::vector<std::string>> Calls(const std::string& log)
{
    std::vector<std::vector<std::string>> calls;
    for (const std::string& line : Lines(log)) {
        std::vector<std::string> args;
        std::stringstream ss(line);
        std::string arg;
        while (std::getline(ss, arg, '\x1f')) args.push_back(arg);
        calls.push_back(args);
    }
    return calls;
}

// Covers a missing, empty, negative and zero count. Every form exits with 0, so only the text and
// the number of vudumper calls tell them apart.
TEST(FpsProbe, ArgumentForms)
{
    TempDir dir;
    std::string fixture = "VUDUMPER_FIXTURE=" + dir.path();
    struct {
        std::vector<std::string> args;
        const char* out;
        int calls;
    } cases[] = {
        {{}, "exec failed, require one param | example: fps_probe 10", 0},
        {{""}, "the args of num must be not-null!\nfps_probe exec finished!\n", 0},
        {{"-3"}, "set num:-3 not valid arg\nfps_probe exec finished!\n", 1},
        {{"0"}, "set num:0 success\nfps_probe exec finished!\n", 1},
    };
    for (auto& c : cases) {
        // The cases share one directory. Without removing the log and the call counter, the third
        // case's single call would still be counted in the fourth.
        unlink((dir.path() + "/argv.log").c_str());
        unlink((dir.path() + "/counter").c_str());
        std::vector<std::string> argv{FPS_PROBE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Result r = RunProbe(argv, {fixture}, dir.path());
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(c.out, r.out);
        EXPECT_EQ(static_cast<size_t>(c.calls), Calls(dir.Read("argv.log")).size());
    }
}

const char* const kWindowList =
    "-----------------------ScreenGroup 0-----------------------\n"
    "WindowName DisplayId Pid WinId Type Mode Flag ZOrd Orientation [ x y w h ]\n"
    "other 0 10 3 1 1 0 0 0 [ 0 0 1 1 ]\n"
    "%NAME% 0 11 9 1 1 0 0 0 [ 0 0 1 1 ]\n"
    "Focus window: 9\n";

std::string WindowList(const std::string& name)
{
    std::string list(kWindowList);
    // 6 is the length of "%NAME%". The row carries window id 9, the same as the focus line, so the
    // inserted name is the focused window's.
    list.replace(list.find("%NAME%"), 6, name);
    return list;
}

// Timestamps are in nanoseconds. The two readings together give 1.1, 1.2 and 1.5 s within one
// second, and 2.1 s opens the next, so the second report must be 3. The first reading holds no
// finished second and reports 0.
TEST(FpsProbe, CountsTheCompletedSecond)
{
    TempDir dir;
    // Calls in order: display name, window list, two clears, the window's
    // and the display's frames; then list, window, display again.
    dir.Write("out.1", "surface [Disp]\n");
    dir.Write("out.2", WindowList("win"));
    dir.Write("out.5", "1100000000\n0\n0\n0\n0\n");
    dir.Write("out.7", WindowList("win"));
    dir.Write("out.8", "1200000000\n1500000000\n2100000000\n0\n0\n");
    Result r = RunProbe({FPS_PROBE, "2"}, {"VUDUMPER_FIXTURE=" + dir.path()}, dir.path());
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(4u, lines.size()) << r.out;
    EXPECT_EQ("set num:2 success", lines[0]);
    // A find result of 0 means the line starts with the text; what follows the bar is left
    // unchecked.
    EXPECT_EQ(0u, lines[1].find("fps:0|"));
    EXPECT_EQ(0u, lines[2].find("fps:3|"));
    EXPECT_EQ("fps_probe exec finished!", lines[3]);

    auto calls = Calls(dir.Read("argv.log"));
    // One name lookup, then list, two clears and two frame reads make six; the second round adds
    // list, window and display. Indexes start at 0, so calls[4] is the call answered by out.5.
    ASSERT_EQ(9u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-s", "10", "-a", "surface"}), calls[0]);
    EXPECT_EQ((std::vector<std::string>{"-s", "WindowManagerService", "-a", "-a"}), calls[1]);
    EXPECT_EQ((std::vector<std::string>{"-s", "10", "-a", "fpsClear DisplayNode"}), calls[2]);
    EXPECT_EQ((std::vector<std::string>{"-s", "10", "-a", "fpsClear win"}), calls[3]);
    EXPECT_EQ((std::vector<std::string>{"-s", "10", "-a", "fps win"}), calls[4]);
    EXPECT_EQ((std::vector<std::string>{"-s", "10", "-a", "fps Disp"}), calls[5]);
}

TEST(FpsProbe, FocusRulesAndNamesStayLiteral)
{
    TempDir dir;
    // If a shell ever parsed this name, its substitutions would create files. ${IFS} stands in for
    // spaces, which would split the window row into extra columns.
    const std::string hostile = "a'b;c$(touch${IFS}pwned)`touch${IFS}pwned2`";
    dir.Write("out.1", "no brackets surface here\n");
    // No focus line: the focus id stays -1, which the row with id -1 has.
    dir.Write("out.2", "-skipped line\n WindowName x y WinId\n" + hostile + " 0 1 -1 1 1 0 0 0 [ 0 0 1 1 ]\n");
    Result r = RunProbe({FPS_PROBE, "1"}, {"VUDUMPER_FIXTURE=" + dir.path()}, dir.path());
    EXPECT_EQ(0, r.status);
    auto calls = Calls(dir.Read("argv.log"));
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("fpsClear " + hostile, calls[3].back());
    // Four arguments show that the command and the whole name travelled as a single argument.
    EXPECT_EQ(4u, calls[3].size());
    EXPECT_EQ("fps " + hostile, calls[4].back());
    // Without brackets the whole line, minus its newline, serves as the display name.
    EXPECT_EQ("fps no brackets surface here", calls[5].back());
    // The probe ran with this directory as its working directory, so a relative touch would have
    // left its file here.
    EXPECT_NE(0, access((dir.path() + "/pwned").c_str(), F_OK));
    EXPECT_NE(0, access((dir.path() + "/pwned2").c_str(), F_OK));

    // A focus id that is not a number matches no row: the name is "NA".
    TempDir other;
    other.Write("out.2", "win 0 1 5 1 1 0 0 0 [ 0 0 1 1 ]\nFocus window: 5x\n");
    RunProbe({FPS_PROBE, "1"}, {"VUDUMPER_FIXTURE=" + other.path()}, other.path());
    calls = Calls(other.Read("argv.log"));
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ("fpsClear NA", calls[3].back());
}

// Each case feeds two window dumps and checks the second report. In "few-lines" the first dump has
// two frames in second 1 (1.1 and 1.2 s), a rate of 2, and the one-line second dump must leave
// that rate standing.
TEST(FpsProbe, ReadingRules)
{
    struct {
        const char* name;
        std::string first;
        std::string second;
        const char* fps;
    } cases[] = {
        // Four lines or fewer repeat the last rate.
        {"few-lines", "1100000000\n1200000000\n2100000000\n2200000000\n0\n", "2300000000\n", "fps:2|"},
        // No new frame since the last reading.
        {"stale", "1100000000\n0\n0\n0\n0\n", "1100000000\n0\n0\n0\n0\n", "fps:0|"},
        // 120 zero lines drop what was held.
        {"zeros", "1100000000\n0\n0\n0\n0\n", std::string(), "fps:0|"},
    };
    for (auto& c : cases) {
        TempDir dir;
        std::string second = c.second;
        // The "zeros" case brings no second dump of its own; its 120 lines are built here.
        if (second.empty()) {
            for (int i = 0; i < 120; i++) second += "0\n";
        }
        dir.Write("out.2", WindowList("win"));
        dir.Write("out.5", c.first);
        dir.Write("out.7", WindowList("win"));
        dir.Write("out.8", second);
        Result r = RunProbe({FPS_PROBE, "2"}, {"VUDUMPER_FIXTURE=" + dir.path()}, dir.path());
        std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(4u, lines.size()) << c.name << r.out;
        // lines[0] is the "set num" line, so the second reading's report is lines[2].
        EXPECT_EQ(0u, lines[2].find(c.fps)) << c.name << ": " << lines[2];
    }
}

TEST(FpsProbe, ClockedDumpGivesTheFrameRate)
{
    TempDir dir;
    Result r = RunProbe({FPS_PROBE, "3"}, {"VUDUMPER_CLOCK_HZ=60", "VUDUMPER_STATE_DIR=" + dir.path()}, dir.path());
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(5u, lines.size()) << r.out;
    EXPECT_EQ("set num:3 success", lines[0]);
    for (int i = 1; i <= 3; i++) {
        EXPECT_EQ(0u, lines[i].find("fps:")) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find('|'));
    }
    // Skips the four characters of "fps:"; atoi stops at the bar. Only the third rate is bounded,
    // to 57 to 61 around the 60 Hz clock, while the earlier ones need just the right form.
    int last = atoi(lines[3].c_str() + 4);
    EXPECT_GE(last, 57) << lines[3];
    EXPECT_LE(last, 61) << lines[3];
    EXPECT_EQ("fps_probe exec finished!", lines[4]);
}

TEST(VsyncProbe, WithoutDeviceAndWithDouble)
{
    TempDir dir;
    // The missing-device message can be checked only on a machine that has no such device node.
    if (access("/dev/dri/card0", F_OK) != 0) {
        Result none = RunProbe({VSYNC_PROBE}, {}, dir.path());
        // main returns -1, of which the parent sees the low eight bits: 255.
        EXPECT_EQ(255, none.status);
        EXPECT_EQ("failed to open /dev/dri/card0", none.out);
    }
    // The double takes the place of the device through LD_PRELOAD. The ASan option stops a
    // sanitized build from refusing to start because another library is loaded ahead of its
    // runtime.
    Result r = RunProbe({VSYNC_PROBE},
                   {std::string("LD_PRELOAD=") + VSYNC_DOUBLE, "VSYNC_DOUBLE_WAITS=4",
                    "ASAN_OPTIONS=verify_asan_link_order=0"},
                   dir.path());
    EXPECT_EQ(255, r.status);
    std::vector<std::string> lines = Lines(r.out);
    // Four delivered blanks give four interval lines, and the fifth wait fails and gives the last.
    ASSERT_EQ(5u, lines.size()) << r.out;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(0u, lines[i].find("onVsync= ")) << lines[i];
        EXPECT_EQ(" ms ", lines[i].substr(lines[i].size() - 4));
        // Skips the nine characters of "onVsync= ". The double sleeps about 16.67 ms, so 16.0 is a
        // firm floor, while the wide upper bound leaves room for a loaded machine.
        double ms = atof(lines[i].c_str() + 9);
        EXPECT_GE(ms, 16.0) << lines[i];
        EXPECT_LT(ms, 200.0) << lines[i];
    }
    EXPECT_EQ("drmWaitVBlank failed ret=-22", lines[4]);
}

}  // namespace

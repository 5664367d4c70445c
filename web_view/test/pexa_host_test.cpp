// pexa_host as a child process, as a host would run the engine.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "support/host_run.h"
#include "support/test_root.h"

namespace {

using web_view_test::HostRun;

// The host's own lines without the ones its handler prints ("On...").
std::vector<std::string> WithoutHandlerLines(const std::vector<std::string>& lines)
{
    // The order of the remaining lines is kept. Handler lines can come in between at varying
    // places, so tests that read lines by position need them taken out first.
    std::vector<std::string> kept;
    for (const std::string& line : lines) {
        if (line.rfind("On", 0) != 0) kept.push_back(line);
    }
    return kept;
}

// The arguments are pasted into a shell command, so a caller has to quote whatever the shell would
// split or expand, as the bridge tests do with the brackets in their URLs.
HostRun Host(const std::string& arguments)
{
    // Called for its effect and not its result, before the child process starts.
    web_view_test::Root();
    // stderr carries the engine's log; only the host's own lines are read.
    std::string command = std::string(PEXA_HOST) + " " + arguments + " 2>/dev/null";
    return web_view_test::RunHost(command);
}

// The same output on the kit's own pump and on the platform event handler.
class PexaHostPumpTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PexaHostPumpTest, ThirtyPhoneSizedFramesOfARedPage)
{
    HostRun run = Host(std::string("--pump ") + GetParam() + " --url https://page.test.invalid/red --size 1080x2340 --frames 30");
    ASSERT_EQ(run.status, 0);
    run.lines = WithoutHandlerLines(run.lines);
    // Two opening lines and thirty frames. ASSERT, because the loop below reads up to index 31.
    ASSERT_GE(run.lines.size(), 32u);
    EXPECT_EQ(run.lines[0], "web view 1 registered");
    EXPECT_EQ(run.lines[1], "load code 0");
    int red = 0;
    bool last_red = false;
    for (size_t i = 2; i < 32; ++i) {
        unsigned n = 0, w = 0, h = 0, r = 0, g = 0, b = 0;
        // sscanf returns the number of fields it filled, so a line that breaks off or has another
        // form gives less than 6.
        ASSERT_EQ(sscanf(run.lines[i].c_str(), "frame %u %ux%u centre %u,%u,%u", &n, &w, &h, &r, &g, &b), 6)
            << run.lines[i];
        // Frames are numbered from 1 and the first stands at index 2, so index 2 must hold frame 1
        // and index 31 frame 30. A lost or repeated frame breaks the sequence.
        EXPECT_EQ(n, i - 1);
        EXPECT_EQ(w, 1080u);
        EXPECT_EQ(h, 2340u);
        // Overwritten in each round, so after the loop it tells about the last frame. The limits
        // leave room for a red that is not exactly 255, 0, 0.
        last_red = r > 200 && g < 60 && b < 60;
        red += last_red;
    }
    // The first frames after the load may still show the blank page.
    EXPECT_GE(red, 20);
    EXPECT_TRUE(last_red) << run.lines[31];
}

// The names are passed on as the value of --pump.
INSTANTIATE_TEST_SUITE_P(Pumps, PexaHostPumpTest, ::testing::Values("kit", "platform"));

// Begin-frame mode: the page's frames are asked for by the view's vsync
// source, 60 a second at the adapter's 60 Hz, 30 with alternate skipping.
TEST(PexaHostTest, BeginFrameModeFollowsTheVsync)
{
    struct Case {
        const char* extra;
        double per_second;
    } cases[] = {{"", 60.0}, {" --skip-alternate-vsync", 30.0}};
    for (const Case& c : cases) {
        HostRun run = Host(std::string("--frame-mode begin-frame --url https://page.test.invalid/red --frames 5") + c.extra);
        ASSERT_EQ(run.status, 0) << c.extra;
        unsigned long long count = 0;
        long ms = 0;
        bool found = false;
        for (const std::string& line : run.lines) {
            // Both numbers must be read for the line to count, and found keeps the zeros set above
            // from being taken for a measurement.
            if (sscanf(line.c_str(), "begin frames %llu in %ld ms", &count, &ms) == 2) found = true;
        }
        ASSERT_TRUE(found) << c.extra;
        // One frame more or less within 1000 ms changes the rate by one a second. From this length
        // on, the tolerance of 1.0 below covers a frame at the edge of the interval.
        ASSERT_GE(ms, 1000);
        double rate = static_cast<double>(count) * 1000.0 / static_cast<double>(ms);
        // A loaded machine makes the compositor miss a vsync now and then.
        double load = 0;
        // Quiet means a one-minute load below half the number of cores, for example under 4 on 8
        // cores. If the load cannot be read, or the core count is reported as 0, the machine
        // counts as busy and the wider range applies.
        bool quiet = getloadavg(&load, 1) == 1 && load < std::thread::hardware_concurrency() / 2.0;
        if (quiet) {
            EXPECT_NEAR(rate, c.per_second, 1.0) << c.extra;
        } else {
            // On a busy machine frames may be missing but not added: at 60 a second the accepted
            // range is 45 to 61, at 30 it is 22.5 to 31.
            EXPECT_LE(rate, c.per_second + 1.0) << c.extra;
            EXPECT_GE(rate, c.per_second * 0.75) << c.extra;
        }
    }
}

TEST(PexaHostTest, PrintsTheSwitchListWithAdditionsAndDeletions)
{
    HostRun run = Host("--print-switches --add X --delete --no-sandbox");
    ASSERT_EQ(run.status, 0);
    // The complete list is compared, order included, so a change to the engine's switches has to
    // be repeated here. The added X comes last, --no-sandbox is gone, and the two
    // --enable-features entries stay separate.
    const std::vector<std::string> expected = {
        "/system/bin/pane_runner", "--in-process-gpu", "--disable-dev-shm-usage", "--off-screen-frame-rate=60",
        "--no-unsandboxed-zygote", "--no-zygote", "--enable-features=UseOzonePlatform", "-ozone-platform=headless",
        "--use-mobile-user-agent", "--enable-gpu-rasterization", "--enable-viewport",
        "--browser-subprocess-path=/system/bin/pane_runner", "--zygote-cmd-prefix=/system/bin/pane_runner",
        "--remote-debugging-port=9222", "--enable-touch-drag-drop", "--gpu-rasterization-msaa-sample-count=1",
        "--enable-aggressive-domstorage-flushing", "--mivo-enable-drdc", "--enable-features=PdfUnseasoned",
        "--enable-media-stream", "X"};
    EXPECT_EQ(run.lines, expected);
}

TEST(PexaHostTest, DumpsTheFrameAndPrintsStatistics)
{
    // The slash at the end belongs to the option's value; the dump is then read from this same
    // prefix followed by 1.bmp.
    std::string dir = web_view_test::Root() + "/";
    HostRun run = Host("--url https://page.test.invalid/green --size 1080x2340 --frames 5 --dump-path " + dir +
                   " --frame-statistics");
    ASSERT_EQ(run.status, 0);
    std::string bmp = web_view_test::ReadFile(dir + "1.bmp");
    // 54 bytes of header plus 2340 rows of 1080 pixels at 3 bytes: 2340 * 3240 + 54 = 7581654. A
    // row of 3240 bytes is already a multiple of four, so BMP adds no padding.
    ASSERT_EQ(bmp.size(), 7581654u);
    // The centre pixel, in the BMP's blue, green, red order.
    size_t centre = 54 + 1170u * 3240u + 540u * 3u;
    // The offset is 54 + 1170 * 3240 + 540 * 3 = 3792474. Where char is signed, a bright value
    // such as 200 would read as negative and pass for a small one, hence the casts.
    EXPECT_LT(static_cast<uint8_t>(bmp[centre + 2]), 60);
    EXPECT_GT(static_cast<uint8_t>(bmp[centre + 1]), 100);
    int statistics = 0;
    for (const std::string& line : run.lines) {
        if (line.rfind("Pexa 1 fps_cur=", 0) == 0) ++statistics;
    }
    EXPECT_GE(statistics, 1);
}

// Reads the events of one name that were added after the first skip lines. The file outlives a
// single host run, so a caller counts its lines before starting the host and passes that count in.
std::vector<nlohmann::json> EventsAfter(size_t skip, const std::string& name)
{
    std::vector<nlohmann::json> events;
    std::vector<std::string> lines = web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl"));
    for (size_t i = skip; i < lines.size(); ++i) {
        // With exceptions switched off, a line that is not valid JSON gives a discarded value.
        // That is not an object, so the next line leaves it out instead of failing the test.
        nlohmann::json event = nlohmann::json::parse(lines[i], nullptr, false);
        if (event.is_object() && event.value("name_", "") == name) events.push_back(event);
    }
    return events;
}

TEST(PexaHostTest, TheHandlerHearsTheLoadAndTheRecorderItsStatistics)
{
    // Must be taken before the host starts, or the run's own events would be skipped with the old
    // ones.
    size_t before = web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl")).size();
    HostRun run = Host("--url https://events.test.invalid/ok");
    ASSERT_EQ(run.status, 0);
    auto find = [&](const std::string& line) { return std::find(run.lines.begin(), run.lines.end(), line); };
    // The results are iterators into run.lines, so they hold until run is assigned again further
    // down.
    auto start = find("OnPageLoadStart https://events.test.invalid/ok");
    auto end = find("OnPageLoadEnd 200 https://events.test.invalid/ok");
    ASSERT_NE(start, run.lines.end());
    ASSERT_NE(end, run.lines.end());
    // Comparing the positions checks the order in which the lines were printed: the load has to
    // start before it ends.
    EXPECT_LT(start, end);
    EXPECT_NE(find("OnPageTitle ok"), run.lines.end());
    EXPECT_NE(find("OnLoadProgress 100"), run.lines.end());
    std::vector<nlohmann::json> stats = EventsAfter(before, "PAGE_LOAD_STATISTICS");
    // ASSERT, as stats[0] is read next. One successful load makes exactly one record.
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0]["ACCESS_SUM_COUNT"], 1);
    EXPECT_EQ(stats[0]["ACCESS_SUCC_COUNT"], 1);
    EXPECT_EQ(stats[0]["ACCESS_FAIL_COUNT"], 0);
    EXPECT_EQ(stats[0]["ACCESS_FAIL_RATIO"], 0);

    // The document's HTTP error counts a failure with an "http error" event;
    // then the load end of a 503 counts one more without an event, a 404's
    // with an "http client error" one.
    auto types = [](const std::vector<nlohmann::json>& events) {
        std::vector<std::string> out;
        // dump() writes the number as plain text, so an event becomes, for example, "http error
        // 503".
        for (const nlohmann::json& e : events) out.push_back(e.value("ERROR_TYPE", "") + " " + e["ERROR_CODE"].dump());
        return out;
    };
    before = web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl")).size();
    run = Host("--url https://events.test.invalid/unavailable");
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "OnPageLoadEnd 503 https://events.test.invalid/unavailable"),
              run.lines.end());
    stats = EventsAfter(before, "PAGE_LOAD_STATISTICS");
    // Each of the two failures writes a record and the count runs on, so the second record carries
    // the total of 2.
    ASSERT_EQ(stats.size(), 2u);
    EXPECT_EQ(stats[1]["ACCESS_FAIL_COUNT"], 2);
    EXPECT_EQ(types(EventsAfter(before, "PAGE_LOAD_ERROR")), std::vector<std::string>{"http error 503"});
    before = web_view_test::Lines(web_view_test::ReadFile(web_view_test::Root() + "/sysevent.jsonl")).size();
    Host("--url https://events.test.invalid/missing");
    EXPECT_EQ(types(EventsAfter(before, "PAGE_LOAD_ERROR")),
              (std::vector<std::string>{"http error 404", "http client error 404"}));
}

TEST(PexaHostTest, SchemeHostServesTheCustomSchemePage)
{
    HostRun run = Host("--scheme-host --url mivo-test://app/index.html --frames 1");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "OnPageLoadEnd 200 mivo-test://app/index.html"),
              run.lines.end());
    // The page's request ended once (and nothing else was asked of the host).
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "scheme host stops 1"), run.lines.end());
}

bool HasLineEndingWith(const std::vector<std::string>& lines, const std::string& end)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        // The size is checked first because the subtraction is unsigned: for a line shorter than
        // the ending it would wrap to a huge position, and compare would throw.
        return line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0;
    });
}

// A page call of a native method gets its arguments as texts; a second
// registration of the object leaves only its own methods.
TEST(PexaHostTest, PagesCallRegisteredNativeMethods)
{
    // %22 is a double quote, so the page calls o.f(1,"a",[2]). The string arrives without quotes
    // of its own, the array as its text [2]; the quotes in the expected line are put round each
    // argument by the host.
    HostRun run = Host("--register-native o:f,g --url 'https://bridge.test.invalid/?o.f(1,%22a%22,[2])'");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "native o.f \"1\" \"a\" \"[2]\""), run.lines.end());
    EXPECT_TRUE(HasLineEndingWith(run.lines, " bridge o.f done"));

    // The page evaluates [typeof o.f,typeof o.g,o.h()].join(). The first two come out as
    // undefined, which shows that the earlier methods are gone and not merely failing, while the
    // call of o.h still works.
    run = Host("--register-native o:f,g --register-native o:h "
               "--url 'https://bridge.test.invalid/?[typeof%20o.f,typeof%20o.g,o.h()].join()'");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(HasLineEndingWith(run.lines, " bridge undefined,undefined,o.h done"));
}

TEST(PexaHostTest, BadArgumentsAreRefused)
{
    // One mistake in each run, so that every check is tried alone: a zero width, a size without a
    // height, an unknown option, an unknown pump, an unknown frame mode, an object without methods
    // and methods without an object.
    EXPECT_NE(Host("--size 0x10").status, 0);
    EXPECT_NE(Host("--size 10").status, 0);
    EXPECT_NE(Host("--bogus").status, 0);
    EXPECT_NE(Host("--pump epoll").status, 0);
    EXPECT_NE(Host("--frame-mode vsync").status, 0);
    EXPECT_NE(Host("--register-native o").status, 0);
    EXPECT_NE(Host("--register-native :f").status, 0);
}

}  // namespace

// History of three pages, back one, saved; restored by a second host run.
TEST(PexaHostTest, SavedWebStateRestoresTheHistoryInAnotherRun)
{
    std::string state = web_view_test::Root() + "/s.bin";
    // Three entries have the indexes 0, 1 and 2. After b and c the host stands at 2, and --back
    // takes it to 1, which is page b.
    HostRun saved = Host("--url https://a.test.invalid/ --nav b,c --back --save-state " + state);
    ASSERT_EQ(saved.status, 0);
    std::vector<std::string> lines = WithoutHandlerLines(saved.lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "history count 3 index 1"), lines.end());

    // This is a new process that is given no URL, so the history and the current page can come
    // from nowhere but the file.
    HostRun restored = Host("--restore-state " + state);
    ASSERT_EQ(restored.status, 0);
    lines = WithoutHandlerLines(restored.lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "restore true"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "history count 3 index 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "current https://a.test.invalid/b"), lines.end());

    // A cut record restores nothing.
    FILE* f = fopen(state.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<char> bytes(4096);
    // fread fills the buffer at its full size before resize shrinks it to the bytes that were
    // really read.
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    // Keeps the subtraction of 7 below from wrapping round and makes sure that a good part of the
    // record is left after the cut.
    ASSERT_GT(bytes.size(), 40u);
    std::string cut = web_view_test::Root() + "/cut.bin";
    f = fopen(cut.c_str(), "wb");
    ASSERT_TRUE(f);
    // The beginning stays as it was written. A restore that looked just at the start of the record
    // would accept this file.
    fwrite(bytes.data(), 1, bytes.size() - 7, f);
    fclose(f);
    HostRun refused = Host("--restore-state " + cut);
    // The refusal must show in the exit status too and not only in the printed line.
    EXPECT_NE(refused.status, 0);
    lines = WithoutHandlerLines(refused.lines);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "restore false"), lines.end());
    std::remove(state.c_str());
    std::remove(cut.c_str());
}

TEST(PexaHostTest, OperationsRunInOrderWithTheirResultsAndCallbacks)
{
    // A dash fills the argument's place for an operation that takes none, and ZoomIn with a word
    // there is malformed. The wait after Zoom gives the new scale time to take effect before Scale
    // reads it, and the last wait leaves time for the script's callback. Neither of the two bad
    // operations stops the run or changes its status.
    HostRun run = Host("--url https://page.test.invalid/red --size 360x640 --op Zoom 1.5 --op wait 300"
                       " --op Scale - --op ExecuteJavaScript 'visualViewport.scale' --op ZoomIn extra"
                       " --op Bogus - --op wait 300");
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> ops;
    for (const std::string& line : run.lines) {
        if (line.rfind("op ", 0) == 0) ops.push_back(line);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"op Zoom 1.5 -> 0", "op wait 300 -> ok", "op Scale - -> 1.500000",
                                             "op ExecuteJavaScript visualViewport.scale -> ok",
                                             "op ZoomIn extra -> malformed", "op Bogus - -> unknown",
                                             "op wait 300 -> ok"}));
    // The script's result comes later, from a pool thread.
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "callback ExecuteJavaScript 1.500000"), run.lines.end());
}

TEST(PexaHostTest, ARunCutShortByItsTimeLimitFails)
{
    // The wait of 60 seconds outlasts the limit of 3, so Scale never gets its turn and the host
    // has to report that something was left over.
    HostRun run = Host("--url https://page.test.invalid/red --timeout-ms 3000 --op wait 60000 --op Scale -");
    EXPECT_NE(run.status, 0);
    bool said = false;
    for (const std::string& line : run.lines) said |= line.rfind("events not replayed ", 0) == 0;
    EXPECT_TRUE(said);
}

namespace {

std::string EventsFile(const std::string& name, const std::string& lines)
{
    std::string path = web_view_test::Root() + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which closes the file. The
    // lines are on disk before the path is handed to a host.
    std::ofstream(path) << lines;
    return path;
}

bool HasLine(const HostRun& run, const std::string& line)
{
    return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
}

// A log daemon of the test's own, storing the records the host sends to
// the socket in VULOG_SOCKET while it lives.
class LogDaemon {
public:
    LogDaemon()
    {
        // The process id keeps test processes that run side by side off each other's socket and
        // store.
        socket_ = web_view_test::Root() + "/vulog-" + std::to_string(getpid());
        store_ = socket_ + ".log";
        // Records left in an old store would let Has() find a text that this run never logged.
        std::remove(store_.c_str());
        // Must come before the spawn: the daemon is started with this environment, and hosts
        // started later inherit it as well, so both use the same socket.
        setenv("VULOG_SOCKET", socket_.c_str(), 1);
        std::string daemon = VULOGD_PATH;
        char* argv[] = {daemon.data(), const_cast<char*>("--store"), store_.data(), nullptr};
        // posix_spawn reports failure by its return value and may leave pid_ undefined, so -1 is
        // written back as the mark for "no daemon".
        if (posix_spawn(&pid_, daemon.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
        // Waits up to 300 times 10 ms, about three seconds, for the socket to appear, and not at
        // all if the spawn failed. A host started earlier could log before anyone listens.
        for (int i = 0; i < 300 && pid_ > 0 && access(socket_.c_str(), F_OK) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~LogDaemon()
    {
        // The check matters: kill with -1 as the process id would signal every process the user is
        // allowed to signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Collects the child, so that it does not stay behind as a zombie and is really gone
            // when the destructor returns.
            waitpid(pid_, nullptr, 0);
        }
        // Hosts started after this must not be pointed at a socket that nobody serves.
        unsetenv("VULOG_SOCKET");
    }
    // The constructor cannot report a failure, so tests ask here before they rely on the log.
    bool Started() const { return pid_ > 0 && access(socket_.c_str(), F_OK) == 0; }
    // Whether a stored record holds the text.
    bool Has(const std::string& text) const
    {
        // Opened afresh in each call, so records written since the last call are found. If there
        // is no store yet, nothing is read and the answer is false.
        std::ifstream in(store_);
        std::string line;
        while (std::getline(in, line)) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

private:
    std::string socket_;
    std::string store_;
    pid_t pid_ = -1;
};

}  // namespace

// Touches through --events on a phone-sized view at ratio 2: the page hears
// them in its own pixels, a release without position lands where the touch
// last was, and an edge swipe goes back (its log line reaches the daemon).
TEST(PexaHostTest, TouchesReachThePageInItsPixelsAndAnEdgeSwipeGoesBack)
{
    // Created before the host runs, because the host takes the socket's name from the environment
    // it inherits.
    LogDaemon log;
    ASSERT_TRUE(log.Started());
    // A touch line gives the action, the touch's number and a position in physical pixels. The
    // last touch starts 5 pixels from the left edge and moves right to 120, which makes it the
    // edge swipe. The waits of 1500 ms let a navigation finish before the next step.
    std::string events = EventsFile("touch.txt",
                                    "press 0 100 50\n"
                                    "release 0 100 50\n"
                                    "press 1 200 200\n"
                                    "move 1 150 300\n"
                                    "release 1 0 0\n"
                                    "wait 500\n"
                                    "op LoadWithData <p>second</p>\n"
                                    "wait 1500\n"
                                    "press 2 5 300\n"
                                    "move 2 60 300\n"
                                    "release 2 120 300\n"
                                    "wait 1500\n");
    HostRun run = Host("--url https://input.test.invalid/ --size 1080x2340 --ratio 2 --events " + events);
    EXPECT_EQ(run.status, 0);
    // 100, 50 divided by the ratio of 2.
    EXPECT_TRUE(HasLine(run, "OnConsoleMessage 2 touchstart 50 25"));
    // The release says 0, 0, but the touch was last moved to 150, 300, which is 75, 150 for the
    // page.
    EXPECT_TRUE(HasLine(run, "OnConsoleMessage 2 touchend 75 150"));
    // Back from the data page to the first one.
    std::vector<std::string> ends = run.With("OnPageLoadEnd 200 ");
    // First page, data page, and the first page again after the swipe.
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[1], "OnPageLoadEnd 200 data:text/html,<p>second</p>");
    EXPECT_EQ(ends[2], "OnPageLoadEnd 200 https://input.test.invalid/");
    // Searched for in two pieces, since what stands between the angle brackets is left open.
    EXPECT_TRUE(log.Has("tag=PEXA msg= CheckSlideNavigation<"));
    EXPECT_TRUE(log.Has(">: receive slide navigate back"));
}

// Drags through --events at ratio 2: the textarea is at CSS (0, 200) to
// (300, 500), physical (0, 400) to (600, 1000).
TEST(PexaHostTest, HostTextDraggedInLandsInTheTextareaAndMiceWaitForTheDrop)
{
    // The drop at 220, 620 is 110, 310 in CSS pixels and so inside the textarea. The three lines
    // after the second mouse move try the parser with a number as action, an unknown word and a
    // missing coordinate.
    std::string events = EventsFile("drop.txt",
                                    "drag-text dropped text\n"
                                    "drag enter 200 600\n"
                                    "mouse 250 650 0 3 0\n"
                                    "drag over 220 620\n"
                                    "drag drop 220 620\n"
                                    "wait 500\n"
                                    "mouse 260 660 0 3 0\n"
                                    "drag 7 0 0\n"
                                    "drag sideways 1 1\n"
                                    "drag over 1\n"
                                    "wait 300\n");
    HostRun run = Host("--url https://input.test.invalid/drag --size 720x1280 --ratio 2 --events " + events);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(HasLine(run, "event drag-text dropped text -> ok"));
    EXPECT_TRUE(HasLine(run, "OnConsoleMessage 2 textarea dropped text"));
    EXPECT_TRUE(HasLine(run, "OnUpdateDragCursor 1"));
    // The move during the drag never reached the page; the one after did.
    EXPECT_FALSE(HasLine(run, "OnConsoleMessage 2 mousemove 125 325"));
    // 260, 660 halved; this move comes after the drop and the wait, when the mouse belongs to the
    // page again.
    EXPECT_TRUE(HasLine(run, "OnConsoleMessage 2 mousemove 130 330"));
    // A number is accepted in place of an action's name. The two malformed lines that follow are
    // reported one by one and do not change the run's status.
    EXPECT_TRUE(HasLine(run, "event drag 7 0 0 -> ok"));
    EXPECT_TRUE(HasLine(run, "event drag sideways 1 1 -> malformed"));
    EXPECT_TRUE(HasLine(run, "event drag over 1 -> malformed"));
}

TEST(PexaHostTest, ALinkDraggedOutStartsTheHostsDragWithItsUrlAndText)
{
    // The button goes down on the link at 40, 40, which is 20, 20 for the page.
    std::string lines = "mouse 40 40 1 1 1\n";
    for (int step = 1; step <= 6; ++step) {
        // Six moves lead from 60, 50 to 160, 100 with the button still down. A browser starts a
        // drag only after the pointer has travelled some distance from the press.
        lines += "mouse " + std::to_string(40 + step * 20) + " " + std::to_string(40 + step * 10) + " 1 3 0\n";
    }
    // The wait lets the drag begin and reach the host. No release follows, so the cancel is what
    // ends the drag.
    lines += "wait 800\ndrag cancel 0 0\n";
    HostRun run = Host("--url https://input.test.invalid/drag --size 720x1280 --ratio 2 --events " +
                       EventsFile("link.txt", lines));
    EXPECT_EQ(run.status, 0);
    // The link's address comes twice, as the URL and as the plain text, while its visible words
    // become the title.
    EXPECT_TRUE(HasLine(run, "OnStartDragging https://input.test.invalid/target title drag me text "
                             "https://input.test.invalid/target"));
    EXPECT_TRUE(HasLine(run, "event drag cancel 0 0 -> ok"));
}

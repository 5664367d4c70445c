/*
 * Exercises the kit's base layer: log statements and their sink, trace macros and their shim,
 * feature switches with parameters, and device-change notices. The sink, the shim and the feature
 * list are process-wide state, while the recorders are locals reached by reference or pointer. So
 * a test takes its sink or shim out before those locals go, and the feature test ends by
 * initialising with two empty lists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iomanip>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/feature_list.h"
#include "base/logging.h"
#include "base/trace_event/trace_event.h"

namespace {

TEST(LoggingTest, NotReachedIsOneErrorLineAndCheckStops)
{
    std::vector<std::pair<logging::LogSeverity, std::string>> lines;
    std::mutex mutex;
    // The lambda writes to lines under the mutex because a sink is called on whichever thread
    // logs. It must be replaced before lines and mutex go out of scope.
    logging::SetLogSink([&](logging::LogSeverity severity, const char*, int, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(severity, text);
    });
    // Execution goes on after this statement. The line it logs reads like a failed CHECK of false,
    // with the streamed operands appended after a full stop and a space.
    NOTREACHED() << "state " << 3;
    CHECK(1 + 1 == 2) << "never printed";
    logging::SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, logging::LOGGING_ERROR);
    EXPECT_EQ(lines[0].second, "Check failed: false. state 3");
    // The statement runs in a child process, so its death leaves this one alive. The pattern is a
    // regular expression, hence the escaped parentheses. lines holds one entry here, so the
    // condition is false.
    EXPECT_DEATH({ CHECK(lines.empty()) << "with text"; }, "Check failed: lines.empty\\(\\). with text");
}


// Statements reuse their thread's streams: a statement whose operand logs
// gets a stream of its own, and neither a format nor a long line carries
// over into the next statement.
TEST(LoggingTest, StatementsStartFromAFreshStream)
{
    std::vector<std::string> lines;
    // No lock is needed: the one other thread that logs is joined before this thread touches lines
    // again.
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string& text) { lines.push_back(text); });
    // Logs while the outer statement is still being built. That outer line is delivered only when
    // its statement ends, so "inner 7" arrives first.
    auto logs_inside = [] {
        LOG(ERROR) << "inner " << 7;
        return "operand";
    };
    // In hex with its base shown, 255 is "0xff", four characters, so width 6 and fill '*' give
    // "**0xff". The width applies to one item only, but the base and the fill would stay set on
    // the stream.
    LOG(ERROR) << "outer " << std::hex << std::showbase << std::setw(6) << std::setfill('*') << 255 << " "
               << logs_inside();
    // Would print 0xff if the hex format had carried over. 1.0 / 3 shows the default precision of
    // six digits.
    LOG(ERROR) << 255 << " " << 1.0 / 3;
    LOG(ERROR) << std::string(10000, 'x');
    LOG(ERROR) << "short";
    std::thread([] { LOG(ERROR) << "from another thread"; }).join();
    logging::SetLogSink(nullptr);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "inner 7");
    EXPECT_EQ(lines[1], "outer **0xff operand");
    EXPECT_EQ(lines[2], "255 0.333333");
    EXPECT_EQ(lines[3].size(), 10000u);
    EXPECT_EQ(lines[4], "short");
    EXPECT_EQ(lines[5], "from another thread");
}
// A sink's owner may go as soon as SetLogSink has replaced it: a line
// another thread is still handing to it is waited for, and a sink may
// replace itself without waiting for its own call.
TEST(LoggingTest, ReplacingTheSinkWaitsForItsRunningCalls)
{
    // entered reports that the sink is running and release lets it return. A promise can be set
    // only once, so exactly one line may reach this sink.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string&) {
        entered.set_value();
        released.wait();
    });
    std::thread writer([] { LOG(ERROR) << "held in the sink"; });
    entered.get_future().wait();
    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        logging::SetLogSink(nullptr);
        replaced = true;
    });
    // Gives the replacer time to get into SetLogSink. If that call did not wait for the writer's
    // line, replaced would be true by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(replaced.load());
    // Must come before the joins: the replacer waits for the sink call, and the sink call waits
    // for this.
    release.set_value();
    replacer.join();
    writer.join();
    EXPECT_TRUE(replaced.load());

    bool again = false;
    logging::SetLogSink([&](logging::LogSeverity, const char*, int, const std::string&) {
        // Waiting for all running calls here would deadlock, since this call is one of them. The
        // next line still uses a capture, so the replaced sink has to stay alive until its call
        // returns.
        logging::SetLogSink(nullptr);
        again = true;
    });
    LOG(ERROR) << "replaces its own sink";
    EXPECT_TRUE(again);
}

// Turns each shim call into one string whose first letter tells its kind, so a single vector
// comparison checks order, names and values together.
class RecordingShim : public trace_event::TraceShim {
public:
    bool IsCategoryEnabled(const char* category) override
    {
        // The prefix is 20 characters long. Null is tested first because a std::string cannot be
        // built from it.
        return category && std::string(category).compare(0, 20, "disabled-by-default-") != 0;
    }
    void BeginSection(const std::string& name) override { events.push_back("B " + name); }
    void EndSection() override { events.push_back("E"); }
    void AsyncBegin(const std::string& name, int32_t id) override
    {
        events.push_back("S " + name + " " + std::to_string(id));
    }
    void AsyncEnd(const std::string& name, int32_t id) override { events.push_back("F " + name + " " + std::to_string(id)); }
    void Count(const std::string& name, int64_t value) override
    {
        events.push_back("C " + name + " " + std::to_string(value));
    }
    std::vector<std::string> events;
};

TEST(TraceEventTest, MacrosReachTheShimOnlyForEnabledCategories)
{
    TRACE_EVENT0("gpu", "before any shim");  // no shim: nothing, no crash
    RecordingShim shim;
    trace_event::SetTraceShim(&shim);
    {
        // Opens a section that closes when the block ends, which is why "E" comes last. The
        // arguments are joined to the name as " | w=1080 | mode=fast".
        TRACE_EVENT2("gpu", "Draw", "w", 1080, "mode", "fast");
        // A disabled category must skip the end as well as the beginning, or a second "E" would be
        // recorded.
        TRACE_EVENT0("disabled-by-default-gpu", "Hidden");
        TRACE_EVENT_ASYNC_BEGIN0("input", "Fling", 7);
        TRACE_COUNTER1("gpu", "Frames", int64_t{42});
        TRACE_EVENT_ASYNC_END0("input", "Fling", 7);
        TRACE_EVENT_BEGIN0(nullptr, "NullCategory");
    }
    trace_event::SetTraceShim(nullptr);
    EXPECT_EQ(shim.events, (std::vector<std::string>{"B Draw | w=1080 | mode=fast", "S Fling 7", "C Frames 42",
                                                     "F Fling 7", "E"}));
}

const base::Feature kOn{"KitOn", base::FEATURE_ENABLED_BY_DEFAULT};
const base::Feature kOff{"KitOff", base::FEATURE_DISABLED_BY_DEFAULT};
const base::Feature kTuned{"KitTuned", base::FEATURE_DISABLED_BY_DEFAULT};

TEST(FeatureListTest, CommandLineOverridesAndParameters)
{
    EXPECT_TRUE(base::FeatureList::IsEnabled(kOn));
    EXPECT_FALSE(base::FeatureList::IsEnabled(kOff));
    // The first list enables, the second disables. Parameters follow the colon as name/value
    // pairs, so "odd" has no value: the call returns false, yet the well-formed entries still take
    // effect.
    EXPECT_FALSE(base::FeatureList::InitFromCommandLine("KitOff,KitTuned:rate/30/flag/true/big/99999999999,Bad:odd",
                                                        "KitOn"));
    EXPECT_FALSE(base::FeatureList::IsEnabled(kOn));
    EXPECT_TRUE(base::FeatureList::IsEnabled(kOff));
    EXPECT_TRUE(base::FeatureList::IsEnabled(kTuned));
    EXPECT_EQ(base::GetFieldTrialParamValueByFeature(kTuned, "rate"), "30");
    EXPECT_EQ(base::GetFieldTrialParamByFeatureAsInt(kTuned, "rate", 5), 30);
    EXPECT_EQ(base::GetFieldTrialParamByFeatureAsInt(kTuned, "big", 5), 5);  // out of range
    // "true" is not a number, so the caller's default comes back.
    EXPECT_EQ(base::GetFieldTrialParamByFeatureAsInt(kTuned, "flag", 5), 5);
    EXPECT_TRUE(base::GetFieldTrialParamByFeatureAsBool(kTuned, "flag", false));
    EXPECT_EQ(base::GetFieldTrialParamValueByFeature(kTuned, "missing"), "");
    // Both lists: disabled wins, and its parameters go with it.
    EXPECT_TRUE(base::FeatureList::InitFromCommandLine("KitTuned:rate/1", "KitTuned"));
    EXPECT_FALSE(base::FeatureList::IsEnabled(kTuned));
    EXPECT_EQ(base::GetFieldTrialParamValueByFeature(kTuned, "rate"), "");
    // Each initialisation replaces the one before it, so KitOn, disabled by the first, is back at
    // its default.
    EXPECT_TRUE(base::FeatureList::InitFromCommandLine("", ""));
    EXPECT_TRUE(base::FeatureList::IsEnabled(kOn));
}

}  // namespace

#include <thread>

#include "base/system_monitor.h"
#include "base/task.h"

namespace {

struct DevicesObserver : base::SystemMonitor::DevicesChangedObserver {
    void OnDevicesChanged(base::SystemMonitor::DeviceType type) override
    {
        seen.push_back(type);
        // Called after the push, so whoever waits on the loop finds the entry already in seen.
        if (done) done();
    }
    std::vector<base::SystemMonitor::DeviceType> seen;
    std::function<void()> done;
};

TEST(SystemMonitorTest, DeviceChangesReachLiveObserversOnTheirThread)
{
    base::SingleThreadTaskExecutor executor;
    EXPECT_EQ(base::SystemMonitor::Get(), nullptr);
    base::SystemMonitor monitor;
    EXPECT_EQ(base::SystemMonitor::Get(), &monitor);
    DevicesObserver kept, removed;
    base::RunLoop loop;
    kept.done = loop.QuitClosure();
    monitor.AddDevicesChangedObserver(&kept);
    monitor.AddDevicesChangedObserver(&removed);
    std::thread platform([&] { monitor.ProcessDevicesChanged(base::SystemMonitor::DEVTYPE_AUDIO); });
    // Joined before the removal, so the notice has already been sent when removed leaves. It still
    // sees nothing, because delivery happens later, in loop.Run() on this thread.
    platform.join();
    monitor.RemoveDevicesChangedObserver(&removed);
    loop.Run();
    EXPECT_EQ(kept.seen, (std::vector<base::SystemMonitor::DeviceType>{base::SystemMonitor::DEVTYPE_AUDIO}));
    EXPECT_TRUE(removed.seen.empty());
}

}  // namespace

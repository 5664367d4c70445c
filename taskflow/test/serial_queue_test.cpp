// Serial queues: order, delays, cancel, destroy, time-outs and the watchdog
// settings.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qrun/qrun.h"
#include "shared_log_capture.h"
#include "test_util.h"

namespace {

using namespace qrun_test;

// Runs serial queues through the C interface with jobs that leave their traces in a Tracker: how
// many started, in which order they got through, how many closures were destroyed. A job reaches
// its Tracker by pointer, and the Tracker sits on the test's stack, so it must outlive the queue's
// use of the job. Many tests park the looper in a first job behind a closed gate, line up further
// tasks, then open the gate and wait on a handle before comparing. Queue, task attributes and task
// handles are released separately, and handles are also used after their queue is gone.
struct Tracker {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> destroyed{0};
    // Null lets jobs run straight through. The pointer itself is not atomic, so tests set it
    // before the first submit; one gate serves all jobs of the tracker and stays open once opened.
    std::atomic<int>* gate = nullptr;  // exec spins while it is 0
    // Raised before the gate is looked at, so a count of 1 with the gate closed means that the
    // first job now occupies the looper.
    std::atomic<int> started{0};
    int sleepUs = 0;
};

// The header has to stay the first member: callers get a pointer to it, while exec and destroy
// cast the pointer they receive back to the whole Job.
struct Job {
    qrun_function_header_t header;
    Tracker* tracker;
    int id;
};

qrun_function_header_t* MakeJob(Tracker* tracker, int id)
{
    // The cast runs no constructor, so whatever the callbacks read is assigned by hand below
    // before the header is handed out.
    auto* job = static_cast<Job*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    job->header.exec = [](void* p) {
        auto* j = static_cast<Job*>(p);
        Tracker* t = j->tracker;
        t->started.fetch_add(1);
        if (t->gate != nullptr) {
            while (t->gate->load() == 0) {
                qrun_usleep(1000);
            }
        }
        if (t->sleepUs != 0) {
            qrun_usleep(t->sleepUs);
        }
        // Appended after the gate and the sleep, so the vector shows the order in which jobs got
        // through, not the order in which they were submitted.
        std::lock_guard<std::mutex> guard(t->lock);
        t->order.push_back(j->id);
    };
    // Counts closures released with or without a run, which lets tests tell a dropped task
    // (destroyed, not in order) from a finished one.
    job->header.destroy = [](void* p) { static_cast<Job*>(p)->tracker->destroyed.fetch_add(1); };
    job->tracker = tracker;
    job->id = id;
    return &job->header;
}

qrun_queue_t MakeQueue(uint64_t timeoutUs = 0, qrun_function_header_t* cb = nullptr)
{
    qrun_queue_attr_t attr;
    EXPECT_EQ(qrun_queue_attr_init(&attr), 0);
    qrun_queue_attr_set_timeout(&attr, timeoutUs);
    qrun_queue_attr_set_callback(&attr, cb);
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, "test_queue", &attr);
    // The attribute object ends here while the queue lives on, so the tests rely on the queue
    // needing nothing from it after creation.
    qrun_queue_attr_destroy(&attr);
    return q;
}

// Takes microseconds: Delay(20000) is 20 ms. The attribute is returned by value, and the caller
// destroys the one it receives.
qrun_task_attr_t Delay(uint64_t us)
{
    qrun_task_attr_t attr;
    qrun_task_attr_init(&attr);
    qrun_task_attr_set_delay(&attr, us);
    return attr;
}

size_t Count(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    size_t n = 0;
    for (const auto& r : records) {
        // Adds one for each matching record, however often the text occurs in it. The search is a
        // plain substring search, so brackets in the text stand for themselves.
        n += r.message.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Destroys q while its running task waits on gate, opened 30 ms later, so
// that destroy meets a task still running.
void DestroyWhileRunning(qrun_queue_t q, std::atomic<int>& gate)
{
    // The gate needs a second thread, because the calling thread is blocked inside destroy until
    // the running task can end.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate = 1;
    });
    qrun_queue_destroy(q);  // returns once the looper has stopped
    opener.join();
}

// Runs first: the watchdog time-out is read when the first queue is made.
TEST(SerialQueueTest, WatchdogBelowOneMillisecondIsDisabled)
{
    MIVO::testing::LogCapture& capture = FreshLogCapture();
    qrun_watchdog_register(nullptr, 0, 7);
    EXPECT_EQ(qrun_watchdog_get_timeout(), 0u);
    EXPECT_EQ(qrun_watchdog_get_interval(), 7u);
    qrun_queue_t q = MakeQueue();
    ASSERT_NE(q, nullptr);
    // The values registered above still read back as 0 and 7; that the watchdog stays off shows
    // only in this one line, logged when the queue is made.
    EXPECT_EQ(Count(capture.Take(), "failed to setup watchdog because [0] us less than precision threshold"), 1u);
    qrun_queue_destroy(q);
}

// The ids are the expected ranks. Submitted as 4 (60 ms), 1 (none), 3 (20 ms), 2 (none), they must
// run as 1, 2, 3, 4: by due time first, then by submission among those without delay.
TEST(SerialQueueTest, DueTimeOrderThenSubmissionOrder)
{
    Tracker t;
    qrun_queue_t q = MakeQueue();
    qrun_task_attr_t late = Delay(60000);
    qrun_task_attr_t soon = Delay(20000);
    qrun_task_handle_t last = qrun_queue_submit_h(q, MakeJob(&t, 4), &late);
    qrun_queue_submit(q, MakeJob(&t, 1), nullptr);
    qrun_queue_submit(q, MakeJob(&t, 3), &soon);
    qrun_queue_submit(q, MakeJob(&t, 2), nullptr);
    ASSERT_NE(last, nullptr);
    // Task 4 is due last, so waiting for it alone covers the other three.
    qrun_queue_wait(last);
    qrun_task_handle_destroy(last);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        EXPECT_EQ(t.order, (std::vector<int>{1, 2, 3, 4}));
    }
    // Read without any further wait, so this needs the last closure to be destroyed before its
    // waiter is released.
    EXPECT_EQ(t.destroyed.load(), 4);
    qrun_queue_destroy(q);
    qrun_task_attr_destroy(&late);
    qrun_task_attr_destroy(&soon);
}

// A delayed task whose due time has passed while the looper was busy runs
// before a task submitted without delay after that time, and after one
// submitted before it.
TEST(SerialQueueTest, TaskWithoutDelayAfterADueDelayedTaskRunsAfterIt)
{
    Tracker t;
    std::atomic<int> gate{0};
    t.gate = &gate;
    qrun_queue_t q = MakeQueue();
    qrun_task_attr_t soon = Delay(10000);
    qrun_queue_submit(q, MakeJob(&t, 1), nullptr);
    // Until job 1 has started, the looper could still be free and take the next tasks one by one,
    // and nothing would pile up behind the gate.
    while (t.started.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    qrun_queue_submit(q, MakeJob(&t, 2), nullptr);
    qrun_queue_submit(q, MakeJob(&t, 4), &soon);
    // Task 4 falls due 10 ms after its submission. Sleeping 30 ms puts that time clearly before
    // the submission of task 5, though both are still queued when the gate opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    qrun_task_handle_t last = qrun_queue_submit_h(q, MakeJob(&t, 5), nullptr);
    gate = 1;
    qrun_queue_wait(last);
    qrun_task_handle_destroy(last);
    {
        std::lock_guard<std::mutex> guard(t.lock);
        EXPECT_EQ(t.order, (std::vector<int>{1, 2, 4, 5}));
    }
    qrun_queue_destroy(q);
    qrun_task_attr_destroy(&soon);
}

// Submitters that pause now and then let the looper go to sleep between
// their tasks: every task must wake it (none waits for a later push), and
// each submitter's tasks run in its order. An immediate task pushed while
// the looper sleeps until a delayed one runs at once.
TEST(SerialQueueTest, PushesWakeASleepingLooperAndKeepEachSubmittersOrder)
{
    constexpr int SUBMITTERS = 4;
    constexpr int TASKS = 300;
    Tracker t;
    qrun_queue_t q = MakeQueue();
    // Two seconds, so that the looper has a distant due time to sleep towards while the immediate
    // tasks come in.
    qrun_task_attr_t far = Delay(2000000);
    qrun_task_handle_t delayed = qrun_queue_submit_h(q, MakeJob(&t, -1), &far);
    std::vector<std::thread> submitters;
    for (int s = 0; s < SUBMITTERS; ++s) {
        submitters.emplace_back([&t, q, s] {
            for (int i = 0; i < TASKS; ++i) {
                // The id carries both submitter and position: with 300 tasks each, 605 is
                // submitter 2, task 5.
                qrun_queue_submit(q, MakeJob(&t, s * TASKS + i), nullptr);
                if (i % 16 == 0) {
                    // The pause grows from 200 to 350 us with the submitter's number, so the four
                    // drift apart and leave the looper idle at varying moments.
                    std::this_thread::sleep_for(std::chrono::microseconds(200 + 50 * s));
                }
            }
        });
    }
    for (auto& th : submitters) {
        th.join();
    }
    // Well before the delayed task is due.
    ASSERT_TRUE(WaitFor([&] { return t.destroyed.load() == SUBMITTERS * TASKS; }, std::chrono::milliseconds(1500)))
        << t.destroyed.load() << " of " << SUBMITTERS * TASKS << " ran";
    {
        std::lock_guard<std::mutex> guard(t.lock);
        ASSERT_EQ(t.order.size(), static_cast<size_t>(SUBMITTERS * TASKS));
        std::vector<int> next(SUBMITTERS, 0);
        for (int id : t.order) {
            // The delayed task's id is -1, and -1 / 300 is 0 in C++, so without this check it
            // would be charged to submitter 0.
            ASSERT_GE(id, 0) << "the delayed task ran early";
            int s = id / TASKS;
            EXPECT_EQ(id % TASKS, next[s]) << "submitter " << s;
            // Continues from the id actually seen, so a single gap gives one failure instead of
            // one for each task after it.
            next[s] = id % TASKS + 1;
        }
    }
    // A result of 0 shows that the delayed task was still pending. Its closure is also released
    // here, while the tracker is alive.
    EXPECT_EQ(qrun_queue_cancel(delayed), 0);
    qrun_task_handle_destroy(delayed);
    qrun_queue_destroy(q);
    qrun_task_attr_destroy(&far);
}

// Cancel gives 0 when it removes a waiting task and 1 when the task is already running or
// finished.
TEST(SerialQueueTest, CancelPendingRunningAndFinished)
{
    Tracker t;
    std::atomic<int> gate{0};
    t.gate = &gate;
    qrun_queue_t q = MakeQueue();
    qrun_task_handle_t running = qrun_queue_submit_h(q, MakeJob(&t, 1), nullptr);
    qrun_task_handle_t pending = qrun_queue_submit_h(q, MakeJob(&t, 2), nullptr);
    // The first task holds the looper until the gate opens; only the
    // second is still waiting in the queue.
    ASSERT_TRUE(WaitFor([&] { return t.started.load() == 1; }));
    EXPECT_EQ(qrun_queue_cancel(pending), 0);
    // The gate is still closed, so the one closure destroyed can only be that of the cancelled
    // task: cancel releases it itself and does not leave it to the looper.
    EXPECT_EQ(t.destroyed.load(), 1);
    qrun_queue_wait(pending);  // released although it never ran
    EXPECT_EQ(qrun_queue_cancel(running), 1);
    gate = 1;
    qrun_queue_wait(running);
    EXPECT_EQ(qrun_queue_cancel(running), 1);
    qrun_queue_destroy(q);
    std::lock_guard<std::mutex> guard(t.lock);
    EXPECT_EQ(t.order, (std::vector<int>{1}));
    EXPECT_EQ(t.destroyed.load(), 2);
    qrun_task_handle_destroy(running);
    qrun_task_handle_destroy(pending);
}

TEST(SerialQueueTest, DestroyDropsPendingTasksAndReleasesTheirWaiters)
{
    Tracker t;
    std::atomic<int> gate{0};
    t.gate = &gate;
    qrun_queue_t q = MakeQueue();
    qrun_task_handle_t first = qrun_queue_submit_h(q, MakeJob(&t, 1), nullptr);
    std::vector<qrun_task_handle_t> pending;
    for (int i = 2; i <= 5; ++i) {
        pending.push_back(qrun_queue_submit_h(q, MakeJob(&t, i), nullptr));
    }
    ASSERT_TRUE(WaitFor([&] { return t.started.load() == 1; }));
    std::atomic<int> released{0};
    // Waits on its own thread because the main thread is about to block in destroy. Whether a wait
    // begins before or after the task is dropped, it has to return.
    std::thread waiter([&] {
        for (qrun_task_handle_t h : pending) {
            qrun_queue_wait(h);
            released.fetch_add(1);
        }
    });
    DestroyWhileRunning(q, gate);
    waiter.join();
    EXPECT_EQ(released.load(), 4);
    std::lock_guard<std::mutex> guard(t.lock);
    EXPECT_EQ(t.order, (std::vector<int>{1}));
    // One closure from the task that ran and four from tasks 2 to 5.
    EXPECT_EQ(t.destroyed.load(), 5);  // closures of dropped tasks released too
    qrun_task_handle_destroy(first);
    for (qrun_task_handle_t h : pending) {
        qrun_task_handle_destroy(h);
    }
}

// Tasks that became due together are taken by the looper at once; until it
// reaches them they are still pending for cancel and destroy.
TEST(SerialQueueTest, TasksDueTogetherStayPendingUntilTheyRun)
{
    // A separate tracker keeps the looper busy while three tasks queue up behind it, and keeps the
    // holder's own run out of the counts checked on t.
    Tracker holder;
    std::atomic<int> holderGate{0};
    holder.gate = &holderGate;
    Tracker t;
    std::atomic<int> gate{0};
    t.gate = &gate;
    qrun_queue_t q = MakeQueue();
    qrun_task_handle_t first = qrun_queue_submit_h(q, MakeJob(&holder, 0), nullptr);
    ASSERT_TRUE(WaitFor([&] { return holder.started.load() == 1; }));
    qrun_task_handle_t running = qrun_queue_submit_h(q, MakeJob(&t, 1), nullptr);
    qrun_task_handle_t cancelled = qrun_queue_submit_h(q, MakeJob(&t, 2), nullptr);
    qrun_task_handle_t dropped = qrun_queue_submit_h(q, MakeJob(&t, 3), nullptr);
    holderGate = 1;
    // Job 1 now stands at its own gate, with tasks 2 and 3 due but not begun; this is the state in
    // which cancel and destroy are tried.
    ASSERT_TRUE(WaitFor([&] { return t.started.load() == 1; }));
    EXPECT_EQ(qrun_queue_cancel(cancelled), 0);
    EXPECT_EQ(t.destroyed.load(), 1);
    qrun_queue_wait(cancelled);
    // The first cancel already settled this task, so a second one finds nothing pending and gives
    // 1.
    EXPECT_EQ(qrun_queue_cancel(cancelled), 1);
    DestroyWhileRunning(q, gate);
    qrun_queue_wait(dropped);  // released although it never ran
    {
        std::lock_guard<std::mutex> guard(t.lock);
        EXPECT_EQ(t.order, (std::vector<int>{1}));
    }
    EXPECT_EQ(t.started.load(), 1);
    // Task 2 by cancel, task 1 after its run, task 3 by destroy.
    EXPECT_EQ(t.destroyed.load(), 3);
    for (qrun_task_handle_t h : {first, running, cancelled, dropped}) {
        qrun_task_handle_destroy(h);
    }
}

TEST(SerialQueueTest, PickLineCountsTheDueTimesLeft)
{
    MIVO::testing::LogCapture& capture = FreshLogCapture();
    Tracker holder;
    std::atomic<int> holderGate{0};
    holder.gate = &holderGate;
    Tracker t;
    qrun_queue_t q = MakeQueue();
    qrun_task_handle_t first = qrun_queue_submit_h(q, MakeJob(&holder, 0), nullptr);
    ASSERT_TRUE(WaitFor([&] { return holder.started.load() == 1; }));
    qrun_task_handle_t now = qrun_queue_submit_h(q, MakeJob(&t, 1), nullptr);
    // Ten seconds keeps this task queued for the whole test, so it is the one due time left when
    // the immediate task is picked.
    qrun_task_attr_t later = Delay(10000000);
    qrun_task_handle_t delayed = qrun_queue_submit_h(q, MakeJob(&t, 2), &later);
    qrun_task_attr_destroy(&later);
    int level = GetQRUNLogLevel();
    SetQRUNLogLevel(2);
    // Drops what was logged while setting up, the holder's own pick included, so that only picks
    // after the gate opens are counted.
    capture.Take();
    holderGate = 1;
    qrun_queue_wait(now);
    SetQRUNLogLevel(level);
    auto records = capture.Take();
    size_t picks = 0;
    for (const auto& r : records) {
        if (r.message.find("pick task gid=") != std::string::npos) {
            ++picks;
            EXPECT_NE(r.message.find("remains [1]"), std::string::npos) << r.message;
        }
    }
    // Without this count the loop above would also pass if no pick line had been logged at all.
    EXPECT_EQ(picks, 1u);
    qrun_queue_destroy(q);
    // One closure from the task that ran, one from the delayed task, which destroy drops without
    // waiting out its ten seconds.
    EXPECT_EQ(t.destroyed.load(), 2);
    for (qrun_task_handle_t h : {first, now, delayed}) {
        qrun_task_handle_destroy(h);
    }
}

struct SelfDestroy {
    qrun_function_header_t header;
    qrun_queue_t* queue;
    std::atomic<int>* returned;
    std::atomic<int>* gate;
};

TEST(SerialQueueTest, DestroyFromOwnTaskReturnsAtOnce)
{
    Tracker t;
    // Static storage keeps the queue variable and the flags valid for the job even if the test
    // function returns before the job has ended.
    static qrun_queue_t q;
    static std::atomic<int> returned{0};
    q = MakeQueue();
    auto* job = static_cast<SelfDestroy*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    job->header.exec = [](void* p) {
        auto* s = static_cast<SelfDestroy*>(p);
        while (s->gate->load() == 0) {
            qrun_usleep(1000);
        }
        // Runs on the looper's own thread, so a destroy that waited for the looper to stop would
        // wait for itself and the flag below would never be set.
        qrun_queue_destroy(*s->queue);
        s->returned->store(1);
    };
    job->header.destroy = [](void*) {};
    job->queue = &q;
    job->returned = &returned;
    static std::atomic<int> gate{0};
    job->gate = &gate;
    // The 200 ms delay leaves task 9 pending when the queue is destroyed, so it must be dropped:
    // closure destroyed, nothing added to order.
    qrun_task_attr_t later = Delay(200000);
    qrun_queue_submit(q, &job->header, nullptr);
    qrun_queue_submit(q, MakeJob(&t, 9), &later);
    // The job may destroy the queue as soon as the gate opens, so both submissions have to be
    // complete by now.
    gate = 1;  // the queue is not touched after this
    ASSERT_TRUE(WaitFor([&] { return returned.load() == 1 && t.destroyed.load() == 1; }));
    std::lock_guard<std::mutex> guard(t.lock);
    EXPECT_TRUE(t.order.empty());
    qrun_task_attr_destroy(&later);
}

// At namespace scope because the time-out callback is a lambda without captures and can reach no
// local of the test.
std::atomic<int> g_timeoutCalls{0};

TEST(SerialQueueTest, TimeOutReportsOncePerLateTask)
{
    MIVO::testing::LogCapture& capture = FreshLogCapture();
    auto* cb = static_cast<qrun_function_header_t*>(qrun_alloc_auto_managed_function_storage_base(qrun_function_kind_queue));
    cb->exec = [](void*) { g_timeoutCalls.fetch_add(1); };
    cb->destroy = [](void*) {};
    qrun_queue_t q = MakeQueue(30000, cb);
    Tracker slow;
    // 200 ms against a time-out of 30 ms: the task is late several times over, yet one callback
    // and one log record are expected.
    slow.sleepUs = 200000;
    Tracker quick;
    qrun_task_handle_t late = qrun_queue_submit_h(q, MakeJob(&slow, 1), nullptr);
    // Queued behind the slow task for about 200 ms and still not reported, so the time-out must
    // not count the time spent waiting in the queue.
    qrun_task_handle_t prompt = qrun_queue_submit_h(q, MakeJob(&quick, 2), nullptr);
    qrun_queue_wait(late);
    qrun_queue_wait(prompt);
    qrun_queue_destroy(q);  // waits for the outstanding time-out entries
    EXPECT_EQ(g_timeoutCalls.load(), 1);
    auto records = capture.Take();
    EXPECT_EQ(Count(records, "SERIAL_TASK_TIMEOUT"), 1u);
    EXPECT_EQ(Count(records, "execution time exceeds 30000 us"), 1u);
    qrun_task_handle_destroy(late);
    qrun_task_handle_destroy(prompt);
}

TEST(SerialQueueApiTest, AttributesAndBadInput)
{
    qrun_queue_attr_t attr;
    ASSERT_EQ(qrun_queue_attr_init(&attr), 0);
    EXPECT_EQ(qrun_queue_attr_get_qos(&attr), 2);
    struct {
        int in;
        int stored;
    } qos[] = {{7, 2}, {6, 2}, {5, 5}, {0, 0}, {-5, -1}};
    for (auto c : qos) {
        qrun_queue_attr_set_qos(&attr, c.in);
        EXPECT_EQ(qrun_queue_attr_get_qos(&attr), c.stored) << c.in;
    }
    qrun_queue_attr_set_timeout(&attr, 123);
    EXPECT_EQ(qrun_queue_attr_get_timeout(&attr), 123u);
    // With a null attribute the getters give the defaults (2, 0 and null), while init reports the
    // failure with -1.
    EXPECT_EQ(qrun_queue_attr_get_qos(nullptr), 2);
    EXPECT_EQ(qrun_queue_attr_get_timeout(nullptr), 0u);
    EXPECT_EQ(qrun_queue_attr_get_callback(nullptr), nullptr);
    EXPECT_EQ(qrun_queue_attr_init(nullptr), -1);

    MIVO::testing::LogCapture& capture = FreshLogCapture();
    EXPECT_EQ(qrun_queue_create(static_cast<qrun_queue_type_t>(1), "x", &attr), nullptr);
    EXPECT_EQ(Count(capture.Take(), "input invalid, type unsupport"), 1u);
    EXPECT_EQ(qrun_queue_create(qrun_queue_serial, "x", nullptr), nullptr);
    EXPECT_EQ(Count(capture.Take(), "input invalid, attr == nullptr"), 1u);
    EXPECT_EQ(qrun_queue_cancel(nullptr), -1);
    EXPECT_EQ(Count(capture.Take(), "input invalid, handle is nullptr"), 1u);
    EXPECT_EQ(qrun_queue_submit_h(nullptr, nullptr, nullptr), nullptr);
    // Take empties the capture, so the records are kept for two searches: the one failed submit
    // logs a line from each of the two functions.
    auto records = capture.Take();
    EXPECT_EQ(Count(records, "qrun_queue_submit_base:"), 1u);
    EXPECT_EQ(Count(records, "qrun_queue_submit_h:"), 1u);
    qrun_queue_destroy(nullptr);
    EXPECT_EQ(Count(capture.Take(), "input invalid, queue is nullptr"), 1u);

    // A name too long for the looper still gives a working queue.
    std::string longName(200, 'n');
    // The checks above left attr with a qos of -1 and a time-out of 123 us; both go back to their
    // defaults before a real queue is made from it.
    qrun_queue_attr_set_qos(&attr, 2);
    qrun_queue_attr_set_timeout(&attr, 0);
    qrun_queue_t q = qrun_queue_create(qrun_queue_serial, longName.c_str(), &attr);
    ASSERT_NE(q, nullptr);
    Tracker t;
    qrun_task_handle_t h = qrun_queue_submit_h(q, MakeJob(&t, 1), nullptr);
    qrun_queue_wait(h);
    qrun_task_handle_destroy(h);
    qrun_queue_destroy(q);
    qrun_queue_attr_destroy(&attr);
    // Read without the lock: the queue is destroyed, so no job can be writing any more.
    EXPECT_EQ(t.order, (std::vector<int>{1}));
}

}  // namespace

// The port's pieces against their bare peers, in one run; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>
#include <EGL/egl.h>
#include <GLES3/gl3.h>
// After gl3.h, which defines what it uses.
#include <GLES2/gl2ext.h>
#include <minizip/zip.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/task.h"
#include "mivo_adapter_helper.h"
#include "mivo_bench/run_collector.h"
#include "port/base/files/package_mapper_mivo.h"
#include "port/base/memory/platform_shared_memory_region_mivo.h"
#include "port/base/message_loop/message_pump_mivo.h"
#include "port/ui/gl/frame_presenter_mivo.h"
#include "port/ui/gl/init/gl_initializer_mivo.h"
#include "window.h"

namespace {

using MIVO::bench::PrintRatioAgainstLimit;

constexpr int kTasks = 10000;
// Length of one chain of delayed tasks. Two iterations of a run give 400 samples of lateness.
constexpr int kDelayed = 200;

// ---- pump: the UI pump on the event handler, and a bare loop ----

class PumpThread {
public:
    // The executor and its pump are built on the thread that will run them. The constructor waits
    // for the promise, so runner_ and loop_ are set before the first Post can use them.
    PumpThread()
    {
        std::promise<void> ready;
        thread_ = std::thread([this, &ready] {
            base::SingleThreadTaskExecutor executor(std::make_unique<base::MessagePumpForUI>());
            executor.AttachToMessagePump();
            runner_ = executor.task_runner();
            loop_ = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetEventHandlerAdapter();
            ready.set_value();
            // Blocks until the destructor calls Quit. The executor is a local of this thread, so
            // it lives as long as the loop runs and is destroyed on the thread that made it.
            loop_->Run();
        });
        ready.get_future().wait();
    }
    ~PumpThread()
    {
        loop_->Quit();
        thread_.join();
    }
    // A delay of zero, the default, goes through the same delayed call, so the throughput row and
    // the jitter row use one entry into the pump.
    void Post(std::function<void()> task, int64_t delay_us = 0)
    {
        runner_->PostDelayedTask(std::move(task), base::TimeDelta::FromMicroseconds(delay_us));
    }

private:
    std::thread thread_;
    std::shared_ptr<base::TaskRunner> runner_;
    std::unique_ptr<MIVO::Pexa::EventHandlerAdapter> loop_;
};

// epoll over an eventfd (ready tasks) and an absolute timerfd (one delayed
// task at a time), as plain as a task loop gets.
class BareLoop {
public:
    BareLoop()
    {
        epoll_ = epoll_create1(EPOLL_CLOEXEC);
        // Non-blocking, as the timer is, so the read in Run can never hang the loop when there is
        // nothing to take.
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        for (int fd : {wake_, timer_}) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            // The descriptor itself is the tag of the event, and Run compares it with timer_ to
            // tell a timer from a wake-up.
            ev.data.fd = fd;
            epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
        }
        // Started last, when both descriptors are registered, because Run uses them at once.
        thread_ = std::thread([this] { Run(); });
    }
    ~BareLoop()
    {
        // quit_ is a plain bool because only the loop thread touches it after the start: the
        // destructor posts a task that sets it. Tasks queued earlier run first, and the
        // descriptors are closed only after the join.
        Post([this] { quit_ = true; });
        thread_.join();
        close(timer_);
        close(wake_);
        close(epoll_);
    }
    void Post(std::function<void()> task)
    {
        // Taken under the lock together with the push. If 100 tasks arrive while the loop is busy,
        // the first finds the queue empty and writes to the eventfd, and the other 99 skip the
        // system call.
        bool was_empty;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            was_empty = tasks_.empty();
            tasks_.push_back(std::move(task));
        }
        // One wake-up per batch: the loop takes the whole queue at once.
        uint64_t one = 1;
        if (was_empty) (void)!write(wake_, &one, sizeof(one));
    }
    // Loop thread only: runs task at the absolute monotonic time.
    void PostAt(int64_t due_us, std::function<void()> task)
    {
        // There is one slot and one timer, so a second call before the first task has run replaces
        // it. That suits a chain in which each task sets the next.
        delayed_ = std::move(task);
        itimerspec spec{};
        // Splits microseconds into seconds and nanoseconds: 5,250,000 becomes 5 s and 250,000,000
        // ns. The time is absolute, so a moment already past fires at once instead of being waited
        // for again.
        spec.it_value.tv_sec = due_us / 1000000;
        spec.it_value.tv_nsec = (due_us % 1000000) * 1000;
        timerfd_settime(timer_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

private:
    void Run()
    {
        epoll_event events[4];
        while (!quit_) {
            int n = epoll_wait(epoll_, events, 4, -1);
            for (int i = 0; i < n; ++i) {
                // The read resets the descriptor and has to come before the queue is taken. The
                // other way round, a task posted in between would have its wake-up swallowed, and
                // as the queue would then not be empty, no later Post would write another.
                uint64_t value;
                (void)!read(events[i].data.fd, &value, sizeof(value));
                if (events[i].data.fd == timer_) {
                    // Moved out of the slot before it runs, because the task may call PostAt and
                    // fill the slot again, as the jitter chain does.
                    std::function<void()> task = std::move(delayed_);
                    if (task) task();
                    continue;
                }
                // The whole queue is taken in one swap and run without the lock, so posting
                // threads are not held up and a task may itself call Post without a deadlock.
                std::deque<std::function<void()>> batch;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    batch.swap(tasks_);
                }
                for (auto& task : batch) task();
            }
        }
    }
    int epoll_ = -1, wake_ = -1, timer_ = -1;
    std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
    std::function<void()> delayed_;
    bool quit_ = false;
    // Declared last, so the queue, the mutex and quit_ are initialized before a thread can exist
    // that uses them.
    std::thread thread_;
};

// Posts from the calling thread while the loop already runs, so posting and running overlap in the
// measured time. The atomic increment gives each task its own number, so exactly one sees 10,000
// and sets the promise, which may be set only once.
template <typename PostFn>
void PostAndWait(PostFn post)
{
    std::promise<void> done;
    std::atomic<int> ran{0};
    for (int i = 0; i < kTasks; ++i) {
        post([&] {
            if (++ran == kTasks) done.set_value();
        });
    }
    done.get_future().wait();
}

void BM_PumpPostRun(benchmark::State& state)
{
    PumpThread pump;
    for (auto _ : state) PostAndWait([&](std::function<void()> task) { pump.Post(std::move(task)); });
    // Each iteration posts and runs 10,000 tasks, so the library reports tasks per second rather
    // than batches.
    state.SetItemsProcessed(state.iterations() * kTasks);
}

void BM_BareLoopPostRun(benchmark::State& state)
{
    BareLoop loop;
    for (auto _ : state) PostAndWait([&](std::function<void()> task) { loop.Post(std::move(task)); });
    state.SetItemsProcessed(state.iterations() * kTasks);
}

// Works on a copy, so the caller's samples keep their order. With 400 samples the index is 400 *
// 99 / 100 = 396, which leaves three above it; no samples give 0.
double P99(std::vector<int64_t> late)
{
    std::sort(late.begin(), late.end());
    return late.empty() ? 0 : static_cast<double>(late[late.size() * 99 / 100]);
}

// A chain of delayed tasks 1 ms apart; the counter is the p99 lateness (us).
void BM_PumpDelayedJitter(benchmark::State& state)
{
    PumpThread pump;
    std::vector<int64_t> late;
    for (auto _ : state) {
        std::promise<void> done;
        // A std::function, so that the lambda can call itself by name. due and left are captured
        // by value because each link of the chain has its own.
        std::function<void(int)> step = [&](int left) {
            // Each link is due 1 ms after the moment the previous one ran, so one late task does
            // not make the following ones late. The time is read before the post, and the cost of
            // posting counts as lateness.
            int64_t due = base::MonotonicMicros() + 1000;
            pump.Post(
                [&, due, left] {
                    late.push_back(base::MonotonicMicros() - due);
                    if (left == 0) {
                        done.set_value();
                    } else {
                        step(left - 1);
                    }
                },
                1000);
        };
        // Counts down from 199 to 0, which makes 200 tasks. The samples are added on the pump's
        // thread and read here only after the last task has set the promise, so they need no lock.
        step(kDelayed - 1);
        done.get_future().wait();
    }
    state.counters["p99_us"] = P99(late);
}

void BM_BareTimerDelayedJitter(benchmark::State& state)
{
    BareLoop loop;
    std::vector<int64_t> late;
    for (auto _ : state) {
        std::promise<void> done;
        std::function<void(int)> step = [&](int left) {
            int64_t due = base::MonotonicMicros() + 1000;
            loop.PostAt(due, [&, due, left] {
                late.push_back(base::MonotonicMicros() - due);
                if (left == 0) {
                    done.set_value();
                } else {
                    step(left - 1);
                }
            });
        };
        // PostAt may be called on the loop thread only, so the first link is started from a posted
        // task. The later ones are set by the task before them, which is already there.
        loop.Post([&] { step(kDelayed - 1); });
        done.get_future().wait();
    }
    state.counters["p99_us"] = P99(late);
}

// ---- package resource: through the mapper, and mmap of the extracted file ----

constexpr size_t kResourceSize = 8 << 20;
// Paths set by WritePackage: the package with the resource inside, and the same bytes as a file of
// their own.
std::string g_package, g_extracted;

// Reads one byte in every 64, so each page of the mapping is faulted in without the addition
// dominating: 8 MiB takes 131,072 reads. Mapping alone would leave the pages untouched and say
// little about the cost of using them.
uint64_t Sum(const uint8_t* data, size_t size)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 64) sum += data[i];
    return sum;
}

void BM_PackageResourceViaMapper(benchmark::State& state)
{
    for (auto _ : state) {
        // Declared inside the loop, so each iteration maps the resource anew and gives the mapping
        // up at its end.
        base::MemoryMappedFile file;
        if (!base::MapFromPackage("resources/rawfile/resources.pak", "", &file)) {
            state.SkipWithError("no package entry");
            return;
        }
        benchmark::DoNotOptimize(Sum(file.data(), file.length()));
    }
}

void BM_ExtractedFileMmap(benchmark::State& state)
{
    for (auto _ : state) {
        base::MemoryMappedFile file;
        // Goes through the same MemoryMappedFile class as the mapper's row, so the difference left
        // is finding the entry inside the package.
        if (!file.Initialize(base::FilePath(g_extracted))) {
            state.SkipWithError("no extracted file");
            return;
        }
        benchmark::DoNotOptimize(Sum(file.data(), file.length()));
    }
}

// ---- regions: the platform's, and a raw memfd ----

constexpr size_t kRegionSize = 64 << 10;

void BM_RegionCreateAndMap(benchmark::State& state)
{
    using Region = base::subtle::PlatformSharedMemoryRegionMivo;
    for (auto _ : state) {
        Region region = Region::Create(Region::Mode::kWritable, kRegionSize);
        auto mapping = Region::MapAt(region.fd(), true, 0, kRegionSize);
        if (!mapping) {
            state.SkipWithError("no region");
            return;
        }
        // Writing a byte faults in the first page, so the row includes one real use of the
        // mapping. The peer does the same.
        static_cast<char*>(mapping->address)[0] = 1;
        Region::Unmap(*mapping);
    }
}

void BM_RawMemfdCreateAndMap(benchmark::State& state)
{
    for (auto _ : state) {
        int fd = memfd_create("raw", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (fd < 0 || ftruncate(fd, kRegionSize) != 0) {
            state.SkipWithError("no memfd");
            return;
        }
        void* address = mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        static_cast<char*>(address)[0] = 1;
        munmap(address, kRegionSize);
        // Unmapping does not release the descriptor, and the memory lives on while either remains,
        // so each iteration has to give up both.
        close(fd);
    }
}

// ---- presenting a 1080 x 2340 frame, and the raw upload and swap ----

constexpr int kFrameWidth = 1080;
constexpr int kFrameHeight = 2340;

// Members are destroyed in reverse order, so the presenter goes before the view it draws into, and
// the view before the surface and the window.
struct GlWindow {
    MIVO::sptr<MIVO::Tolvan::Window> window;
    MIVO::sptr<MIVO::Tolvan::Surface> surface;
    gl::GLDisplayEGL* display = nullptr;
    std::shared_ptr<gl::GLSurface> view;
    std::unique_ptr<gl::FramePresenterMivo> presenter;
    bool ok = false;
};
GlWindow* g_gl = nullptr;

// Each step needs the result of the one before, so the first failure returns false and leaves the
// later members empty. main then keeps g_gl null, and the two GL rows are skipped while the others
// still run.
bool StartGl(GlWindow* w)
{
    // The window is an X window, so without a display there is no point in trying the steps below.
    if (!getenv("DISPLAY")) return false;
    if (!gl::init::InitializeStaticGLBindings({gl::kGLImplementationEGLGLES2, gl::ANGLEImplementation::kNone})) return false;
    w->display = gl::init::InitializeGLOneOffPlatform(gl::GpuPreference::kDefault);
    if (!w->display) return false;
    MIVO::sptr<MIVO::Tolvan::WindowOption> option = new MIVO::Tolvan::WindowOption();
    option->SetWindowRect({0, 0, static_cast<uint32_t>(kFrameWidth), static_cast<uint32_t>(kFrameHeight)});
    MIVO::Tolvan::WMError error = MIVO::Tolvan::WMError::WM_OK;
    w->window = MIVO::Tolvan::Window::Create("web_port_bench", option, nullptr, error);
    if (!w->window) return false;
    w->window->Show();
    w->surface = w->window->GetSurfaceNode()->GetSurface();
    void* native =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetWindowAdapterInstance()->CreateNativeWindowFromSurface(&w->surface);
    w->view = std::make_shared<gl::NativeViewGLSurfaceEGL>(w->display, reinterpret_cast<EGLNativeWindowType>(native), nullptr);
    if (!w->view->Initialize()) return false;
    w->presenter = std::make_unique<gl::FramePresenterMivo>(w->display, w->view);
    w->ok = w->presenter->Initialize();
    return w->ok;
}

// One buffer, made on first use and shared by both rows, so they upload from the same memory. It
// is returned by reference because the rows change it between frames.
std::vector<uint8_t>& Frame()
{
    static std::vector<uint8_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4, 0x80);
    return frame;
}

void BM_PresentFrame(benchmark::State& state)
{
    if (!g_gl || !g_gl->ok) {
        state.SkipWithError("no X display");
        return;
    }
    for (auto _ : state) {
        // Changes one byte per frame, so no two successive frames are identical. The value wraps
        // from 255 to 0.
        Frame()[0]++;
        g_gl->presenter->Present(Frame().data(), kFrameWidth, kFrameHeight);
    }
    // Waits for the GL work still queued. It stands after the loop, outside the measured time, and
    // keeps this row's leftovers out of the next one.
    glFinish();
}

void BM_RawUploadAndSwap(benchmark::State& state)
{
    if (!g_gl || !g_gl->ok) {
        state.SkipWithError("no X display");
        return;
    }
    // The same GL work, called directly: upload, draw into the window, swap.
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Allocates the texture's storage once, before the timed loop, so that glTexSubImage2D only
    // replaces pixels in it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kFrameWidth, kFrameHeight, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, Frame().data());
    glGenFramebuffers(1, &framebuffer);
    for (auto _ : state) {
        Frame()[0]++;
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFrameWidth, kFrameHeight, GL_BGRA_EXT, GL_UNSIGNED_BYTE, Frame().data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        // A blit reads from a framebuffer and not from a texture, so the texture is attached to
        // one; framebuffer 0, the draw side, is the window.
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        // The destination's y runs from 2340 down to 0, which flips the picture: the buffer's
        // first row is the top of the frame, while GL puts y = 0 at the bottom.
        glBlitFramebuffer(0, 0, kFrameWidth, kFrameHeight, 0, kFrameHeight, kFrameWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        // The same display and surface that the presenter was given, so both rows swap the same
        // window.
        eglSwapBuffers(g_gl->display->GetDisplay(), g_gl->view->GetHandle());
    }
    glFinish();
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

// ---- set-up and ratios ----

void WritePackage()
{
    // A writable array, because mkdtemp puts the generated name into it. The two paths are copies,
    // as the array ends with this function.
    char pattern[] = "/tmp/web_port_bench.XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    g_package = std::string(dir) + "/entry.hap";
    g_extracted = std::string(dir) + "/resources.pak";
    std::string bytes(kResourceSize, '\0');
    // Keeps the low eight bits of i * 31: i = 9 gives 279, stored as 23.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before anything maps it.
    std::ofstream(g_extracted, std::ios::binary) << bytes;
    zipFile zip = zipOpen64(g_package.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    // The two zeros near the end are method and level: the entry is stored and not compressed, so
    // its bytes lie in the package exactly as in the extracted file and can be mapped in place.
    // The name is the one the mapper row asks for.
    zipOpenNewFileInZip64(zip, "resources/rawfile/resources.pak", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1);
    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
    // Closing the entry completes its sizes and checksum, and zipClose writes the central
    // directory, without which a reader finds no entries.
    zipCloseFileInZip(zip);
    zipClose(zip, nullptr);
    // Both files written by one large write each, so the page cache holds
    // them alike (the zip writer's small writes leave small cache folios,
    // which map more slowly than a file written at once).
    std::ifstream in(g_package, std::ios::binary);
    // The extra parentheses around the first iterator make this a variable; without them it would
    // be read as the declaration of a function.
    std::string zip_bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(g_package.c_str());
    std::ofstream(g_package, std::ios::binary) << zip_bytes;
    setenv("MIVO_WEB_PACKAGE", g_package.c_str(), 1);
}

void RemovePackage()
{
    // The files go first because rmdir removes only an empty directory. Its path is the package's
    // path up to the last slash.
    std::remove(g_package.c_str());
    std::remove(g_extracted.c_str());
    rmdir(g_package.substr(0, g_package.rfind('/')).c_str());
}

}  // namespace

// Three repetitions make the library add aggregate rows, and main looks up the median by names
// such as "BM_PumpPostRun/repeats:3/real_time_median". A change of the options here changes those
// names.
BENCHMARK(BM_PumpPostRun)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_BareLoopPostRun)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PumpDelayedJitter)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BM_BareTimerDelayedJitter)->UseRealTime()->Iterations(2)->Repetitions(3);
BENCHMARK(BM_PackageResourceViaMapper)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_ExtractedFileMmap)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RegionCreateAndMap)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RawMemfdCreateAndMap)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_PresentFrame)->UseRealTime()->Iterations(60)->Repetitions(3);
BENCHMARK(BM_RawUploadAndSwap)->UseRealTime()->Iterations(60)->Repetitions(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    WritePackage();
    GlWindow window;
    if (StartGl(&window)) g_gl = &window;
    MIVO::bench::RunCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // Throughput ratios are the peer's time over the subject's.
    PrintRatioAgainstLimit(collector, "pump post/run throughput vs bare loop", "BM_BareLoopPostRun/repeats:3/real_time_median",
               "BM_PumpPostRun/repeats:3/real_time_median", 0.8, true);
    // This row compares the p99_us counter and not the run time, with the subject over the peer:
    // 120 us against 60 us would be 2.0.
    PrintRatioAgainstLimit(collector, "pump delayed p99 jitter vs bare timerfd",
               "BM_PumpDelayedJitter/iterations:2/repeats:3/real_time_median",
               "BM_BareTimerDelayedJitter/iterations:2/repeats:3/real_time_median", 2.0, false, "p99_us");
    // Peer first, as in the other throughput rows: 9 ms for the raw calls against 10 ms for the
    // presenter gives 0.9.
    PrintRatioAgainstLimit(collector, "present 1080x2340 vs raw upload and swap",
               "BM_RawUploadAndSwap/iterations:60/repeats:3/real_time_median",
               "BM_PresentFrame/iterations:60/repeats:3/real_time_median", 0.9, true);
    PrintRatioAgainstLimit(collector, "package read via mapper vs mmap of extracted file",
               "BM_ExtractedFileMmap/repeats:3/real_time_median", "BM_PackageResourceViaMapper/repeats:3/real_time_median",
               0.9, true);
    // A plain cost ratio again, subject first, so lower is better and false is passed where the
    // throughput rows pass true.
    PrintRatioAgainstLimit(collector, "region create and map vs raw memfd", "BM_RegionCreateAndMap/repeats:3/real_time_median",
               "BM_RawMemfdCreateAndMap/repeats:3/real_time_median", 1.5, false);
    g_gl = nullptr;
    RemovePackage();
    return 0;
}

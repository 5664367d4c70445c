#include "glib_mem_dfx.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "dfx/backtrace.h"
#include "parameters.h"
#include "string_ex.h"
#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002B00, "AVGlibMemDfx"};
constexpr size_t STACK_FRAMES = 256;

#define DFX_LOGE(fmt, ...) \
    MIVO::VuviewDFX::VuLog::Error(LABEL, "{%{public}s():%{public}d} " fmt, __FUNCTION__, __LINE__, ##__VA_ARGS__)

struct AllocRecord {
    uint64_t sequence = 0;
    unsigned int size = 0;
    std::string stack;
    void* mem = nullptr;
};

struct PoolRecord {
    uint64_t sequence = 0;
    uint32_t size = 0;
    uint32_t alignment = 0;
    pid_t tid = 0;
    void* mem = nullptr;
};

struct Settings {
    bool stackBySize = false;
    int32_t stackSize = 0;
    int32_t stackStart = 0;
    int32_t stackEvery = 0;
};

// Process-wide state; built before first use and kept until exit (the
// hooks may still run while other objects are destroyed).
struct State {
    std::mutex mutex;
    std::atomic<bool> enabled{false};
    Settings settings;
    std::unordered_map<void*, AllocRecord> allocations;
    std::unordered_map<void*, PoolRecord> pool;
    uint64_t allocCount = 0;
    uint64_t poolCount = 0;
};

State& GetState()
{
    static State* state = new State();
    return *state;
}

unsigned long Masked(const void* mem)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(mem) & 0xFFFFFFu);
}

// A parameter as text; false when absent, empty or unreadable.
bool ReadParameter(const char* key, std::string& value)
{
    value.clear();
    if (MIVO::system::GetStringParameter(key, value, "") != 0) {
        return false;
    }
    return !value.empty();
}

int32_t NumberOrZero(const std::string& text)
{
    int32_t value = 0;
    return MIVO::StrToInt(text, value) ? value : 0;
}

// Under the state's mutex.
void InitParameter(State& state)
{
    std::string value;
    state.enabled.store(ReadParameter("sys.media.dump.mem.open", value) && value == "TRUE",
                        std::memory_order_relaxed);
    if (ReadParameter("sys.media.dump.mem.size", value)) {
        state.settings.stackSize = NumberOrZero(value);
        state.settings.stackBySize = state.settings.stackSize != 0;
    } else {
        state.settings.stackBySize = false;
    }
    state.settings.stackStart = ReadParameter("sys.media.dump.mem.start", value) ? NumberOrZero(value) : 0;
    state.settings.stackEvery = ReadParameter("sys.media.dump.mem.count", value) ? NumberOrZero(value) : 1;
}

bool StackWanted(const State& state, unsigned int size)
{
    const Settings& s = state.settings;
    if (!s.stackBySize || size != static_cast<unsigned int>(s.stackSize)) {
        return false;
    }
    uint64_t distance = state.allocCount - static_cast<uint64_t>(static_cast<uint32_t>(s.stackStart));
    // No division by a count of 0 or below: only the start allocation.
    if (s.stackEvery <= 0) {
        return distance == 0;
    }
    return distance % static_cast<uint64_t>(s.stackEvery) == 0;
}

// The off path never touches the mutex; the switch is re-checked under it.
bool Active(const State& state, const void* mem)
{
    return mem != nullptr && state.enabled.load(std::memory_order_relaxed);
}

void AppendNumber(std::string& out, uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// GLib looks its hooks up when it loads; a GLib that loaded before this
// library is told to look again.
__attribute__((constructor)) void AnnounceToGlib()
{
    (void)GetState();
    using Reload = void (*)(void);
    auto reload = reinterpret_cast<Reload>(dlsym(RTLD_DEFAULT, "g_mem_dfx_hooks_reload"));
    if (reload != nullptr) {
        reload();
    }
}

}  // namespace

extern "C" {

void GMemAllocDfx(void* mem, unsigned int size)
{
    State& state = GetState();
    if (!Active(state, mem)) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.enabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (state.allocations.count(mem) != 0) {
        DFX_LOGE("the mem 0x%{public}06lX is already allocated", Masked(mem));
        return;
    }
    AllocRecord record;
    record.sequence = state.allocCount;
    record.size = size;
    record.mem = mem;
    if (StackWanted(state, size)) {
        MIVO::VuviewDFX::DfxDumpCatcher catcher;
        if (!catcher.DumpCatch(getpid(), static_cast<int>(syscall(SYS_gettid)), record.stack, STACK_FRAMES, false)) {
            DFX_LOGE("dump error");
        }
    }
    state.allocations.emplace(mem, std::move(record));
    ++state.allocCount;
}

void GMemFreeDfx(void* mem)
{
    State& state = GetState();
    if (!Active(state, mem)) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.enabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (state.allocations.erase(mem) == 0) {
        DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(mem));
    }
}

void GMemPoolAllocDfx(void* mem, unsigned int alignment, unsigned int size)
{
    State& state = GetState();
    if (!Active(state, mem)) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.enabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (state.pool.count(mem) != 0) {
        DFX_LOGE("the mem 0x%{public}06lX is already allocated", Masked(mem));
        return;
    }
    PoolRecord record;
    record.sequence = state.poolCount++;
    record.size = size;
    record.alignment = alignment;
    record.tid = static_cast<pid_t>(syscall(SYS_gettid));
    record.mem = mem;
    state.pool.emplace(mem, record);
}

void GMemPoolFreeDfx(void* mem)
{
    State& state = GetState();
    if (!Active(state, mem)) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.enabled.load(std::memory_order_relaxed)) {
        return;
    }
    if (state.pool.erase(mem) == 0) {
        DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(mem));
    }
}

void GChainMemFreeDfx(void* chain, size_t nextOffset)
{
    State& state = GetState();
    if (!Active(state, chain)) {
        return;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.enabled.load(std::memory_order_relaxed)) {
        return;
    }
    for (void* block = chain; block != nullptr;) {
        void* next = *reinterpret_cast<void* const*>(static_cast<const char*>(block) + nextOffset);
        if (state.allocations.erase(block) == 0) {
            DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(block));
        }
        block = next;
    }
}

}  // extern "C"

void GetGMemDump(std::string& dump)
{
    State& state = GetState();
    std::vector<AllocRecord> records;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        InitParameter(state);
        records.reserve(state.allocations.size());
        for (const auto& entry : state.allocations) {
            records.push_back(entry.second);
        }
    }
    std::sort(records.begin(), records.end(),
              [](const AllocRecord& a, const AllocRecord& b) { return a.sequence < b.sequence; });
    for (const auto& r : records) {
        dump += "count:";
        AppendNumber(dump, r.sequence);
        dump += ";size:";
        AppendNumber(dump, r.size);
        dump += "\n";
        dump += r.stack;
        dump += "\n";
    }
}

void GetGMemPoolDump(std::string& dump)
{
    State& state = GetState();
    std::vector<PoolRecord> records;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        InitParameter(state);
        records.reserve(state.pool.size());
        for (const auto& entry : state.pool) {
            records.push_back(entry.second);
        }
    }
    std::sort(records.begin(), records.end(),
              [](const PoolRecord& a, const PoolRecord& b) { return a.sequence < b.sequence; });
    for (const auto& r : records) {
        dump += "count:";
        AppendNumber(dump, r.sequence);
        dump += ";size:";
        AppendNumber(dump, r.size);
        dump += "\nalignment:";
        AppendNumber(dump, r.alignment);
        dump += "\nlastTid:";
        AppendNumber(dump, static_cast<uint64_t>(r.tid));
        dump += "\n";
    }
}

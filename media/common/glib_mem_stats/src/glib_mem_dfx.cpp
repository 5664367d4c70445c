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

#include "address_table.h"
#include "dfx/backtrace.h"
#include "hook_lock.h"
#include "parameters.h"
#include "string_ex.h"
#include "vulog/log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = {3, 0xD002B00, "AVGlibMemDfx"};
constexpr size_t STACK_FRAMES = 256;

// Lines name the hook that logs them (hookName in scope).
#define DFX_LOGE(fmt, ...) \
    MIVO::VuviewDFX::VuLog::Error(LABEL, "{%{public}s():%{public}d} " fmt, hookName, __LINE__, ##__VA_ARGS__)

struct AllocRecord {
    uint64_t sequence = 0;
    unsigned int size = 0;
    bool hasStack = false;  // its text is in State::stacks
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

}  // namespace

// The switch, read by every hook before anything else: while accounting is
// off a hook is a load and a return. GLib reads the same byte by name before
// it calls a hook at all. Constant-initialised, so it is valid before any
// constructor of this library has run.
extern "C" {
__attribute__((visibility("default"))) std::atomic<bool> GMemDfxSwitch{false};
}
static_assert(sizeof(std::atomic<bool>) == 1 && std::atomic<bool>::is_always_lock_free,
              "GLib reads the switch as one plain byte");

namespace {
std::atomic<bool>& g_enabled = GMemDfxSwitch;

// Process-wide state; built before first use and kept until exit (the
// hooks may still run while other objects are destroyed).
struct State {
    MIVO::Media::HookLock mutex;
    Settings settings;
    MIVO::Media::AddressTable<AllocRecord> allocations;
    MIVO::Media::AddressTable<PoolRecord> pool;
    std::unordered_map<void*, std::string> stacks;  // only for records that carry one
    uint64_t allocCount = 0;
    uint64_t poolCount = 0;
};

__attribute__((always_inline)) inline State& GetState()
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
    g_enabled.store(ReadParameter("sys.media.dump.mem.open", value) && value == "TRUE", std::memory_order_relaxed);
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
inline bool Active(const void* mem)
{
    return __builtin_expect(g_enabled.load(std::memory_order_relaxed), 0) && mem != nullptr;
}

inline bool StillEnabled()
{
    return g_enabled.load(std::memory_order_relaxed);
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

// Each hook's work is in line: GLib calls a hook only while accounting is
// on, so the call is the accounted path itself.
void GMemAllocDfx(void* mem, unsigned int size)
{
    if (!Active(mem)) {
        return;
    }
    const char* hookName = "GMemAllocDfx";
    State& state = GetState();
    std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
    if (!StillEnabled()) {
        return;
    }
    AllocRecord record;
    record.sequence = state.allocCount;
    record.size = size;
    record.mem = mem;
    if (__builtin_expect(StackWanted(state, size), 0)) {
        // Checked before the capture, which is slow and keeps the lock.
        if (state.allocations.Find(mem) != nullptr) {
            DFX_LOGE("the mem 0x%{public}06lX is already allocated", Masked(mem));
            return;
        }
        std::string stack;
        MIVO::VuviewDFX::DfxDumpCatcher catcher;
        if (!catcher.DumpCatch(getpid(), static_cast<int>(syscall(SYS_gettid)), stack, STACK_FRAMES, false)) {
            DFX_LOGE("dump error");
        }
        if (!stack.empty()) {
            record.hasStack = true;
            state.stacks[mem] = std::move(stack);
        }
    }
    if (!state.allocations.Insert(record)) {
        DFX_LOGE("the mem 0x%{public}06lX is already allocated", Masked(mem));
        return;
    }
    ++state.allocCount;
}

void GMemFreeDfx(void* mem)
{
    if (!Active(mem)) {
        return;
    }
    const char* hookName = "GMemFreeDfx";
    State& state = GetState();
    std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
    if (!StillEnabled()) {
        return;
    }
    AllocRecord removed;
    if (!state.allocations.Erase(mem, &removed)) {
        DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(mem));
    } else if (removed.hasStack) {
        state.stacks.erase(mem);
    }
}

void GMemPoolAllocDfx(void* mem, unsigned int alignment, unsigned int size)
{
    if (!Active(mem)) {
        return;
    }
    const char* hookName = "GMemPoolAllocDfx";
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));  // outside the lock
    State& state = GetState();
    std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
    if (!StillEnabled()) {
        return;
    }
    PoolRecord record;
    record.sequence = state.poolCount;
    record.size = size;
    record.alignment = alignment;
    record.tid = tid;
    record.mem = mem;
    if (!state.pool.Insert(record)) {
        DFX_LOGE("the mem 0x%{public}06lX is already allocated", Masked(mem));
        return;
    }
    ++state.poolCount;
}

void GMemPoolFreeDfx(void* mem)
{
    if (!Active(mem)) {
        return;
    }
    const char* hookName = "GMemPoolFreeDfx";
    State& state = GetState();
    std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
    if (!StillEnabled()) {
        return;
    }
    if (!state.pool.Erase(mem)) {
        DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(mem));
    }
}

void GChainMemFreeDfx(void* chain, size_t nextOffset)
{
    if (!Active(chain)) {
        return;
    }
    const char* hookName = "GChainMemFreeDfx";
    State& state = GetState();
    std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
    if (!StillEnabled()) {
        return;
    }
    for (void* block = chain; block != nullptr;) {
        void* next = *reinterpret_cast<void* const*>(static_cast<const char*>(block) + nextOffset);
        AllocRecord removed;
        if (!state.allocations.Erase(block, &removed)) {
            DFX_LOGE("the mem 0x%{public}06lX is already free", Masked(block));
        } else if (removed.hasStack) {
            state.stacks.erase(block);
        }
        block = next;
    }
}

}  // extern "C"

void GetGMemDump(std::string& dump)
{
    State& state = GetState();
    std::vector<AllocRecord> records;
    std::unordered_map<void*, std::string> stacks;
    {
        std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
        InitParameter(state);
        records.reserve(state.allocations.size());
        state.allocations.ForEach([&records](const AllocRecord& record) { records.push_back(record); });
        stacks = state.stacks;
    }
    std::sort(records.begin(), records.end(),
              [](const AllocRecord& a, const AllocRecord& b) { return a.sequence < b.sequence; });
    for (const auto& r : records) {
        dump += "count:";
        AppendNumber(dump, r.sequence);
        dump += ";size:";
        AppendNumber(dump, r.size);
        dump += "\n";
        if (r.hasStack) {
            dump += stacks[r.mem];
        }
        dump += "\n";
    }
}

void GetGMemPoolDump(std::string& dump)
{
    State& state = GetState();
    std::vector<PoolRecord> records;
    {
        std::lock_guard<MIVO::Media::HookLock> lock(state.mutex);
        InitParameter(state);
        records.reserve(state.pool.size());
        state.pool.ForEach([&records](const PoolRecord& record) { records.push_back(record); });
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

#include "hooks.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace MIVO {
namespace Pexa {
namespace Hooks {
namespace {

struct State {
    std::mutex mutex;
    std::set<std::string> nulled;
    bool ownedNulled = false;
    std::map<std::string, int> failures;
    std::vector<std::string> calls;
    std::map<int, std::pair<std::string, Injector>> injectors;
    // Held while injectors run and while one is removed: an adapter going
    // away waits for an injection into it to end. Injectors only post.
    std::mutex injectMutex;
    int nextInjector = 1;
};

// Set while any failure is injected: the usual call asks no lock.
std::atomic<bool> g_anyFailure {false};
std::atomic<bool> g_frameRecording {false};
std::atomic<int> g_frameAvailableDelayMs {0};

State& GetState()
{
    static State* state = new State();  // never destroyed: adapters use it at exit
    return *state;
}

bool IsOwnedAccessor(const std::string& name)
{
    return name.rfind("Create", 0) == 0 || name == "GetResourceAdapter" || name == "GetRootCertDataAdapter" ||
           name == "GetEventHandlerAdapter";
}

}  // namespace

bool IsNulled(const char* accessor)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::string name(accessor);
    return state.nulled.count(name) != 0 || (state.ownedNulled && IsOwnedAccessor(name));
}

void SetNulled(const std::string& accessor, bool nulled)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (nulled) {
        state.nulled.insert(accessor);
    } else {
        state.nulled.erase(accessor);
    }
}

void SetOwnedNulled(bool nulled)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.ownedNulled = nulled;
}

bool ShouldFail(const char* operation)
{
    if (!g_anyFailure.load(std::memory_order_acquire)) {
        return false;
    }
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.failures.find(operation);
    if (it == state.failures.end()) {
        return false;
    }
    if (it->second > 0 && --it->second == 0) {
        state.failures.erase(it);
        g_anyFailure.store(!state.failures.empty(), std::memory_order_release);
    }
    return true;
}

void SetFailure(const std::string& operation, int count)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (count == 0) {
        state.failures.erase(operation);
    } else {
        state.failures[operation] = count;
    }
    g_anyFailure.store(!state.failures.empty(), std::memory_order_release);
}

void Record(const std::string& call)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.push_back(call);
}

std::vector<std::string> Calls()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.calls;
}

void ClearCalls()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.calls.clear();
}

int AddInjector(const std::string& name, Injector injector)
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    int id = state.nextInjector++;
    state.injectors[id] = {name, std::move(injector)};
    return id;
}

void RemoveInjector(int id)
{
    State& state = GetState();
    std::lock_guard<std::mutex> injecting(state.injectMutex);
    std::lock_guard<std::mutex> lock(state.mutex);
    state.injectors.erase(id);
}

bool Inject(const std::string& name, const std::string& event)
{
    // Injectors run outside the state lock: they post to adapter threads,
    // which may record calls.
    State& state = GetState();
    std::lock_guard<std::mutex> injecting(state.injectMutex);
    std::vector<Injector> targets;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        for (auto& entry : state.injectors) {
            if (entry.second.first == name) {
                targets.push_back(entry.second.second);
            }
        }
    }
    bool taken = false;
    for (auto& target : targets) {
        taken = target(event) || taken;
    }
    return taken;
}

void ResetAll()
{
    State& state = GetState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.nulled.clear();
    state.ownedNulled = false;
    state.failures.clear();
    g_anyFailure.store(false, std::memory_order_release);
    g_frameRecording.store(false, std::memory_order_release);
    g_frameAvailableDelayMs.store(0, std::memory_order_release);
    state.calls.clear();
}

void SetFrameRecording(bool on)
{
    g_frameRecording.store(on, std::memory_order_release);
}

bool FrameRecording()
{
    return g_frameRecording.load(std::memory_order_acquire);
}

void SetFrameAvailableDelayMs(int ms)
{
    g_frameAvailableDelayMs.store(ms > 0 ? ms : 0, std::memory_order_release);
}

int FrameAvailableDelayMs()
{
    return g_frameAvailableDelayMs.load(std::memory_order_acquire);
}

}  // namespace Hooks
}  // namespace Pexa
}  // namespace MIVO

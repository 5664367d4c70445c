#include "third_party/blink/v8_script_runner.h"

#include <atomic>
#include <vector>

namespace blink {

namespace {

std::atomic<V8ScriptRunner::CompiledScriptHook> g_hook{nullptr};
std::atomic<V8ScriptRunner::ScriptEventsWanted> g_wanted{nullptr};

// Brackets nest and close in order; quotes and comments hide them.
bool Compiles(const std::string& source)
{
    std::vector<char> open;
    char quote = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        char c = source[i];
        if (quote) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            while (i < source.size() && source[i] != '\n') ++i;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            open.push_back(c == '(' ? ')' : c == '[' ? ']' : '}');
        } else if (c == ')' || c == ']' || c == '}') {
            if (open.empty() || open.back() != c) return false;
            open.pop_back();
        }
    }
    return open.empty() && !quote;
}

}  // namespace

void V8ScriptRunner::SetCompiledClassicScriptHook(CompiledScriptHook hook, ScriptEventsWanted wanted)
{
    g_wanted = wanted;
    g_hook = hook;
}

bool V8ScriptRunner::HasCompiledClassicScriptHook() { return g_hook.load() != nullptr; }

bool V8ScriptRunner::WantsClassicScriptEvents()
{
    if (!g_hook.load()) return false;
    ScriptEventsWanted wanted = g_wanted.load();
    return !wanted || wanted();
}

void V8ScriptRunner::ClassicScriptParsed()
{
    if (CompiledScriptHook hook = g_hook.load()) hook();
}

bool V8ScriptRunner::CompileAndRunScript(const std::string& source)
{
    if (!Compiles(source)) return false;
    if (CompiledScriptHook hook = g_hook.load()) hook();
    return true;
}

}  // namespace blink

// The renderer's classic-script runner as the kit's stub renderer drives
// it: a script compiles when its brackets and quotes balance; a compiled
// script reaches the port's hook just before it runs, on the script's
// thread (the renderer's main thread and its workers alike). In the
// browser's pages the hook runs for each classic script a page reports.
#ifndef ENGINE_KIT_THIRD_PARTY_BLINK_V8_SCRIPT_RUNNER_H
#define ENGINE_KIT_THIRD_PARTY_BLINK_V8_SCRIPT_RUNNER_H

#include <string>

namespace blink {

class V8ScriptRunner {
public:
    using CompiledScriptHook = void (*)();
    // Whether the hook still has a use for parse events; the browser's pages
    // stop asking for them once it has none.
    using ScriptEventsWanted = bool (*)();
    // Any thread; null removes the hook. Without a wanted test the hook
    // wants events while it is installed.
    static void SetCompiledClassicScriptHook(CompiledScriptHook hook, ScriptEventsWanted wanted = nullptr);
    static bool HasCompiledClassicScriptHook();
    static bool WantsClassicScriptEvents();
    // True when the script compiled (and ran).
    static bool CompileAndRunScript(const std::string& source);
    // A page's classic script was parsed: the hook runs (any thread).
    static void ClassicScriptParsed();
};

}  // namespace blink

#endif

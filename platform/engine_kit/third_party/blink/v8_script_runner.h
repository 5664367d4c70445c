// The renderer's classic-script runner as the kit's stub renderer drives
// it: a script compiles when its brackets and quotes balance; a compiled
// script reaches the port's hook just before it runs, on the script's
// thread (the renderer's main thread and its workers alike). In the
// browser's pages the hook runs at each classic script's parse event.
#ifndef ENGINE_KIT_THIRD_PARTY_BLINK_V8_SCRIPT_RUNNER_H
#define ENGINE_KIT_THIRD_PARTY_BLINK_V8_SCRIPT_RUNNER_H

#include <string>

namespace blink {

class V8ScriptRunner {
public:
    using CompiledScriptHook = void (*)();
    // Any thread; null removes the hook.
    static void SetCompiledClassicScriptHook(CompiledScriptHook hook);
    static bool HasCompiledClassicScriptHook();
    // True when the script compiled (and ran).
    static bool CompileAndRunScript(const std::string& source);
    // A page's classic script was parsed: the hook runs (any thread).
    static void ClassicScriptParsed();
};

}  // namespace blink

#endif

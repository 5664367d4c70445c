#ifndef QOLMA_LOGGER_H
#define QOLMA_LOGGER_H

#include <cstdint>
#include <sstream>
#include <string>

namespace qolma {

// The process-wide logger slot and the log statements that feed it. No
// logger is installed by default: non-fatal statements are then dropped
// without evaluating their text, and a fatal one ends the process.
class Logger {
public:
    enum Level : uint8_t { FATAL = 0, ERROR, WARNING, INFO, DEBUG };

    enum Component : uint32_t {
        ALLOC = 0, MM_OBJ_EVENTS, ASSEMBLER, CLASSLINKER, COMMON, CORE, GC, GC_TRIGGER,
        REFERENCE_PROCESSOR, INTERPRETER, FUZZER, COMPILER, QOLMAFILE, MEMORYPOOL, RUNTIME,
        TRACE, DPROF, DEBUGGER, TOOLING, INTEROP, VERIFIER, COMPILATION_QUEUE, DISASSEMBLER,
        ZIPARCHIVE, BYTECODE_OPTIMIZER, AOT, EVENTS, DFX, SCHEDULER, QUICKENER, IRTOC,
        HOTRELOAD, ECMASCRIPT, DEFECT_SCAN_AUX, LAST
    };

    // The platform log call: (0, priority, tag, format, text).
    using MobileLogFunction = int (*)(int, int, const char*, const char*, const char*);

    static constexpr uint64_t ALL_COMPONENTS = (uint64_t {1} << LAST) - 1;

    Logger(Level level, uint64_t components, bool mobile_log_enabled)
        : level_(level), components_(components & ALL_COMPONENTS), mobile_log_enabled_(mobile_log_enabled)
    {
    }
    virtual ~Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The installed logger's output of one line.
    virtual void WriteLine(Level level, Component component, const std::string& line) = 0;

    // Installs logger as the process-wide logger (null removes it). The
    // caller keeps ownership and keeps it alive while installed.
    static void Install(Logger* logger);
    static Logger* Installed();
    static void SetMobileLogFunction(MobileLogFunction function);

    // Decides whether a log statement builds its message. A FATAL statement
    // with no logger installed ends the process (through the fatal handler)
    // before any text is built.
    static bool PrepareStatement(Level level, Component component);

    static void Log(Level level, Component component, const std::string& text);
    static void WriteMobileLog(Level level, const char* tag, const char* text);
    static const char* GetComponentTag(Component component);

    // One message being built; the destructor sends it, and for FATAL ends
    // the process (through the fatal handler) after sending.
    class Message {
    public:
        Message(Level level, Component component, bool print_system_error)
            : level_(level), component_(component), print_system_error_(print_system_error)
        {
        }
        ~Message() noexcept(false);
        Message(const Message&) = delete;
        Message& operator=(const Message&) = delete;

        std::ostream& GetStream() { return stream_; }

    private:
        Level level_;
        Component component_;
        bool print_system_error_;
        std::ostringstream stream_;
    };

private:
    static bool Accepts(const Logger* logger, Level level, Component component);

    Level level_;
    uint64_t components_;
    bool mobile_log_enabled_;
};

// Every fatal report ends through this handler. The default ends the process
// with exit status 1. A harness may install one that throws so that only the
// current run ends; a handler that returns still ends the process.
using FatalHandler = void (*)();
void SetFatalHandler(FatalHandler handler);
[[noreturn]] void EndOnFatal();

// Writes the internal-error line to standard error and aborts.
[[noreturn]] void Unreachable();

}  // namespace qolma

#define QOLMA_LOG_STATEMENT(level, component, print_errno)                                                \
    if (!::qolma::Logger::PrepareStatement(::qolma::Logger::level, ::qolma::Logger::component)) {          \
    } else                                                                                                \
        ::qolma::Logger::Message(::qolma::Logger::level, ::qolma::Logger::component, print_errno).GetStream()

// QOLMA_LOG(ERROR, VERIFIER) << "text"; the text is evaluated only when written.
#define QOLMA_LOG(level, component) QOLMA_LOG_STATEMENT(level, component, false)
// The same, with ": " and the text of the current errno appended.
#define QOLMA_PLOG(level, component) QOLMA_LOG_STATEMENT(level, component, true)

#endif  // QOLMA_LOGGER_H

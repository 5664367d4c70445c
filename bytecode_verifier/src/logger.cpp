/*
 * Filters log statements by level and component, writes accepted text line by line through the
 * installed logger and an optional mobile hook, and ends the process after a fatal message.
 * PrepareStatement decides whether a statement should go ahead; a Message gathers its text and
 * hands it to Logger::Log from its destructor. The logger, the hook and the fatal handler are
 * global atomics that may be null, while g_logger_lock keeps the lines of one message together.
 */
#include "qolma/logger.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "qolma/mutex.h"
#include "qolma/os.h"
#include "qolma/stacktrace.h"

namespace qolma {
namespace {

std::atomic<Logger*> g_logger {nullptr};
std::atomic<Logger::MobileLogFunction> g_mobile_log {nullptr};
std::atomic<FatalHandler> g_fatal_handler {nullptr};

// Constructed after the page-size and trace start-up work; destroyed (and
// checked) at exit.
os::memory::Mutex g_logger_lock __attribute__((init_priority(2003)));

// Indexed by Component, so the order must match the enum. Too few strings would still compile and
// leave null tags at the end.
constexpr const char* COMPONENT_TAGS[Logger::LAST] = {
    "alloc", "mm-obj-events", "assembler", "classlinker", "common", "core", "gc", "gc_trigger",
    "reference_processor", "interpreter", "fuzzer", "compiler", "qolmafile", "memorypool", "runtime",
    "trace", "dprof", "debugger", "tooling", "interop", "verifier", "compilation_queue", "disassembler",
    "ziparchive", "bytecode_optimizer", "AOT", "events", "dfx", "scheduler", "quickener", "irtoc",
    "hotreload", "ECMASCRIPT", "defect_scan_aux",
};

}  // namespace

void SetFatalHandler(FatalHandler handler) { g_fatal_handler.store(handler); }

void EndOnFatal()
{
    FatalHandler handler = g_fatal_handler.load();
    if (handler != nullptr) {
        handler();
    }
    std::_Exit(1);
}

void Unreachable()
{
    std::fputs("This line should be unreachable\n", stderr);
    std::fflush(stderr);
    std::abort();
}

void Logger::Install(Logger* logger) { g_logger.store(logger); }

Logger* Logger::Installed() { return g_logger.load(); }

void Logger::SetMobileLogFunction(MobileLogFunction function) { g_mobile_log.store(function); }

bool Logger::Accepts(const Logger* logger, Level level, Component component)
{
    if (logger == nullptr || logger->level_ < level) {
        return false;
    }
    // FATAL passes whatever the component mask says. For the others the range test guards the
    // shift; component 3, for example, tests the bit with value 8.
    return level == FATAL || (component < LAST && (logger->components_ & (uint64_t {1} << component)) != 0);
}

bool Logger::PrepareStatement(Level level, Component component)
{
    Logger* logger = g_logger.load();
    // A fatal statement skips the filter because Message's destructor is what ends the process;
    // with no logger to print through, the process ends here instead.
    if (level == FATAL) {
        if (logger == nullptr) {
            EndOnFatal();
        }
        return true;
    }
    return Accepts(logger, level, component);
}

void Logger::Log(Level level, Component component, const std::string& text)
{
    if (!Accepts(g_logger.load(), level, component)) {
        return;
    }
    g_logger_lock.Lock();
    Logger* logger = g_logger.load();
    // The installed logger may have changed while this thread waited for the lock, so the filter
    // runs again on the pointer used below.
    if (!Accepts(logger, level, component)) {
        g_logger_lock.Unlock();
        return;
    }
    const char* tag = GetComponentTag(component);
    size_t start = 0;
    while (true) {
        // "a\nb" gives two writes, "a\n" gives "a" and then an empty line, and empty text still
        // gives one empty line.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        logger->WriteLine(level, component, line);
        WriteMobileLog(level, tag, line.c_str());
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    g_logger_lock.Unlock();
}

void Logger::WriteMobileLog(Level level, const char* tag, const char* text)
{
    Logger* logger = g_logger.load();
    MobileLogFunction function = g_mobile_log.load();
    if (logger == nullptr || !logger->mobile_log_enabled_ || function == nullptr) {
        return;
    }
    if (level > DEBUG) {
        Unreachable();
    }
    std::string full_tag = std::string("Lumo ") + tag;
    // The scale is reversed: a level value of 2 is passed as 5. The text goes through "%s" so that
    // percent signs in it are not read as format directives.
    function(0, 7 - static_cast<int>(level), full_tag.c_str(), "%s", text);
}

const char* Logger::GetComponentTag(Component component)
{
    if (component >= LAST) {
        Unreachable();
    }
    return COMPONENT_TAGS[component];
}

// Destructors are noexcept by default; noexcept(false) lets an exception from the fatal handler
// leave instead of calling std::terminate.
Logger::Message::~Message() noexcept(false)
{
    if (print_system_error_) {
        // Saved first, because the stream and string work that follows may change errno.
        int error_number = errno;
        stream_ << ": " << os::Error(error_number).ToString();
    }
    Logger::Log(level_, component_, stream_.str());
    if (level_ == FATAL) {
        std::cerr << "FATAL ERROR" << std::endl;
        std::cerr << "Backtrace [tid=" << os::thread::GetCurrentThreadId() << "]:" << std::endl;
        PrintStack(std::cerr);
        EndOnFatal();
    }
}

std::vector<uint64_t> GetStacktrace() { return {}; }

std::ostream& PrintStack(const std::vector<uint64_t>& /* stacktrace */, std::ostream& out) { return out; }

std::ostream& PrintStack(std::ostream& out) { return PrintStack(GetStacktrace(), out); }

}  // namespace qolma

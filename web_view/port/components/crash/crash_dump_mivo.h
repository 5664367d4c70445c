// Where crash dumps go on this platform and what they are called, and what
// the crash reports carry of the platform.
#ifndef MIVO_PEXA_PORT_CRASH_DUMP_MIVO_H
#define MIVO_PEXA_PORT_CRASH_DUMP_MIVO_H

#include <cstdint>
#include <string>

#include "crash/crash_handler.h"

namespace crash {

// "crashpad.arm64,0.8.0,mivo": the minidumps' debug build string.
std::string DebugBuildString();
extern const char kExceptionCodeHistogram[];         // "Crashpad.ExceptionCode.Mivo"
extern const char kHandlerCrashExceptionCodeHistogram[];  // "Crashpad.HandlerCrash.ExceptionCode.Mivo"

// The kit's temporary directory ("/tmp" without one) and "crashdmps",
// made when missing.
std::string ChildDumpDirectory();
// "<dir>/pexa-<process type>-minidump-<16 hex digits>.dmp".
std::string ChildDumpPath(const std::string& directory, const std::string& process_type, uint64_t random);
// "<dir>/pexa-browser-minidump-<guid>.dmp", the guid as
// "%08x-%04x-%04x-%08x-%08x" of 128 random bits.
std::string BrowserDumpPath(const std::string& directory);
// The browser process's own crash information: type "browser" and the
// platform name.
CrashInfo BrowserCrashInfo();

// The dump-writing step of the kit's crash handler host.
bool WriteChildDump(const CrashReport& report, CrashInfo* info);
void InstallCrashDumpWriting();

}  // namespace crash

#endif  // MIVO_PEXA_PORT_CRASH_DUMP_MIVO_H

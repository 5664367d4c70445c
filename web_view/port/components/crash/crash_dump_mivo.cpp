/*
 * Names and writes the minidumps of crashed child processes and gathers the browser process's own
 * crash information. InstallCrashDumpWriting hands WriteChildDump to the crash handler host; a
 * child's report then passes through directory, file name and write within that one call. The
 * process type must already be in the CrashInfo, since it becomes part of the file name.
 */
#include "port/components/crash/crash_dump_mivo.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/linux_util.h"
#include "base/logging.h"
#include "base/path_service.h"

namespace crash {
namespace {

uint64_t Random64()
{
    uint64_t value = 0;
    // Repeats until one call delivers all 8 bytes, so the value is never partly random.
    while (getrandom(&value, sizeof(value), 0) != static_cast<ssize_t>(sizeof(value))) {
    }
    return value;
}

}  // namespace

const char kExceptionCodeHistogram[] = "Crashpad.ExceptionCode.Mivo";
const char kHandlerCrashExceptionCodeHistogram[] = "Crashpad.HandlerCrash.ExceptionCode.Mivo";

std::string DebugBuildString()
{
    char text[64];
    std::snprintf(text, sizeof(text), "%s.%s,%s,%s", "crashpad", "arm64", "0.8.0", "mivo");
    return text;
}

std::string ChildDumpDirectory()
{
    std::string directory = "/tmp";
    base::FilePath temp;
    if (base::PathService::Get(base::DIR_TEMP, &temp)) directory = temp.value();
    directory += "/crashdmps";
    // EEXIST counts as success, since an earlier dump may have made the directory. Only this last
    // level is made, and the path is returned either way.
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        LOG(ERROR) << "cannot make " << directory << ": errno " << errno;
    }
    return directory;
}

std::string ChildDumpPath(const std::string& directory, const std::string& process_type, uint64_t random)
{
    char name[512];
    // Zero padding keeps the number at 16 digits: type "renderer" and random 0x1f end in
    // "pexa-renderer-minidump-000000000000001f.dmp".
    std::snprintf(name, sizeof(name), "%s/pexa-%s-minidump-%016lx.dmp", directory.c_str(), process_type.c_str(),
                  static_cast<unsigned long>(random));
    return name;
}

std::string BrowserDumpPath(const std::string& directory)
{
    uint32_t words[4];
    while (getrandom(words, sizeof(words), 0) != static_cast<ssize_t>(sizeof(words))) {
    }
    char guid[64];
    // The second word fills both short groups, low half first: 0x12345678 prints as "5678-1234".
    std::snprintf(guid, sizeof(guid), "%08x-%04x-%04x-%08x-%08x", words[0], words[1] & 0xffff, words[1] >> 16, words[2],
                  words[3]);
    return directory + "/pexa-browser-minidump-" + guid + ".dmp";
}

CrashInfo BrowserCrashInfo()
{
    CrashInfo info;
    info.process_type = "browser";
    info.distribution = base::GetLinuxDistro();
    info.annotations["lsb-release"] = info.distribution;
    return info;
}

bool WriteChildDump(const CrashReport& report, CrashInfo* info)
{
    info->distribution = base::GetLinuxDistro();
    info->annotations["lsb-release"] = info->distribution;
    std::string path = ChildDumpPath(ChildDumpDirectory(), info->process_type, Random64());
    bool written = WriteMinidump(path, report, DebugBuildString());
    if (!written) LOG(ERROR) << "Failed to write crash dump for pid " << report.pid;
    RecordSparse(kExceptionCodeHistogram, report.signo);
    // Path and pid are filled in after a failed write too; the return value tells whether the dump
    // was written.
    info->dump_path = path;
    info->pid = report.pid;
    return written;
}

void InstallCrashDumpWriting() { CrashHandlerHost::SetDumpWriter(&WriteChildDump); }

}  // namespace crash

/*
 * Runs gst-launch-1.0 as a child process and turns its exit status, output and resource usage into
 * a LaunchTimes. Launch and LaunchTimed both go through Run and differ only in the quiet flag. Run
 * builds the side's environment, spawns the tool with its stdout on a pipe, reads that pipe to the
 * end and then reaps the child. A failure on the way returns the default LaunchTimes, whose wall
 * of -1 is the error signal.
 */
#include "gst_launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

extern char** environ;

namespace MIVO {
namespace Media {
namespace bench {
namespace {

// Environment of one side: the prefix ahead of Debian, or Debian alone.
std::vector<std::string> SideEnvironment(bool patched, const std::string& registry) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // Inherited GStreamer and library path settings are dropped, so the caller's shell can't steer
    // either side and the entries added below have no duplicates.
    if (entry.rfind("GST_", 0) != 0 && entry.rfind("LD_LIBRARY_PATH=", 0) != 0) env.push_back(entry);
  }
  env.push_back("GST_REGISTRY_1_0=" + registry);
  // gst-launch-1.0's own lines are read back untranslated
  env.push_back("LC_ALL=C");
  // both sides compare the legacy adaptive demuxers, not Debian's newer ones
  env.push_back("GST_PLUGIN_FEATURE_RANK=hlsdemux2:NONE,dashdemux2:NONE,mssdemux2:NONE");
  if (patched) {
    env.push_back("LD_LIBRARY_PATH=" MIVO_GST_LIBDIR);
    env.push_back("GST_PLUGIN_SYSTEM_PATH_1_0=" MIVO_MEDIA_PLUGIN_DIR ":" MIVO_GST_PLUGINDIR
                  ":/usr/lib/x86_64-linux-gnu/gstreamer-1.0");
    env.push_back("GST_PLUGIN_SCANNER_1_0=" MIVO_GST_PREFIX "/libexec/gstreamer-1.0/gst-plugin-scanner");
  } else {
    env.push_back("GST_PLUGIN_SYSTEM_PATH_1_0=/usr/lib/x86_64-linux-gnu/gstreamer-1.0");
  }
  return env;
}

}  // namespace

namespace {

// "Execution ended after H:MM:SS.nnnnnnnnn" in gst-launch-1.0's output, in
// seconds; < 0 when absent.
double ReportedRunTime(const std::string& output) {
  const std::string key = "Execution ended after ";
  size_t at = output.find(key);
  unsigned hours = 0, minutes = 0;
  double seconds = 0;
  // "0:01:02.500000000" gives 0, 1 and 62.5 - 60 = 2.5, so 62.5 in total; a line with fewer than
  // three fields counts as absent.
  if (at == std::string::npos ||
      std::sscanf(output.c_str() + at + key.size(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) {
    return -1;
  }
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// quiet: -q, which leaves out the run time line.
LaunchTimes Run(bool patched, const std::string& description, const std::string& registry, bool quiet) {
  LaunchTimes times;
  std::string tool = patched ? MIVO_GST_PREFIX "/bin/gst-launch-1.0" : "/usr/bin/gst-launch-1.0";
  std::vector<std::string> args = {tool};
  if (quiet) args.push_back("-q");
  // Splits at spaces only, and repeated spaces yield no empty argument. No shell is involved, so
  // "!" needs no quoting, but quotes don't hold a value with spaces together.
  for (size_t start = 0; start < description.size();) {
    size_t end = description.find(' ', start);
    if (end == std::string::npos) end = description.size();
    if (end > start) args.push_back(description.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> env = SideEnvironment(patched, registry);
  std::vector<char*> argv, envp;
  // argv and envp point into the strings of args and env, so neither vector may change before the
  // spawn.
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return times;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  auto begin = std::chrono::steady_clock::now();
  pid_t pid;
  int spawned = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go, or the read loop would never see end of file.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return times;
  }
  // a few lines of state changes: read to the end, then reap
  std::string output;
  char chunk[512];
  for (ssize_t n; (n = read(out[0], chunk, sizeof(chunk))) != 0;) {
    if (n > 0) output.append(chunk, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(out[0]);
  int status = 0;
  struct rusage usage {};
  // Reaping comes after the read loop because a child blocked on a full pipe would never exit.
  // wait4 also delivers the child's rusage.
  wait4(pid, &status, 0, &usage);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return times;
  times.wall = std::chrono::duration<double>(end - begin).count();
  times.playing = ReportedRunTime(output);
  times.switches = usage.ru_nvcsw;
  return times;
}

}  // namespace

double Launch(bool patched, const std::string& description, const std::string& registry) {
  return Run(patched, description, registry, true).wall;
}

LaunchTimes LaunchTimed(bool patched, const std::string& description, const std::string& registry) {
  return Run(patched, description, registry, false);
}

}  // namespace bench
}  // namespace Media
}  // namespace MIVO

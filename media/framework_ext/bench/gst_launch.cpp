#include "gst_launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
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
    if (entry.rfind("GST_", 0) != 0 && entry.rfind("LD_LIBRARY_PATH=", 0) != 0) env.push_back(entry);
  }
  env.push_back("GST_REGISTRY_1_0=" + registry);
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

double Launch(bool patched, const std::string& description, const std::string& registry) {
  std::string tool = patched ? MIVO_GST_PREFIX "/bin/gst-launch-1.0" : "/usr/bin/gst-launch-1.0";
  std::vector<std::string> args = {tool, "-q"};
  for (size_t start = 0; start < description.size();) {
    size_t end = description.find(' ', start);
    if (end == std::string::npos) end = description.size();
    if (end > start) args.push_back(description.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::string> env = SideEnvironment(patched, registry);
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  auto begin = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(end - begin).count();
}

}  // namespace bench
}  // namespace Media
}  // namespace MIVO

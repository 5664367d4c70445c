#include "vuebpf_plugin.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "bounds_checked.h"
#include "logging.h"
#include "trace_file_writer.h"
#include "vuebpf_plugin_config.pb.h"

namespace {
constexpr char TRACER_NAME[] = "vuebpf";
constexpr char TRACER_STARTED[] = "vuebpf server has started.";
constexpr size_t LINE_BUFFER_SIZE = 4096;

std::mutex g_taskMutex;
VuebpfConfig g_protoConfig;
std::shared_ptr<TraceFileWriter> g_splitTraceWriter;
std::string g_tracerPath;  // the binary the session started, also used to stop it

// A bare "vuebpf" is looked up on PATH once, so start and stop run the same
// binary.
std::string ResolveTracer(const std::string& word)
{
    if (word.find('/') != std::string::npos) {
        return word;
    }
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(begin, end - begin);
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + word;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        begin = end + 1;
    }
    return "";
}
}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& cmdLine)
{
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < cmdLine.size()) {
        size_t start = cmdLine.find_first_not_of(' ', pos);
        if (start == std::string::npos) {
            break;
        }
        size_t end = cmdLine.find(' ', start);
        if (end == std::string::npos) {
            end = cmdLine.size();
        }
        words.push_back(cmdLine.substr(start, end - start));
        pos = end;
    }
    return words;
}

bool IsTracerWord(const std::string& word)
{
    const std::string suffix = std::string("/") + TRACER_NAME;
    return word == TRACER_NAME ||
           (word.size() > suffix.size() && word.compare(word.size() - suffix.size(), suffix.size(), suffix) == 0);
}

CommandResult RunCmd(const std::vector<std::string>& argv)
{
    CommandResult result;
    int pipeFds[2] = {-1, -1};
    if (argv.empty() || pipe2(pipeFds, O_CLOEXEC) != 0) {
        PROFILER_LOG_ERROR(LOG_CORE, "VuebpfPlugin::RunCmd: create popen FAILED!");
        return result;
    }
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        PROFILER_LOG_ERROR(LOG_CORE, "VuebpfPlugin::RunCmd: create popen FAILED!");
        return result;
    }
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    result.started = true;
    FILE* stream = fdopen(pipeFds[0], "r");
    if (stream != nullptr) {
        char line[LINE_BUFFER_SIZE];
        while (fgets(line, sizeof(line), stream) != nullptr) {
            result.output += line;
        }
        fclose(stream);
    } else {
        close(pipeFds[0]);
    }
    PROFILER_LOG_INFO(LOG_CORE, "VuebpfPlugin::run command result: %s", result.output.c_str());
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

bool OutFileFits(const std::string& outFile)
{
    // A cut name in the descriptor would make the service read another file.
    return outFile.size() < sizeof(g_pluginModule.outFileName) && outFile.find('\0') == std::string::npos;
}

int VuebpfSessionStart(const uint8_t* configData, uint32_t configSize)
{
    std::lock_guard<std::mutex> guard(g_taskMutex);
    PROFILER_LOG_DEBUG(LOG_CORE, "enter");
    if (configData == nullptr) {
        PROFILER_LOG_ERROR(LOG_CORE, "Parameter error");
        return -1;
    }
    CHECK_TRUE(configSize <= INT32_MAX && g_protoConfig.ParseFromArray(configData, static_cast<int>(configSize)), -1,
               "Parameter parsing failed");
    const std::string& outFile = g_protoConfig.outfile_name();
    CHECK_TRUE(OutFileFits(outFile), -1, "strncpy_s error! outfile is %s", outFile.c_str());
    std::vector<std::string> argv = SplitCommandLine(g_protoConfig.cmd_line());
    CHECK_TRUE(!argv.empty() && IsTracerWord(argv[0]), -1, "cmd_line does not start the tracer: %s",
               g_protoConfig.cmd_line().c_str());
    std::string tracer = ResolveTracer(argv[0]);
    CHECK_TRUE(!tracer.empty(), -1, "tracer %s not found", argv[0].c_str());
    argv[0] = tracer;

    if (!g_protoConfig.split_outfile_name().empty()) {
        g_splitTraceWriter = std::make_shared<TraceFileWriter>(g_protoConfig.split_outfile_name());
        g_splitTraceWriter->WriteStandalonePluginData(
            std::string(g_pluginModule.name) + "_config",
            std::string(reinterpret_cast<const char*>(configData), configSize));
        g_splitTraceWriter->SetTimeSource();
    }
    CHECK_TRUE(strncpy_s(g_pluginModule.outFileName, sizeof(g_pluginModule.outFileName), outFile.c_str(),
                         outFile.size()) == EOK,
               -1, "strncpy_s error! outfile is %s", outFile.c_str());

    for (const char* word : {"--start", "true", "--output_file"}) {
        argv.emplace_back(word);
    }
    argv.push_back(outFile);
    g_tracerPath = tracer;
    CommandResult result = RunCmd(argv);
    CHECK_TRUE(result.started && result.exitStatus == 0 && result.output.find(TRACER_STARTED) != std::string::npos,
               -1, "vuebpf start failed, status %d", result.exitStatus);
    PROFILER_LOG_DEBUG(LOG_CORE, "leave");
    return 0;
}

int VuebpfSessionStop()
{
    std::lock_guard<std::mutex> guard(g_taskMutex);
    PROFILER_LOG_DEBUG(LOG_CORE, "enter");
    bool split = !g_protoConfig.split_outfile_name().empty();
    if (split) {
        CHECK_NOTNULL(g_splitTraceWriter, -1, "%s: writer is nullptr, SetDurationTime failed", "VuebpfSessionStop");
        g_splitTraceWriter->SetDurationTime();
    }
    std::string tracer = g_tracerPath.empty() ? ResolveTracer(TRACER_NAME) : g_tracerPath;
    CHECK_TRUE(!tracer.empty(), -1, "tracer %s not found", TRACER_NAME);
    CommandResult result = RunCmd({tracer, "--stop", "true"});
    bool stopped = result.started && result.exitStatus == 0;
    if (split) {
        CHECK_NOTNULL(g_splitTraceWriter, -1, "%s: writer is nullptr, WriteStandaloneFile failed",
                      "VuebpfSessionStop");
        g_splitTraceWriter->WriteStandalonePluginFile(g_pluginModule.outFileName, g_pluginModule.name,
                                                      g_pluginModule.version, STANDALONE_DATA);
        g_splitTraceWriter->Finish();
        g_splitTraceWriter.reset();
    }
    CHECK_TRUE(stopped, -1, "vuebpf stop failed, status %d", result.exitStatus);
    PROFILER_LOG_DEBUG(LOG_CORE, "leave");
    return 0;
}

namespace {
PluginModuleCallbacks g_callbacks = {
    VuebpfSessionStart,
    nullptr,
    VuebpfSessionStop,
    nullptr,
    nullptr,
    nullptr,
};
}  // namespace

extern "C" {
__attribute__((visibility("default"))) PluginModuleStruct g_pluginModule = {
    &g_callbacks, "vuebpf-plugin", "", PLUGIN_RESULT_BUFFER_SIZE_HINT, true, "/data/local/tmp/vuebpf.data",
};
}

// The eBPF profiler plug-in: runs the vuebpf tracer as a server for the
// session and packs its data file into an optional trace file.
#ifndef MIVO_PROFILER_VUEBPF_PLUGIN_H
#define MIVO_PROFILER_VUEBPF_PLUGIN_H

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_module_api.h"

extern "C" {
extern PluginModuleStruct g_pluginModule;
}

int VuebpfSessionStart(const uint8_t* configData, uint32_t configSize);
int VuebpfSessionStop();

struct CommandResult {
    bool started = false;  // the program could be run at all
    int exitStatus = -1;   // its exit code, -1 when it did not exit normally
    std::string output;    // its whole standard output
};

// True when the output file name fits the descriptor's field whole.
bool OutFileFits(const std::string& outFile);

// Runs argv[0] with argv (no shell) and collects its standard output.
CommandResult RunCmd(const std::vector<std::string>& argv);

// The words of a command line split at blanks; empty words are dropped.
std::vector<std::string> SplitCommandLine(const std::string& cmdLine);
// True when word names the tracer: "vuebpf" or a path ending in "/vuebpf".
bool IsTracerWord(const std::string& word);

#endif  // MIVO_PROFILER_VUEBPF_PLUGIN_H

// What the profiler service reads from a plug-in library: the exported
// descriptor g_pluginModule and its table of six callbacks.
#ifndef MIVO_PROFILER_PLUGIN_MODULE_API_H
#define MIVO_PROFILER_PLUGIN_MODULE_API_H

#include <cstddef>
#include <cstdint>

// This and the next two sizes fix the layout of PluginModuleStruct, so service and plug-ins must
// be built with the same values.
constexpr size_t PLUGIN_MODULE_NAME_MAX = 128;
constexpr size_t PLUGIN_MODULE_VERSION_MAX = 8;
constexpr size_t PLUGIN_OUT_FILE_NAME_MAX = 4096;
constexpr uint32_t PLUGIN_RESULT_BUFFER_SIZE_HINT = 4 * 1024 * 1024;

// Declared ahead because the function types below take a pointer to the struct that holds them.
struct WriterStruct;
using WriteFuncPtr = long (*)(WriterStruct* writer, const void* data, size_t size);
using FlushFuncPtr = bool (*)(WriterStruct* writer);

// The service's writer; plug-ins use only the first two members.
struct WriterStruct {
    // A plain function pointer has no hidden object, so the caller passes the writer itself as the
    // first argument.
    WriteFuncPtr write;
    FlushFuncPtr flush;
};

using PluginSessionStartCallback = int (*)(const uint8_t* configData, uint32_t configSize);
using PluginReportResultCallback = int (*)(uint8_t* buffer, uint32_t bufferSize);
using PluginSessionStopCallback = int (*)();
using PluginRegisterWriterCallback = int (*)(WriterStruct* writer);
using PluginReportBasicDataCallback = int (*)(uint8_t* buffer, uint32_t bufferSize);
using PluginReserved = int (*)();

// Callbacks are found by their position in the struct, so reordering or inserting a member breaks
// plug-ins that are already built.
struct PluginModuleCallbacks {
    PluginSessionStartCallback onPluginSessionStart;
    PluginReportResultCallback onPluginReportResult;
    PluginSessionStopCallback onPluginSessionStop;
    PluginRegisterWriterCallback onRegisterWriterStruct;
    PluginReportBasicDataCallback onReportBasicDataCallback;
    PluginReserved reserved;
};

struct PluginModuleStruct {
    PluginModuleCallbacks* callbacks;
    // With 8-byte pointers name starts at offset 8, version at 136 and resultBufferSizeHint at
    // 144.
    char name[PLUGIN_MODULE_NAME_MAX];
    char version[PLUGIN_MODULE_VERSION_MAX];
    uint32_t resultBufferSizeHint;
    bool isStandaloneFileData;
    char outFileName[PLUGIN_OUT_FILE_NAME_MAX];
};

#endif  // MIVO_PROFILER_PLUGIN_MODULE_API_H

// The GPU driver's worker thread, reported to the resource scheduler when
// the in-process GPU thread has initialised the GPU and again after it has
// stopped.
#ifndef MIVO_PORT_CONTENT_GPU_IN_PROCESS_GPU_THREAD_MIVO_H
#define MIVO_PORT_CONTENT_GPU_IN_PROCESS_GPU_THREAD_MIVO_H

#include <cstdint>
#include <string>

namespace content {

// The id of the first thread of process pid (in "/proc/<pid>/task" order)
// whose comm text contains name; -1 when none does or pid is below 1.
int32_t FindThreadIdByName(int32_t pid, const std::string& name);

// The driver's worker thread of this process: "gpu-work-server", else
// "mali-cmar-backe"; -1 when neither runs.
int32_t FindGpuDriverThread();

// ReportKeyThread (status, getpid, driver thread, 2) when the driver thread
// is found; nothing otherwise. status: 0 after initialisation, 1 after the
// GPU thread stopped.
void ReportGpuDriverThread(int32_t status);

}  // namespace content

#endif

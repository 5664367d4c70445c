// A log sink with no parameter reads and no socket, linked in place of the
// platform log by the benchmark (to isolate what the stream library itself
// costs) and by the fuzz targets (to keep them fast). Lines at or above the
// chosen level are formatted and dropped.
#ifndef MIVO_SENSORS_STREAM_TEST_FREE_LOG_SINK_H
#define MIVO_SENSORS_STREAM_TEST_FREE_LOG_SINK_H

// Minimum level the sink formats; lower lines are dropped at once.
void FreeLogSinkSetLevel(int level);
// What IsPrivateSwitchOn() && !IsDebugOn() answers (default true).
void FreeLogSinkSetMasking(bool masked);

#endif  // MIVO_SENSORS_STREAM_TEST_FREE_LOG_SINK_H

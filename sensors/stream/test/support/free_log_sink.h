#ifndef MIVO_SENSORS_STREAM_BENCH_FREE_LOG_SINK_H
#define MIVO_SENSORS_STREAM_BENCH_FREE_LOG_SINK_H

// Minimum level the free sink formats; lower lines are dropped at once.
void FreeLogSinkSetLevel(int level);

#endif  // MIVO_SENSORS_STREAM_BENCH_FREE_LOG_SINK_H

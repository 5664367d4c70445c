// Input dumps of the buffer sources: the "sys.media.dump.surfacesrc.enable"
// switch and the bounded write of one frame.
#ifndef MIVO_BUFFER_SOURCE_DUMP_H
#define MIVO_BUFFER_SOURCE_DUMP_H

#include <gst/gst.h>

#include <cstdint>
#include <cstdio>

// True when the parameter holds exactly "true"; logs what it read.
bool gst_buffer_source_dump_enabled(GstDebugCategory *category);

// Bytes of one frame of length `length` in a buffer of `capacity` bytes:
// width x height x 4 when that is below the length, else the smaller of
// width x height x 3 / 2 and the length; the length without a size. Never
// more than the capacity, whatever the producer claimed.
size_t gst_buffer_source_dump_size(int64_t length, int32_t width, int32_t height, size_t capacity);

// Writes `size` bytes and flushes; no file, nothing written.
void gst_buffer_source_dump_write(FILE *file, const void *data, size_t size);

#endif

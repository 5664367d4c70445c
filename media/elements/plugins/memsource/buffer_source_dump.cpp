/*
 * Reads the dump switch, works out how many bytes of a frame to dump and appends them to an open
 * file. The functions share no state, and the file stays open after a write, so closing it is left
 * to its owner.
 */
#include "buffer_source_dump.h"

#include <string>

#include "parameters.h"

#define GST_CAT_DEFAULT category

bool gst_buffer_source_dump_enabled(GstDebugCategory *category)
{
    static const char *kKey = "sys.media.dump.surfacesrc.enable";
    std::string value;
    if (MIVO::system::GetStringParameter(kKey, value, "") != 0 || value.empty()) {
        GST_DEBUG("%s", kKey);
        return false;
    }
    GST_DEBUG("sys.media.dump.surfacesrc.enable=%s", value.c_str());
    return value == "true";
}

size_t gst_buffer_source_dump_size(int64_t length, int32_t width, int32_t height, size_t capacity)
{
    uint64_t size = length < 0 ? 0 : static_cast<uint64_t>(length);
    // For 16 x 16 there are 256 pixels: a length of 2000 becomes 1024, 500 becomes 384 and 300
    // stays 300.
    if (width != 0 && height != 0) {
        uint64_t pixels = static_cast<uint64_t>(static_cast<uint32_t>(width)) * static_cast<uint32_t>(height);
        if (pixels * 4 < size) {
            size = pixels * 4;
        } else if (pixels * 3 / 2 < size) {
            size = pixels * 3 / 2;
        }
    }
    return size > capacity ? capacity : static_cast<size_t>(size);
}

void gst_buffer_source_dump_write(FILE *file, const void *data, size_t size)
{
    if (file == nullptr || data == nullptr || size == 0) {
        return;
    }
    (void)fwrite(data, 1, size, file);
    (void)fflush(file);
}

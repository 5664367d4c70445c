// What the parts of the data generator share: an image of bytes with its
// PNG and JPEG writers, and the parts' entry points.
#ifndef FENBENCH_DATAGEN_H_
#define FENBENCH_DATAGEN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Rows top first, `channels` bytes a pixel.
struct Image {
    Image(unsigned int w, unsigned int h, unsigned int c)
        : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, 0)
    {
    }
    uint8_t* at(unsigned int x, unsigned int y) { return &pixels[(static_cast<size_t>(y) * width + x) * channels]; }
    unsigned int width;
    unsigned int height;
    unsigned int channels;
    std::vector<uint8_t> pixels;
};

// 8 bits a channel: gray, RGB or RGBA by the channel count. Both writers
// return false after a message on stderr.
bool write_png(const std::string& path, const Image& image);
// Gray or RGB images only.
bool write_jpeg(const std::string& path, const Image& image, int quality);

// The scene data sets, each in its own file.
bool basic_scene_data(const std::string& dir);
bool effect_scene_data(const std::string& dir);

#endif  // FENBENCH_DATAGEN_H_

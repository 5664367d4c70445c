// The readers and text the buffer ... desktop scenes feed on: the first
// byte picks one, the rest is its input.
//   0: 3DS model, 1: OBJ model (load, normals, texcoords, mesh)
//   2: .jobj model (load checks)
//   3: PNG, 4: JPEG (ImageData::load, then every byte an upload reads)
//   5: kernel text (parse, normalise, convolution shader)
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "image-reader.h"
#include "log.h"
#include "mesh.h"
#include "model.h"
#include "options.h"
#include "scene-effect-2d.h"
#include "scene-jellyfish.h"
#include "texture.h"

namespace {

class SizedCanvas : public Canvas {
public:
    SizedCanvas() : Canvas(800, 600) {}
};

std::string WriteTemp(const uint8_t* data, size_t size)
{
    static std::string path = [] {
        const char* tmp = getenv("TMPDIR");
        return std::string(tmp ? tmp : "/tmp") + "/fenbench_scene_data_fuzz." + std::to_string(getpid());
    }();
    FILE* fp = fopen(path.c_str(), "wb");
    if (!fp) abort();
    if (size) fwrite(data, 1, size, fp);
    fclose(fp);
    return path;
}

void Models(bool is_3ds, const std::string& path)
{
    Model model;
    bool ok = is_3ds ? model.load_3ds(path) : model.load_obj(path);
    if (!ok) return;
    model.calculate_normals();
    model.calculate_texcoords();
    Mesh mesh;
    model.convert_to_mesh(mesh);
    // Every converted vertex has the full format.
    for (const std::vector<float>& v : mesh.vertices()) {
        if (static_cast<int>(v.size()) != mesh.vertex_size()) abort();
    }
}

void Jobj(const std::string& path)
{
    JellyfishPrivate jelly;
    if (!jelly.load_obj(path)) return;
    // What loads, draws inside its buffers.
    for (uint16_t index : jelly.indices()) {
        if (index >= jelly.positions().size()) abort();
    }
}

void Image(bool png, const std::string& path)
{
    std::unique_ptr<ImageReader> reader(png ? static_cast<ImageReader*>(new PNGReader(path))
                                            : static_cast<ImageReader*>(new JPEGReader(path)));
    // Larger images only test the allocator.
    if (reader->error() || static_cast<uint64_t>(reader->width()) * reader->height() > (1u << 22)) return;
    ImageData image;
    if (!image.load(*reader)) return;
    size_t bytes = static_cast<size_t>(image.width) * image.height * image.bpp;
    unsigned int sum = 0;
    for (size_t i = 0; i < bytes; i++) sum += image.pixels[i];
    volatile unsigned int sink = sum;
    (void)sink;
}

void Kernel(const std::string& text)
{
    std::vector<float> kernel;
    unsigned int width = 0, height = 0;
    if (!effect2d::parse_matrix(text, kernel, width, height)) return;
    if (kernel.size() > 4096) return;
    effect2d::normalize(kernel);
    effect2d::kernel_printout(kernel, width);
    static SizedCanvas canvas;
    effect2d::create_convolution_fragment_shader(canvas, kernel, width, height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        Options::data_path = FENBENCH_DATA_DIR;
        // The readers log every malformed input to stderr; run with
        // -close_fd_mask=2 for quiet.
        Log::init("fuzz", false);
        return true;
    }();
    (void)once;
    if (size < 1) return 0;
    uint8_t which = data[0] % 6;
    const uint8_t* body = data + 1;
    size_t length = size - 1;
    if (which == 5) {
        Kernel(std::string(reinterpret_cast<const char*>(body), length));
        return 0;
    }
    std::string path = WriteTemp(body, length);
    switch (which) {
        case 0: Models(true, path); break;
        case 1: Models(false, path); break;
        case 2: Jobj(path); break;
        case 3: Image(true, path); break;
        case 4: Image(false, path); break;
    }
    unlink(path.c_str());
    return 0;
}

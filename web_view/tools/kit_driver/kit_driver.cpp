// The kit driver: each command calls the kit's interfaces as the kit would
// and checks what comes out; the commands live in kit_driver_lib.
//   gpu-decode --clip <file>      decode through the GPU media client
//   media play --clip <file> ...  play through the platform-player renderer
//   verify --host <name> --chain <pem> [--roots <pem>]
//   frame --url <url> [--size <w>x<h>]
//                                 a page on begin frames into an X window
//   clipboard --text <t> [--html <h>] [--image <w>x<h>]
//                                 records to and from the pasteboard
//   renderer [--stub <program>]   a renderer stub through the launcher
// A relative clip name is looked for in the build's clip directories too.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/logging.h"
#include "tools/kit_driver/cert_verify.h"
#include "tools/kit_driver/clipboard_move.h"
#include "tools/kit_driver/gpu_decode.h"
#include "tools/kit_driver/media_play.h"
#include "tools/kit_driver/page_frame.h"
#include "tools/kit_driver/renderer_start.h"

namespace {

std::string FindClip(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 || name.empty() || name[0] == '/') return name;
    return std::string(GPU_DECODE_CLIPS) + "/" + name;
}

std::string FindMediaClip(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0 || name.empty() || name[0] == '/') return name;
    return std::string(MEDIA_CLIPS) + "/" + name;
}

}  // namespace

int main(int argc, char** argv)
{
    logging::SetMinLogLevel(logging::LOGGING_ERROR);
    if (argc == 4 && std::strcmp(argv[1], "gpu-decode") == 0 && std::strcmp(argv[2], "--clip") == 0) {
        return kit_driver::GpuDecode(FindClip(argv[3]));
    }
    if (argc >= 5 && argc % 2 == 1 && std::strcmp(argv[1], "media") == 0 && std::strcmp(argv[2], "play") == 0 &&
        std::strcmp(argv[3], "--clip") == 0) {
        kit_driver::PlayControl control;
        for (int i = 5; i + 1 < argc; i += 2) {
            char* end = nullptr;
            double value = std::strtod(argv[i + 1], &end);
            bool number = end && *end == '\0' && end != argv[i + 1] && std::isfinite(value);
            if (number && std::strcmp(argv[i], "--rate") == 0) {
                control.rate = value;
            } else if (number && std::strcmp(argv[i], "--start-ms") == 0 && value >= 0 && value <= 1e9) {
                control.start_ms = static_cast<int64_t>(value);
            } else if (number && std::strcmp(argv[i], "--volume") == 0) {
                control.volume = static_cast<float>(value);
            } else {
                std::fprintf(stderr, "kit_driver: bad option %s %s\n", argv[i], argv[i + 1]);
                return 2;
            }
        }
        // The renderer's own lines ("media player Initialize ok") are info.
        logging::SetMinLogLevel(logging::LOGGING_INFO);
        std::string clip = FindMediaClip(argv[4]);
        return kit_driver::MediaPlay(clip, clip.substr(0, clip.rfind('.')) + ".y", control);
    }
    if ((argc == 6 || argc == 8) && std::strcmp(argv[1], "verify") == 0 && std::strcmp(argv[2], "--host") == 0 &&
        std::strcmp(argv[4], "--chain") == 0 && (argc == 6 || std::strcmp(argv[6], "--roots") == 0)) {
        return kit_driver::VerifyChain(argv[3], argv[5], argc == 8 ? argv[7] : "/etc/ssl/certs/ca-certificates.crt");
    }
    if ((argc == 4 || argc == 6) && std::strcmp(argv[1], "frame") == 0 && std::strcmp(argv[2], "--url") == 0) {
        int width = 320, height = 240;
        char end = 0;
        if (argc == 6 && (std::strcmp(argv[4], "--size") != 0 ||
                          std::sscanf(argv[5], "%dx%d%c", &width, &height, &end) != 2 || width < 1 || height < 1 ||
                          width > 4096 || height > 4096)) {
            std::fprintf(stderr, "kit_driver: bad size %s\n", argv[argc - 1]);
            return 2;
        }
        return kit_driver::PageFrame(argv[3], width, height);
    }
    if (argc >= 4 && argc % 2 == 0 && std::strcmp(argv[1], "clipboard") == 0 && std::strcmp(argv[2], "--text") == 0) {
        kit_driver::ClipboardContent content;
        content.text = argv[3];
        for (int i = 4; i + 1 < argc; i += 2) {
            char end = 0;
            if (std::strcmp(argv[i], "--html") == 0) {
                content.html = argv[i + 1];
            } else if (std::strcmp(argv[i], "--image") != 0 ||
                       std::sscanf(argv[i + 1], "%dx%d%c", &content.image_width, &content.image_height, &end) != 2 ||
                       content.image_width < 1 || content.image_height < 1 || content.image_width > 8192 ||
                       content.image_height > 8192) {
                std::fprintf(stderr, "kit_driver: bad option %s %s\n", argv[i], argv[i + 1]);
                return 2;
            }
        }
        return kit_driver::MoveClipboard(content);
    }
    if (argc >= 2 && std::strcmp(argv[1], "renderer") == 0 &&
        (argc == 2 || (argc == 4 && std::strcmp(argv[2], "--stub") == 0))) {
        return kit_driver::StartRenderer(argc == 4 ? argv[3] : PEXA_RENDERER_STUB);
    }
    std::fprintf(stderr, "usage: kit_driver gpu-decode --clip <file>\n"
                         "       kit_driver renderer [--stub <program>]\n"
                         "       kit_driver clipboard --text <t> [--html <h>] [--image <w>x<h>]\n"
                         "       kit_driver frame --url <url> [--size <w>x<h>]\n"
                         "       kit_driver verify --host <name> --chain <pem> [--roots <pem>]\n"
                         "       kit_driver media play --clip <file> [--rate <r>] [--start-ms <ms>] [--volume <v>]\n");
    return 2;
}

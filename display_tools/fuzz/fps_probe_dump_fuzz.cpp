// fps_probe's dump parsing: the input's first byte picks the dump kind
// (window list, frame timestamps, display name), the rest is the output.
#define FPS_PROBE_NO_MAIN
#include "../fps_probe.cpp"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FILE* fp = fmemopen(const_cast<char*>(text.data()), text.size() ? text.size() : 1, "r");
    if (fp == nullptr) {
        return 0;
    }
    switch (data[0] % 3) {
        case 0: {
            std::vector<DumpEntity> entities;
            std::string focus = "-1";
            ReadWindowList(fp, entities, focus);
            FocusedWindow(entities, focus);
            break;
        }
        case 1: {
            FpsInfo info;
            info.frames.push_back(1100000000);
            FpsConfig cfg;
            cfg.lastTimestamp = info.frames.back();
            ReadFrames(fp, info, cfg);
            DecideFps(info, cfg);
            break;
        }
        default:
            DisplayNameOf(text);
            break;
    }
    fclose(fp);
    return 0;
}

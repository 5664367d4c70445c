// Option strings: visual configs, sizes, precisions, positions, splits
// and number conversions.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "gl-visual-config.h"
#include "main-loop.h"
#include "options.h"
#include "shader-source.h"
#include "util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static initialiser runs once per process, so stdout is redirected on the first input
    // only.
    static bool quiet = (freopen("/dev/null", "w", stdout) != nullptr);
    (void)quiet;
    // Without a first byte there is no delimiter to read, and size - 1 would wrap to a huge
    // length.
    if (size < 1) {
        return 0;
    }
    // The first byte is the delimiter and the rest the text: ",a,b" splits "a,b" at commas.
    char delim = static_cast<char>(data[0]);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    GLVisualConfig config(text);
    config.match_score(GLVisualConfig());
    std::pair<int, int> dims(800, 600);
    parse_size(text, dims);
    ShaderSource::Precision precision(text);
    MainLoopDecoration::vec2_from_pos_string(text);
    // Every mode number from 0 to 3 gets the same text and a fresh result vector.
    for (int mode = 0; mode < 4; mode++) {
        std::vector<std::string> pieces;
        Util::split(text, delim, pieces, static_cast<Util::SplitMode>(mode));
    }
    Util::fromString<int>(text);
    Util::fromString<unsigned int>(text);
    Util::fromString<float>(text);
    Util::fromString<double>(text);
    frame_end_from_str(text);
    return 0;
}

// Requested or actual colour, depth, stencil and buffer sizes in bits.
#ifndef FENBENCH_GL_VISUAL_CONFIG_H_
#define FENBENCH_GL_VISUAL_CONFIG_H_

#include <string>

class GLVisualConfig {
public:
    GLVisualConfig() : red(1), green(1), blue(1), alpha(1), depth(1), stencil(0), buffer(1) {}
    GLVisualConfig(int r, int g, int b, int a, int d, int s, int buf)
        : red(r), green(g), blue(b), alpha(a), depth(d), stencil(s), buffer(buf)
    {
    }
    // Text form "r=8:g=8:b=8:a=0:d=24:s=0:buf=32" (any order, any subset).
    explicit GLVisualConfig(const std::string& s);

    // How well this config matches target; higher is better.
    int match_score(const GLVisualConfig& target) const;

    int red;
    int green;
    int blue;
    int alpha;
    int depth;
    int stencil;
    int buffer;

private:
    int score_component(int component, int target, int scale) const;
};

#endif  // FENBENCH_GL_VISUAL_CONFIG_H_

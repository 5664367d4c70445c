/*
 * Parses a requested framebuffer layout from text and scores actual layouts against it. GLStateEGL
 * takes the candidate with the highest sum.
 */
#include "gl-visual-config.h"

#include <vector>

#include "log.h"
#include "util.h"

// Delegating first sets the defaults, which remain for keys not given. A repeated key takes its
// last value, and an unknown key is dropped silently.
GLVisualConfig::GLVisualConfig(const std::string& s) : GLVisualConfig()
{
    std::vector<std::string> elems;
    Util::split(s, ':', elems, Util::SplitModeNormal);
    for (const std::string& item : elems) {
        std::vector<std::string> opt;
        Util::split(item, '=', opt, Util::SplitModeNormal);
        if (opt.size() != 2) {
            Log::info("Warning: ignoring invalid option string '%s' in GLVisualConfig description\n", item.c_str());
            continue;
        }
        const std::string& key = opt[0];
        int value = Util::fromString<int>(opt[1]);
        if (key == "r" || key == "red") red = value;
        else if (key == "g" || key == "green") green = value;
        else if (key == "b" || key == "blue") blue = value;
        else if (key == "a" || key == "alpha") alpha = value;
        else if (key == "d" || key == "depth") depth = value;
        else if (key == "s" || key == "stencil") stencil = value;
        else if (key == "buf" || key == "buffer") buffer = value;
    }
}

int GLVisualConfig::match_score(const GLVisualConfig& target) const
{
    int score = 0;
    score += score_component(red, target.red, 4);
    score += score_component(green, target.green, 4);
    score += score_component(blue, target.blue, 4);
    score += score_component(alpha, target.alpha, 4);
    score += score_component(depth, target.depth, 1);
    // Scale 0 makes a differing non-zero stencil size worth 0, though the -1000 penalty for
    // present against absent still applies.
    score += score_component(stencil, target.stencil, 0);
    score += score_component(buffer, target.buffer, 1);
    return score;
}

int GLVisualConfig::score_component(int component, int target, int scale) const
{
    static const int MAXIMUM_COMPONENT_SCORE = 32;
    static const int UNACCEPTABLE_COMPONENT_PENALTY = -1000;
    // One side wants the component and the other lacks it. At -1000, this outweighs the at most 32
    // points of an exact match.
    if ((component > 0 && target == 0) || (component == 0 && target > 0)) {
        return UNACCEPTABLE_COMPONENT_PENALTY;
    }
    if (component == target) {
        return MAXIMUM_COMPONENT_SCORE;
    }
    // Applies to the colour channels, which use scale 4: 10 red bits for a target of 8 are
    // penalized.
    if (component > 8 && target <= 8 && scale > 1) {
        return UNACCEPTABLE_COMPONENT_PENALTY;
    }
    // Extra bits add and missing bits subtract: depth 24 for 16 gives 8, red 5 for 8 gives -12.
    return scale * (component - target);
}

// The validation pixels of the shading, texture, pulsar and loop scenes,
// through the fenbench program on Xvfb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

TEST(EffectScenesValidation, ReferencePixels)
{
    const std::vector<std::string> validated = {
        "shading:shading=gouraud", "shading:shading=blinn-phong-inf", "shading:shading=phong",
        "texture:texture-filter=nearest", "texture:texture-filter=linear", "texture:texture-filter=linear-shader",
        "texture:texture-filter=mipmap", "pulsar:quads=5:texture=false:light=false",
        "loop:vertex-steps=5:fragment-steps=5:fragment-loop=false",
        "loop:vertex-steps=5:fragment-steps=5:fragment-uniform=false",
        "loop:vertex-steps=5:fragment-steps=5:fragment-uniform=true"};
    const std::vector<std::string> unknown = {"shading:shading=cel", "shading:shading=phong:num-lights=01",
                                              "terrain", "shadow", "refract"};
    std::vector<std::string> argv{FENBENCH_BIN, "-d", "--validate"};
    for (const std::string& b : validated) argv.insert(argv.end(), {"-b", b});
    for (const std::string& b : unknown) argv.insert(argv.end(), {"-b", b});
    // The child's leak report would be Mesa's shader compiler, unloaded
    // at exit; this test is about its pixels.
    fenbench_test::RunResult r = fenbench_test::Run(argv, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(0, r.status) << r.err;
    std::vector<std::string> results;
    for (const std::string& line : fenbench_test::Lines(r.out)) {
        if (line.find(" Validation: ") != std::string::npos) results.push_back(line);
    }
    ASSERT_EQ(validated.size() + unknown.size(), results.size()) << r.out;
    for (size_t i = 0; i < results.size(); i++) {
        const char* want = i < validated.size() ? " Validation: Success" : " Validation: Unknown";
        EXPECT_NE(std::string::npos, results[i].find(want)) << results[i];
    }
}

}  // namespace

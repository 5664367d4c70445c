// Shader text assembly: precision headers, insertions and replacement.
#include <gtest/gtest.h>

#include "log.h"
#include "shader-source.h"
#include "test_support.h"

namespace {

// The part of the header that both shader types share. It leaves out the opening #if line, because
// that line depends on the type: a vertex shader tests GL_ES alone, a fragment shader also
// GL_FRAGMENT_PRECISION_HIGH. Each expectation therefore puts its own first line in front.
const std::string kMacros =
    "#define HIGHP_OR_DEFAULT highp\n#else\n#define HIGHP_OR_DEFAULT\n#endif\n"
    "#if defined(GL_ES)\n#define MEDIUMP_OR_DEFAULT mediump\n#else\n#define MEDIUMP_OR_DEFAULT\n#endif\n";

class ShaderSourceTest : public ::testing::Test {
protected:
    // The default precision is static state of ShaderSource, so it outlives a test. Clearing it
    // before and after keeps the "high" set by one test out of the exact header texts expected by
    // the others.
    void SetUp() override { ShaderSource::default_precision(ShaderSource::Precision()); }
    void TearDown() override { ShaderSource::default_precision(ShaderSource::Precision()); }
};

TEST_F(ShaderSourceTest, PrecisionHeaders)
{
    // No type is given here, so the header has to follow from the contents: gl_Position selects
    // the vertex form, and gl_FragColor below the fragment form. Only the fragment form gets a
    // default float precision statement.
    ShaderSource vertex;
    vertex.append("void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_EQ("#if defined(GL_ES)\n" + kMacros + "void main() { gl_Position = vec4(0.0); }\n", vertex.str());

    ShaderSource fragment;
    fragment.append("void main() { gl_FragColor = vec4(0.0); }\n");
    EXPECT_EQ("#if defined(GL_ES) && defined(GL_FRAGMENT_PRECISION_HIGH)\n" + kMacros +
                  "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main() { gl_FragColor = vec4(0.0); }\n",
              fragment.str());

    ShaderSource high;
    high.append("gl_FragColor");
    // The fields stand for int, float, sampler2D and samplerCube in that order, and an empty one
    // keeps its default. So only float changes, and in a fragment shader highp is guarded with a
    // mediump fallback.
    high.precision(ShaderSource::Precision(",high,,"));
    EXPECT_EQ("#if defined(GL_ES) && defined(GL_FRAGMENT_PRECISION_HIGH)\n" + kMacros +
                  "#ifdef GL_ES\n#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\n"
                  "precision mediump float;\n#endif\n#endif\ngl_FragColor",
              high.str());

    // With an explicit type and no appended text, str() is the header alone. The fourth field,
    // "default", yields no statement, and highp needs no fallback guard in a vertex shader.
    ShaderSource mixed(ShaderSource::ShaderTypeVertex);
    mixed.precision(ShaderSource::Precision("low,medium,high,default"));
    EXPECT_EQ("#if defined(GL_ES)\n" + kMacros +
                  "#ifdef GL_ES\nprecision lowp int;\nprecision mediump float;\nprecision highp sampler2D;\n"
                  "#endif\n",
              mixed.str());
}

TEST_F(ShaderSourceTest, PrecisionTextAndDefaults)
{
    // A list shorter than four fields fills from the left and leaves the rest at Default.
    ShaderSource::Precision p("low,medium");
    EXPECT_EQ(ShaderSource::PrecisionValueLow, p.int_precision);
    EXPECT_EQ(ShaderSource::PrecisionValueMedium, p.float_precision);
    EXPECT_EQ(ShaderSource::PrecisionValueDefault, p.sampler2d_precision);
    EXPECT_EQ(ShaderSource::PrecisionValueDefault, p.samplercube_precision);

    // Setting with ShaderTypeUnknown applies the value to both the vertex and the fragment
    // defaults.
    ShaderSource::default_precision(ShaderSource::Precision("high"), ShaderSource::ShaderTypeUnknown);
    EXPECT_EQ(ShaderSource::PrecisionValueHigh,
              ShaderSource::default_precision(ShaderSource::ShaderTypeVertex).int_precision);
    EXPECT_EQ(ShaderSource::PrecisionValueHigh,
              ShaderSource::default_precision(ShaderSource::ShaderTypeFragment).int_precision);
    // Reading with ShaderTypeUnknown, or with a value outside the enum such as 9, gives a plain
    // default Precision instead of the one just stored.
    EXPECT_EQ(ShaderSource::PrecisionValueDefault,
              ShaderSource::default_precision(ShaderSource::ShaderTypeUnknown).int_precision);
    EXPECT_EQ(ShaderSource::PrecisionValueDefault,
              ShaderSource::default_precision(static_cast<ShaderSource::ShaderType>(9)).int_precision);
}

TEST_F(ShaderSourceTest, TypeInference)
{
    // When both built-ins occur, the fragment type wins.
    ShaderSource both;
    both.append("gl_Position gl_FragColor");
    EXPECT_EQ(ShaderSource::ShaderTypeFragment, both.type());

    // Debug lines must be switched on first, or the message checked below would not be printed.
    Log::init("test", true);
    ShaderSource neither;
    neither.append("void f() {}");
    fenbench_test::FdCapture out(1);
    EXPECT_EQ(ShaderSource::ShaderTypeUnknown, neither.type());
    // The second call repeats the message, which shows that a failed inference is not remembered:
    // type() searches the text again.
    EXPECT_EQ(ShaderSource::ShaderTypeUnknown, neither.type());
    std::string text = out.Take();
    Log::init("test", false);
    EXPECT_EQ("Debug: Cannot infer shader type from contents. Leaving it Unknown.\n"
              "Debug: Cannot infer shader type from contents. Leaving it Unknown.\n",
              text);
}

TEST_F(ShaderSourceTest, ConstantsAndInsertions)
{
    ShaderSource s(ShaderSource::ShaderTypeVertex);
    s.append("void main()\n{\n}\n");
    s.add_const("Foo", 0.25f);
    s.add_const("V", LibMatrix::vec3(1, 2, 3), "main");
    std::vector<float> arr{0.5f, 1.5f};
    // With both function names empty this call adds nothing. The expected text holds one
    // declaration and one set of initialisers, and those come from the next call.
    s.add_array("A", arr, "", "");
    s.add_array("A", arr, "main", "");
    std::string text = s.str();
    text = text.substr(text.find("float A"));
    // Each insertion goes to the start of its place, so later ones stand above earlier ones: A
    // precedes Foo at global level, and its initialisers precede V inside main.
    EXPECT_EQ("float A[2];\nconst float Foo = 0.250000;\nvoid main()\n{\nA[0] = 0.500000;\nA[1] = 1.500000;\n"
              "const vec3 V = vec3(1.000000, 2.000000, 3.000000);\n}\n",
              text);

    ShaderSource guarded(ShaderSource::ShaderTypeFragment);
    // A global constant has to go after an existing precision block, not at the very top of the
    // text.
    guarded.append("#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main() {}\n");
    guarded.add_const("Bar", LibMatrix::vec2(1, 0));
    EXPECT_NE(std::string::npos,
              guarded.str().find("#endif\nconst vec2 Bar = vec2(1.000000, 0.000000);\nvoid main() {}\n"));

    ShaderSource m(ShaderSource::ShaderTypeVertex);
    LibMatrix::mat3 mat(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The elements are written in the order the constructor took them, three to a line.
    m.add_const("M", mat);
    EXPECT_NE(std::string::npos,
              m.str().find("const mat3 M = mat3(1.000000, 2.000000, 3.000000,\n4.000000, 5.000000, 6.000000,\n"
                           "7.000000, 8.000000, 9.000000\n);\n"));
}

TEST_F(ShaderSourceTest, ReplaceEndsWhenInsertionHoldsPattern)
{
    ShaderSource s(ShaderSource::ShaderTypeVertex);
    s.append("$A$ x $A$");
    // The replacement contains the pattern, so a search that started again from the beginning
    // would find its own output forever. It has to resume behind the inserted text. The 13
    // characters compared below are 5 + 3 + 5, which cuts off the header.
    s.replace("$A$", "[$A$]");
    std::string text = s.str();
    EXPECT_EQ("[$A$] x [$A$]", text.substr(text.size() - 13));

    ShaderSource loops(ShaderSource::ShaderTypeVertex);
    loops.append("for (int i = 0; i < $NLOOPS$; i++) $NLOOPS$");
    loops.replace("$NLOOPS$", "5");
    text = loops.str();
    EXPECT_EQ("\nfor (int i = 0; i < 5; i++) 5", text.substr(text.size() - 30));
}

TEST_F(ShaderSourceTest, MissingFileLogsAndAddsNothing)
{
    // The file is read in the constructor, so the capture must already be running.
    fenbench_test::FdCapture err(2);
    ShaderSource s("/nonexistent/x.vert", ShaderSource::ShaderTypeVertex);
    EXPECT_EQ("Error: Failed to open \"/nonexistent/x.vert\"\n", err.Take());
    EXPECT_EQ("#if defined(GL_ES)\n" + kMacros, s.str());

    fenbench_test::TempDir dir;
    // The last line has no newline in the file but gains one in the source, since loading works
    // line by line.
    std::string path = dir.Write("a.vert", "line1\nline2");
    ShaderSource f(path);
    EXPECT_NE(std::string::npos, f.str().find("line1\nline2\n"));
}

}  // namespace

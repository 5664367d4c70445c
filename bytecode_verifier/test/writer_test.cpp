// The writer's own encodings and the script-module layout, read back by the
// verifier and by qexo_asm.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>

#include "harness.h"
#include "qexo/writer.h"

namespace qolma::testing {
namespace {

std::vector<uint8_t> Uleb(uint32_t value)
{
    std::vector<uint8_t> out;
    qexo::encode::Uleb128(&out, value);
    return out;
}

std::vector<uint8_t> Sleb(int32_t value)
{
    std::vector<uint8_t> out;
    qexo::encode::Sleb128(&out, value);
    return out;
}

TEST(WriterEncodingTest, Leb128Forms)
{
    EXPECT_EQ(Uleb(0), (std::vector<uint8_t> {0x00}));
    EXPECT_EQ(Uleb(128), (std::vector<uint8_t> {0x80, 0x01}));
    EXPECT_EQ(Uleb(0xF0000000), (std::vector<uint8_t> {0x80, 0x80, 0x80, 0x80, 0x0F}));
    EXPECT_EQ(Sleb(-1), (std::vector<uint8_t> {0x7F}));
    EXPECT_EQ(Sleb(-64), (std::vector<uint8_t> {0x40}));
    EXPECT_EQ(Sleb(63), (std::vector<uint8_t> {0x3F}));
    EXPECT_EQ(Sleb(64), (std::vector<uint8_t> {0xC0, 0x00}));
    EXPECT_EQ(Sleb(-128), (std::vector<uint8_t> {0x80, 0x7F}));
    EXPECT_EQ(Sleb(INT32_MIN), (std::vector<uint8_t> {0x80, 0x80, 0x80, 0x80, 0x78}));
    std::vector<uint8_t> text;
    qexo::encode::String(&text, "ab");
    EXPECT_EQ(text, (std::vector<uint8_t> {0x05, 'a', 'b', 0}));
}

TEST(WriterEncodingTest, MisusedOperandsAreErrors)
{
    qexo::Writer writer;
    qexo::CodeBuilder code(&writer);
    code.Emit(0x4D, {qexo::Reg(1)});       // IMM8 given a register
    code.Emit(0x44, {qexo::Reg(1)});       // V4_V4 needs two
    code.Emit(0xDC);                       // undefined
    code.Emit(0x4D, {qexo::Target("nowhere")});
    code.Finish();
    EXPECT_EQ(writer.Errors().size(), 4U);
    qexo::Image image;
    EXPECT_FALSE(writer.Build(&image));
}

TEST(ScriptModuleTest, LayoutOfTheEmbeddedPayloads)
{
    qexo::ScriptModuleSpec spec;
    spec.source_path = "app/ability/ability_stage.js";
    qexo::Writer scratch;
    qexo::CodeBuilder code(&scratch);
    code.Emit(0x00).Emit(0x64);
    spec.functions.push_back({"func_main_0", {{}, 2, 3, code.Finish(), 0, {}}});
    spec.functions.push_back({"AbilityStage", {{}, 1, 1, {0x64}, 0, {}}});
    qexo::Image image;
    ASSERT_TRUE(qexo::BuildScriptModule(spec, &image));

    const auto& b = image.bytes;
    ASSERT_GE(b.size(), 60U);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), std::string("QOLMA\0\0\0", 8));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 12, b.begin() + 16), (std::vector<uint8_t> {11, 0, 2, 0}));
    EXPECT_EQ(image.Get32(qexo::header::FILE_SIZE), b.size());
    EXPECT_EQ(image.Get32(qexo::header::FOREIGN_SIZE), 21U);
    EXPECT_EQ(image.Get32(qexo::header::NUM_CLASSES), 5U);
    EXPECT_EQ(image.Get32(qexo::header::CLASS_IDX_OFF), 60U);
    EXPECT_EQ(image.Get32(qexo::header::LITERALARRAY_IDX_OFF), 80U);
    EXPECT_EQ(image.Get32(qexo::header::NUM_INDEXES), 1U);
    EXPECT_EQ(image.Get32(qexo::header::CHECKSUM),
              static_cast<uint32_t>(adler32(1, b.data() + 12, static_cast<uInt>(b.size() - 12))));
    // The third class is the foreign one, its name filling the foreign area.
    uint32_t foreign = image.Get32(60 + 8);
    EXPECT_EQ(foreign, image.Get32(qexo::header::FOREIGN_OFF));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[foreign + 1])), "L_ESTypeAnnotation;");

    TempDir dir;
    std::string path = dir.Write("module.qexo", b);
    RunResult result = VerifyInProcess(path);
    EXPECT_TRUE(result.passed) << result.FirstLine();
    EXPECT_EQ(RunProgram(LUMO_VERIFIER_PATH, {"--input_file=" + path}).status, 0);
}

}  // namespace
}  // namespace qolma::testing

namespace qolma::testing {
namespace {

TEST(QexoAsmTest, AssemblesTheScriptModuleExample)
{
    TempDir dir;
    std::string out = dir.File("module.qexo");
    ProcessResult result = RunProgram(QEXO_ASM_PATH, {QEXO_ASM_EXAMPLE, out});
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(out, std::ios::binary);
    qexo::Image image;
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_GE(image.bytes.size(), 60U);
    EXPECT_EQ(image.Get32(qexo::header::NUM_CLASSES), 5U);
    EXPECT_EQ(image.Get32(qexo::header::CLASS_IDX_OFF), 60U);
    EXPECT_EQ(image.Get32(qexo::header::LITERALARRAY_IDX_OFF), 80U);
    EXPECT_EQ(image.Get32(qexo::header::FOREIGN_SIZE), 21U);
    EXPECT_EQ(image.Get32(qexo::header::NUM_INDEXES), 1U);
    EXPECT_EQ(RunProgram(LUMO_VERIFIER_PATH, {"--input_file=" + out}).status, 0);
    RunResult verified = VerifyInProcess(out);
    EXPECT_TRUE(verified.passed) << verified.FirstLine();
}

TEST(QexoAsmTest, ModuleTableListsEachLocalExport)
{
    TempDir dir;
    std::string text = "module_table t local=\"*default*\" local=\"Popup\" export=\"Popup\"\n";
    std::string input = dir.Write("in.qasm", std::vector<uint8_t>(text.begin(), text.end()));
    std::string out = dir.File("out.qexo");
    ProcessResult result = RunProgram(QEXO_ASM_PATH, {input, out});
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(out, std::ios::binary);
    qexo::Image image;
    image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_EQ(image.Get32(qexo::header::NUM_LITERALARRAYS), 1U);
    uint32_t table = image.Get32(image.Get32(qexo::header::LITERALARRAY_IDX_OFF));
    auto word = [&](size_t i) { return image.Get32(table + 4 * i); };
    // A string record: a one-byte header for these short names, then the text.
    auto text_at = [&](uint32_t offset) { return std::string(reinterpret_cast<const char*>(&image.bytes.at(offset + 1))); };
    EXPECT_EQ((std::vector<uint32_t> {word(0), word(1), word(2), word(3)}), (std::vector<uint32_t> {0, 0, 0, 2}));
    EXPECT_EQ(text_at(word(4)), "*default*");
    EXPECT_EQ(text_at(word(5)), "default");
    EXPECT_EQ(text_at(word(6)), "Popup");
    EXPECT_EQ(text_at(word(7)), "Popup");
    EXPECT_EQ(word(8), 0U);  // indirect exports
    EXPECT_EQ(word(9), 0U);  // star exports
}

TEST(QexoAsmTest, ReportsBadDescriptions)
{
    TempDir dir;
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"code c vregs=1\n  4d v1\nend\n", "line 2: IMM8 operand 0 is an immediate"},
        {"code c\n  zz\nend\n", "line 2: bad opcode zz"},
        {"class a \"L_A;\"\n", "missing end"},
        {"string s \"unterminated\n", "line 1: unterminated string"},
        {"frobnicate x\n", "line 1: unknown directive frobnicate"},
        {"module_table t export=\"x\"\n", "line 1: module_table NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string input = dir.Write("in.qasm", std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ProcessResult result = RunProgram(QEXO_ASM_PATH, {input, dir.File("out.qexo")});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(RunProgram(QEXO_ASM_PATH, {}).status, 2);
}

}  // namespace
}  // namespace qolma::testing

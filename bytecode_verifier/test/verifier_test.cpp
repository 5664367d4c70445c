// The verifier end to end: the lumo_verifier program and Verify in-process
// over writer-made files and deliberate corruptions of them.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <unistd.h>

#include "harness.h"
#include "qexo/writer.h"
#include "qolma/verifier.h"

namespace qolma::testing {
namespace {

using qexo::Image;

std::string Hex(uint32_t value)
{
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Adds a class with one method, then its code record (placed after the
// class); returns the code's reference.
qexo::Ref AddOneMethodClass(qexo::Writer* w, const std::string& name, std::vector<uint8_t> instructions)
{
    qexo::Ref cls = w->NewRef();
    qexo::CodeSpec spec;
    spec.ref = w->NewRef();
    spec.num_vregs = 1;
    spec.instructions = std::move(instructions);
    qexo::MethodSpec method {{}, w->ClassIndexSlot(cls), 0, w->AddString("m"), 0, spec.ref, std::nullopt, {}, {}};
    qexo::ClassSpec klass;
    klass.ref = cls;
    klass.name = name;
    klass.methods.push_back(method);
    w->AddClass(klass);
    return w->AddCode(spec);
}

const std::string USAGE =
    "Usage:\n"
    "lumo_verifier [options] input_file\n"
    "Supported options:\n"
    "--help: Print this message and exit\n"
    "--input_file: Path to the qexo file\n"
    "\n";

class VerifierTest : public ::testing::Test {
protected:
    ProcessResult Run(const std::vector<std::string>& args) { return RunProgram(LUMO_VERIFIER_PATH, args); }
    TempDir dir_;
};

TEST_F(VerifierTest, NoArgumentsPrintsUsage)
{
    ProcessResult result = Run({});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, USAGE);
    EXPECT_EQ(result.out, "");
}

TEST_F(VerifierTest, CommandLineTable)
{
    std::string good = dir_.Write("good.qexo", BuildMinimal().bytes);
    Image broken = BuildMinimal();
    broken.Put32(qexo::header::CHECKSUM, broken.Get32(qexo::header::CHECKSUM) + 1);
    std::string bad = dir_.Write("bad.qexo", broken.bytes);
    struct Case {
        std::vector<std::string> args;
        int status;
        bool usage;
    };
    const Case cases[] = {
        {{good}, 1, true},                                          // bare path: tail arguments are off
        {{"--help"}, 1, true},                                      // no input path
        {{"--help=false"}, 1, true},
        {{"--help=maybe"}, 1, true},                                // parse error
        {{"--help", "--input_file=" + good}, 0, false},
        {{"--input_file"}, 1, true},                                // empty value
        {{"--input_file="}, 1, true},
        {{"--input_file", "--help"}, 1, false},                     // "--help" is taken as the path
        {{"--input_file=" + bad, "--input_file=" + good}, 0, false}, // the later value wins
        {{"--input_file=" + good, "--input_file=" + bad}, 1, false},
        {{"--input_file", good}, 0, false},
        {{"--input-file=" + good}, 1, true},
        {{"-h"}, 1, true},
        {{"--"}, 1, true},
        {{"--input_file:x"}, 1, true},                              // not a compound option
        {{"--help:y"}, 1, true},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        ProcessResult result = Run(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.usage ? USAGE : "");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(VerifierTest, MinimalAndHeaderOnlyFilesPass)
{
    for (const auto& [name, image] : {std::pair<std::string, Image> {"minimal.qexo", BuildMinimal()},
                                      {"header.qexo", qexo::BuildHeaderOnly()}}) {
        SCOPED_TRACE(name);
        std::string path = dir_.Write(name, image.bytes);
        ProcessResult result = Run({"--input_file=" + path});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, "");
        RunResult in_process = VerifyInProcess(path);
        EXPECT_TRUE(in_process.passed);
        EXPECT_TRUE(in_process.lines.empty()) << in_process.FirstLine();
    }
    EXPECT_EQ(qexo::BuildHeaderOnly().bytes.size(), 60U);
}

TEST_F(VerifierTest, MissingFileFailsQuietly)
{
    ProcessResult result = Run({"--input_file=" + dir_.File("absent.qexo")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out + result.err, "");
    RunResult in_process = VerifyInProcess(dir_.File("absent.qexo"));
    EXPECT_FALSE(in_process.passed);
    EXPECT_EQ(in_process.FirstLine(), "Failed to open qolma file '" + dir_.File("absent.qexo") +
                                          "': No such file or directory");
}

// One corruption per check: the program exits 1 without output, and the
// first log line in-process is the check's message.
struct Mutation {
    std::string name;
    std::function<Image(std::string* expected)> make;
    bool fatal;
};

uint32_t RegionField(const Image& image, size_t field)
{
    return image.Get32(image.Get32(qexo::header::INDEX_SECTION_OFF) + field);
}

void SetRegionField(Image* image, size_t field, uint32_t value)
{
    image->Put32(image->Get32(qexo::header::INDEX_SECTION_OFF) + field, value);
}

// Replaces a header field and recomputes the checksum.
std::function<Image(std::string*)> HeaderEdit(size_t field, uint32_t value, std::string message)
{
    return [=](std::string* expected) {
        Image image = BuildMinimal();
        image.Put32(field, value);
        image.FixChecksum();
        *expected = message;
        return image;
    };
}

std::function<Image(std::string*)> WithOptions(std::function<MinimalOptions(std::string*, const MinimalRefs&)> make)
{
    return [=](std::string* expected) { return BuildMinimal(make(expected, MinimalRefs {})); };
}

std::vector<Mutation> Mutations()
{
    Image base = BuildMinimal();
    uint32_t size = static_cast<uint32_t>(base.bytes.size());
    std::vector<Mutation> list;
    list.push_back({"59 bytes", [](std::string* e) {
                        Image image = BuildMinimal();
                        image.bytes.resize(59);
                        *e = "has not header";
                        return image;
                    },
                    false});
    list.push_back({"magic eighth byte", [](std::string* e) {
                        Image image = BuildMinimal();
                        image.Put8(7, 1);
                        image.FixChecksum();
                        *e = "Invalid magic number '";
                        return image;
                    },
                    false});
    list.push_back({"file_size beyond file",
                    HeaderEdit(qexo::header::FILE_SIZE, size + 1, "Invalid qolma file size " + std::to_string(size + 1)),
                    false});
    list.push_back({"foreign_off 10", [size](std::string* e) {
                        Image image = BuildMinimal();
                        image.Put32(qexo::header::FOREIGN_OFF, 10);
                        image.Put32(qexo::header::FOREIGN_SIZE, size);
                        image.FixChecksum();
                        *e = "Invalid qolma file foreign_off 10 or foreign_size " + std::to_string(size);
                        return image;
                    },
                    false});
    list.push_back({"num_indexes 0x10000000",
                    HeaderEdit(qexo::header::NUM_INDEXES, 0x10000000,
                               "Invalid qolma file index_section_off " +
                                   std::to_string(base.Get32(qexo::header::INDEX_SECTION_OFF)) +
                                   " or num_indexes 268435456"),
                    false});
    list.push_back({"num_classes", HeaderEdit(qexo::header::NUM_CLASSES, size / 4,
                                              "Invalid qolma file class_idx_off 60 or num_classes " +
                                                  std::to_string(size / 4)),
                    false});
    list.push_back({"num_lnps", HeaderEdit(qexo::header::NUM_LNPS, size / 4,
                                           "Invalid qolma file lnp_idx_off " +
                                               std::to_string(base.Get32(qexo::header::LNP_IDX_OFF)) + " or num_lnps " +
                                               std::to_string(size / 4)),
                    false});
    list.push_back({"num_literalarrays",
                    HeaderEdit(qexo::header::NUM_LITERALARRAYS, size / 4,
                               "Invalid qolma file literalarray_idx_off " +
                                   std::to_string(base.Get32(qexo::header::LITERALARRAY_IDX_OFF)) +
                                   " or num_literalarrays " + std::to_string(size / 4)),
                    false});
    const std::string prefix = "Unable to open file '";
    list.push_back({"version too old", HeaderEdit(qexo::header::VERSION, 0x01000000, "qexo file version 0.0.0.1. Minimum supported qexo file version on the current system image is 0.0.0.2."), true});
    list.push_back({"version too new", HeaderEdit(qexo::header::VERSION, 0x0102000B, "qexo file version 11.0.2.1. Maximum supported qexo file version on the current system image is 11.0.2.0."), true});
    list.push_back({"version incompatible", HeaderEdit(qexo::header::VERSION, 0x0001000B, "with  qexo file version 11.0.1.0. Current system image version is 11.0.2.0, while qexo file version is 11.0.1.0. The version 11.0.1.0 is not a compatible version"), true});
    list.push_back({"literal array at offset 60", [](std::string* e) {
                        Image image = BuildMinimal();
                        uint32_t index = image.Get32(qexo::header::LITERALARRAY_IDX_OFF);
                        uint32_t count = image.Get32(qexo::header::NUM_LITERALARRAYS);
                        image.Put32(index + 4 * (count - 1), 60);
                        image.FixChecksum();
                        *e = "Invalid file offset";
                        return image;
                    },
                    true});
    list.push_back({"literal count past the file", [](std::string* e) {
                        MinimalRefs refs;
                        Image image = BuildMinimal({}, &refs);
                        image.Put32(image.OffsetOf(refs.la_tail), 100);
                        image.FixChecksum();
                        *e = "Invalid span offset";
                        return image;
                    },
                    true});
    list.push_back({"method in no region", [](std::string* e) {
                        MinimalRefs refs;
                        Image image = BuildMinimal({}, &refs);
                        SetRegionField(&image, qexo::region::END, image.OffsetOf(refs.m0));
                        image.FixChecksum();
                        *e = "index_header is null";
                        return image;
                    },
                    true});
    list.push_back({"method index outside the file", [size](std::string* e) {
                        Image image = BuildMinimal();
                        SetRegionField(&image, qexo::region::METHOD_IDX_OFF, size - 2);
                        image.FixChecksum();
                        *e = "index_header is invalid";
                        return image;
                    },
                    true});
    list.push_back({"checksum", [](std::string* e) {
                        Image image = BuildMinimal();
                        image.Put32(qexo::header::CHECKSUM, image.Get32(qexo::header::CHECKSUM) ^ 1U);
                        *e = "";
                        return image;
                    },
                    false});
    list.push_back({"class offset at file_size", [size](std::string* e) {
                        Image image = BuildMinimal();
                        image.Put32(60 + 4, size);  // the class after the foreign one
                        image.FixChecksum();
                        *e = "Binary file corrupted. out of bounds (0x" + Hex(size);
                        return image;
                    },
                    false});
    list.push_back({"primary opcode", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) { c.Raw({0xDC}); };
                        *e = "Fail to verify primary opcode!";
                        return o;
                    }),
                    false});
    list.push_back({"method id past the index", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) {
                            c.Emit(0x33, {qexo::Imm(0), qexo::RawId(0x7FFF), qexo::Imm(0)});
                        };
                        *e = "Fail to verify method id. method_id(0x0)!";
                        return o;
                    }),
                    false});
    list.push_back({"offset collected as method and string", [](std::string* e) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs& r) { c.Emit(0x3E, {qexo::Id(r.m1)}); };
                        MinimalRefs refs;
                        Image image = BuildMinimal(o, &refs);
                        *e = "Fail to verify method id. method_id(0x" + Hex(image.OffsetOf(refs.m1)) + ")!";
                        return image;
                    },
                    false});
    list.push_back({"literal id names a string", [](std::string* e) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs& r) {
                            c.Emit(0x06, {qexo::Imm(0), qexo::Id(r.hello)});
                        };
                        MinimalRefs refs;
                        Image image = BuildMinimal(o, &refs);
                        *e = "Fail to verify literal id. literal_id(0x" + Hex(image.OffsetOf(refs.hello)) + ")!";
                        return image;
                    },
                    false});
    list.push_back({"string id names a literal array", [](std::string* e) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs& r) { c.Emit(0x3E, {qexo::Id(r.la_stop)}); };
                        MinimalRefs refs;
                        Image image = BuildMinimal(o, &refs);
                        *e = "Fail to verify string id. string_id(0x" + Hex(image.OffsetOf(refs.la_stop)) + ")!";
                        return image;
                    },
                    false});
    list.push_back({"jump forward to the code end", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) { c.Emit(0x4D, {qexo::Imm(2)}); };
                        *e = "Jump forward out of boundary";
                        return o;
                    }),
                    false});
    list.push_back({"jump backward before the start", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) {
                            c.Emit(0x4E, {qexo::Imm(-static_cast<int64_t>(c.Position()) - 1)});
                        };
                        *e = "Jump backward out of boundary";
                        return o;
                    }),
                    false});
    list.push_back({"literal tag 0x1C", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.extra_literals = [](const MinimalRefs&) { return std::vector<qexo::Literal> {qexo::LitU8(0x1C, 0)}; };
                        *e = "Invalid literal tag";
                        return o;
                    }),
                    false});
    list.push_back({"literal 0x06 names a foreign method", [](std::string* e) {
                        MinimalOptions o;
                        o.extra_literals = [](const MinimalRefs& r) {
                            return std::vector<qexo::Literal> {qexo::LitRef(0x06, r.foreign_method)};
                        };
                        MinimalRefs refs;
                        Image image = BuildMinimal(o, &refs);
                        *e = "Invalid method id(0x" + Hex(image.OffsetOf(refs.foreign_method)) + ") in literal array";
                        return image;
                    },
                    false});
    list.push_back({"literal 0x18 names no array", [](std::string* e) {
                        MinimalOptions o;
                        o.extra_literals = [](const MinimalRefs& r) { return std::vector<qexo::Literal> {qexo::LitRef(0x18, r.hello)}; };
                        MinimalRefs refs;
                        Image image = BuildMinimal(o, &refs);
                        *e = "Invalid literal id(0x" + Hex(image.OffsetOf(refs.hello)) + ") in literal array";
                        return image;
                    },
                    false});
    list.push_back({"register at the limit", WithOptions([](std::string* e, const MinimalRefs&) {
                        MinimalOptions o;
                        o.register_top = 6;
                        *e = "register index out of bounds. register index is (0x6)";
                        return o;
                    }),
                    false});
    return list;
}

TEST_F(VerifierTest, EachCheckRejectsItsCorruption)
{
    for (const Mutation& mutation : Mutations()) {
        SCOPED_TRACE(mutation.name);
        std::string expected;
        Image image = mutation.make(&expected);
        std::string path = dir_.Write("mutated.qexo", image.bytes);

        ProcessResult result = Run({"--input_file=" + path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out + result.err, "");

        RunResult in_process = VerifyInProcess(path);
        EXPECT_FALSE(in_process.passed);
        EXPECT_EQ(in_process.fatal, mutation.fatal);
        if (expected.empty()) {
            EXPECT_TRUE(in_process.lines.empty()) << in_process.FirstLine();
        } else {
            EXPECT_NE(in_process.FirstLine().find(expected), std::string::npos)
                << "first line: " << in_process.FirstLine();
        }
    }
}

TEST_F(VerifierTest, ExactMessagesOfTheOpenChecks)
{
    Image image = BuildMinimal();
    image.bytes.resize(59);
    std::string path = dir_.Write("short.qexo", image.bytes);
    EXPECT_EQ(VerifyInProcess(path).FirstLine(), "Invalid qolma file '" + path + "' - has not header");

    Image old_version = BuildMinimal();
    old_version.Put32(qexo::header::VERSION, 0);
    path = dir_.Write("old.qexo", old_version.bytes);
    EXPECT_EQ(VerifyInProcess(path).FirstLine(),
              "Unable to open file '" + path +
                  "' with qexo file version 0.0.0.0. Minimum supported qexo file version on the current system image "
                  "is 0.0.0.2. Please upgrade the sdk tools to generate supported version of qexo files or execute "
                  "the qexo file on former version of system image");
}

TEST_F(VerifierTest, BadPrimaryOpcodeLogsBothPasses)
{
    MinimalOptions o;
    o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) { c.Raw({0xFF}); };
    std::string path = dir_.Write("opcode.qexo", BuildMinimal(o).bytes);
    RunResult result = VerifyInProcess(path);
    std::vector<std::string> texts;
    for (const auto& line : result.lines) {
        texts.push_back(line.text);
        EXPECT_EQ(line.component, Logger::VERIFIER);
        EXPECT_EQ(line.level, Logger::ERROR);
    }
    EXPECT_EQ(texts, (std::vector<std::string> {"Fail to verify primary opcode!", "Fail to verify primary opcode!",
                                                "Invalid target position of jump instruction"}));
}

TEST_F(VerifierTest, RegisterMessageEndsWithLineBreak)
{
    MinimalOptions o;
    o.register_top = 0x1F;
    RunResult result = VerifyInProcess(dir_.Write("reg.qexo", BuildMinimal(o).bytes));
    ASSERT_EQ(result.lines.size(), 2U);
    EXPECT_EQ(result.lines[0].text, "register index out of bounds. register index is (0x1f)");
    EXPECT_EQ(result.lines[1].text, "");
}

// The collection pass also runs the content checks, silently: with two
// faults, each message still comes from the check that reports it, in the
// order of the checks.
TEST_F(VerifierTest, TwoFaultsLogInTheOrderOfTheChecks)
{
    const auto jump_out = [](qexo::CodeBuilder& c) { c.Emit(0x4E, {qexo::Imm(0x7FFF)}); };
    struct Case {
        std::string name;
        uint32_t register_top;
        std::function<void(qexo::CodeBuilder&)> append;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"jump, then an id past the index", 5,
         [&](qexo::CodeBuilder& c) {
             jump_out(c);
             c.Emit(0x33, {qexo::Imm(0), qexo::RawId(0x7FFF), qexo::Imm(0)});
         },
         {"Fail to verify method id. method_id(0x0)!"}},
        {"jump, then a bad opcode", 5,
         [&](qexo::CodeBuilder& c) {
             jump_out(c);
             c.Raw({0xDC});
         },
         {"Fail to verify primary opcode!", "Jump forward out of boundary",
          "Invalid target position of jump instruction"}},
        {"register, then jump", 6, jump_out,
         {"Jump forward out of boundary", "Invalid target position of jump instruction"}},
        {"two registers", 0x1F, [](qexo::CodeBuilder& c) { c.Emit(0x0A, {qexo::Imm(0), qexo::Reg(0x20)}); },
         {"register index out of bounds. register index is (0x1f)", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinimalOptions o;
        o.register_top = c.register_top;
        o.append_code = [&c](qexo::CodeBuilder& code, const MinimalRefs&) { c.append(code); };
        RunResult result = VerifyInProcess(dir_.Write("two.qexo", BuildMinimal(o).bytes));
        EXPECT_FALSE(result.passed);
        std::vector<std::string> texts;
        for (const auto& line : result.lines) {
            texts.push_back(line.text);
        }
        EXPECT_EQ(texts, c.lines);
    }
}

// Long id lists, listed out of order in the method index, give the same
// verdicts as short ones, down to the first and last entries.
TEST_F(VerifierTest, LongIdListsAreCheckedLikeShortOnes)
{
    constexpr uint32_t COUNT = 1500;
    enum class Fault { NONE, STRING_NAMES_ARRAY, METHOD_NAMES_STRING };
    auto build = [](Fault fault, std::string* expected) {
        qexo::Writer w;
        std::vector<qexo::Ref> strings;
        std::vector<qexo::Ref> arrays;
        for (uint32_t i = 0; i < COUNT; ++i) {
            strings.push_back(w.AddString("s" + std::to_string(i)));
            qexo::LiteralArraySpec array;
            array.ref = w.NewRef();
            array.literals = {qexo::LitU8(0x01, 1)};
            arrays.push_back(w.AddLiteralArray(array));
        }
        for (uint32_t i = COUNT; i-- > 0;) {
            w.MethodIndexSlot(strings[i]);
            w.MethodIndexSlot(arrays[i]);
        }
        qexo::CodeBuilder code(&w);
        for (uint32_t i = 0; i < COUNT; i += 3) {
            code.Emit(0x3E, {qexo::Id(strings[i])}).Emit(0x06, {qexo::Imm(0), qexo::Id(arrays[i])});
        }
        code.Emit(0x3E, {qexo::Id(strings[COUNT - 1])}).Emit(0x06, {qexo::Imm(0), qexo::Id(arrays[COUNT - 1])});
        if (fault == Fault::STRING_NAMES_ARRAY) {
            code.Emit(0x3E, {qexo::Id(arrays[500])});
        } else if (fault == Fault::METHOD_NAMES_STRING) {
            code.Emit(0x33, {qexo::Imm(0), qexo::Id(strings[699]), qexo::Imm(0)});
        }
        code.Emit(0x64);
        AddOneMethodClass(&w, "L_Many;", code.Finish());
        Image image;
        EXPECT_TRUE(w.Build(&image));
        if (fault == Fault::STRING_NAMES_ARRAY) {
            *expected = "Fail to verify string id. string_id(0x" + Hex(image.OffsetOf(arrays[500])) + ")!";
        } else if (fault == Fault::METHOD_NAMES_STRING) {
            *expected = "Fail to verify method id. method_id(0x" + Hex(image.OffsetOf(strings[699])) + ")!";
        }
        return image;
    };
    for (Fault fault : {Fault::NONE, Fault::STRING_NAMES_ARRAY, Fault::METHOD_NAMES_STRING}) {
        SCOPED_TRACE(static_cast<int>(fault));
        std::string expected;
        Image image = build(fault, &expected);
        RunResult result = VerifyInProcess(dir_.Write("many.qexo", image.bytes));
        EXPECT_EQ(result.passed, fault == Fault::NONE);
        EXPECT_EQ(result.FirstLine(), expected);
    }
}

// Faults that the reader must turn into a failed run, never a crash.
TEST_F(VerifierTest, MalformedCodeFailsWithStatusOne)
{
    struct Case {
        std::string name;
        std::vector<uint8_t> tail;  // appended to the first method's code
        std::string first_line;
    };
    const Case cases[] = {
        {"FB 09", {0xFB, 0x09}, "Fail to verify primary opcode!"},
        {"FC 2F", {0xFC, 0x2F}, "Fail to verify primary opcode!"},
        {"FD 14", {0xFD, 0x14}, "Fail to verify primary opcode!"},
        {"FE 0A", {0xFE, 0x0A}, "Fail to verify primary opcode!"},
        {"prefix as last code byte", {0xFB}, "Instruction is out of code boundary"},
        {"IMM16 cut short", {0x4E, 0x01}, "Instruction is out of code boundary"},
        {"IMM64 cut short", {0x63, 1, 2, 3}, "Instruction is out of code boundary"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MinimalOptions o;
        o.append_code = [&c](qexo::CodeBuilder& code, const MinimalRefs&) { code.Raw(c.tail); };
        std::string path = dir_.Write("bad.qexo", BuildMinimal(o).bytes);
        ProcessResult result = Run({"--input_file=" + path});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out + result.err, "");
        RunResult in_process = VerifyInProcess(path);
        EXPECT_FALSE(in_process.passed);
        EXPECT_FALSE(in_process.fatal);
        EXPECT_EQ(in_process.FirstLine(), c.first_line);
    }
}

TEST_F(VerifierTest, TruncatedCodeAtTheEndOfTheFileIsNotReadPast)
{
    // The code record is placed last, and its final instruction lacks its
    // operands: nothing past the mapping may be read.
    qexo::Writer w;
    qexo::Ref code = AddOneMethodClass(&w, "L_A;", {0x64, 0x63, 0x01});  // IMM64 with one byte of eight
    qexo::Image image;
    ASSERT_TRUE(w.Build(&image));
    ASSERT_EQ(image.OffsetOf(code) + 4 + 3, image.bytes.size());
    std::string path = dir_.Write("end.qexo", image.bytes);
    RunResult result = VerifyInProcess(path);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.FirstLine(), "Instruction is out of code boundary");
}

TEST_F(VerifierTest, SkippedLiteralValuesAreBoundedByTheFile)
{
    const uint8_t tags[] = {0x00, 0x09, 0x02, 0x16, 0x04};
    for (uint8_t tag : tags) {
        SCOPED_TRACE(static_cast<int>(tag));
        MinimalOptions o;
        o.tail_array = [tag] {
            qexo::LiteralArraySpec spec;
            spec.literals = {qexo::LitU8(0x01, 1), qexo::Literal {tag, {}, {}}};  // the value is missing
            return spec;
        };
        std::string path = dir_.Write("tail.qexo", BuildMinimal(o).bytes);
        EXPECT_EQ(Run({"--input_file=" + path}).status, 1);
        RunResult result = VerifyInProcess(path);
        EXPECT_TRUE(result.fatal);
        EXPECT_EQ(result.FirstLine(), "Invalid span offset");
    }
}

TEST_F(VerifierTest, ChecksumFailsOnlyAfterTheCollectionPass)
{
    // A bad opcode and a bad checksum: the collection pass logs first.
    MinimalOptions o;
    o.append_code = [](qexo::CodeBuilder& c, const MinimalRefs&) { c.Raw({0xDC}); };
    Image image = BuildMinimal(o);
    image.Put32(qexo::header::CHECKSUM, 0);
    RunResult result = VerifyInProcess(dir_.Write("both.qexo", image.bytes));
    EXPECT_FALSE(result.passed);
    ASSERT_EQ(result.lines.size(), 1U);
    EXPECT_EQ(result.FirstLine(), "Fail to verify primary opcode!");
}

// A decoder stand-in whose jump and IC-slot opcodes have no immediate: no
// defined opcode is like that, so only a stand-in reaches these messages.
struct NoImmInst {
    using Opcode = uint16_t;
    using Format = uint8_t;
    enum Flags : uint32_t { ONE_IC_SLOT = 0x40000, TWO_IC_SLOTS = 0x80000 };
    const uint8_t* pc;
    uint32_t flags;
    const uint8_t* GetAddress() const { return pc; }
    Opcode GetOpcode() const { return pc[0]; }
    static bool IsPrefix(uint8_t) { return false; }
    static bool HasFormat(Opcode) { return true; }
    static Format GetFormat(Opcode) { return 29; }
    static size_t Size(Format) { return 1; }
    static bool HasImm(Format, size_t) { return false; }
    int64_t GetImm64(size_t) const { return 0; }
    bool HasFlag(uint32_t flag) const { return (flags & flag) == flag; }
};

TEST(VerifierChecksTest, MissingImmediatesAreReported)
{
    CapturingLogger logger;
    const uint8_t jump[] = {0x4D};
    EXPECT_FALSE(verifier::Verifier::VerifyJumpInstruction(NoImmInst {jump, 0}, jump + 1, jump));
    const uint8_t plain[] = {0x05};
    uint32_t slot = 99;
    bool has_slot = false;
    bool two = false;
    EXPECT_FALSE(verifier::Verifier::GetIcSlotFromInstruction(NoImmInst {plain, 0x80000}, &slot, &has_slot, &two));
    EXPECT_TRUE(verifier::Verifier::GetIcSlotFromInstruction(NoImmInst {plain, 0}, &slot, &has_slot, &two));
    EXPECT_EQ(slot, 99U);
    auto lines = logger.Take();
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, "Fail to get immediate data!");
    EXPECT_EQ(lines[1].text, "Fail to get first immediate data!");
}

TEST(VerifierChecksTest, JumpBoundsAndSlots)
{
    CapturingLogger logger;
    // code: [0x4D 0x00] [0x4D 0xFE] [0x4D 0x02]
    const uint8_t code[] = {0x4D, 0x00, 0x4D, 0xFE, 0x4D, 0x02};
    const uint8_t* end = code + sizeof(code);
    EXPECT_TRUE(verifier::Verifier::VerifyJumpInstruction(verifier::Inst(code), end, code));
    EXPECT_TRUE(verifier::Verifier::VerifyJumpInstruction(verifier::Inst(code + 2), end, code));   // lands on 0
    EXPECT_FALSE(verifier::Verifier::VerifyJumpInstruction(verifier::Inst(code + 4), end, code));  // to the end
    const uint8_t wide[] = {0xA6, 0x00, 0x80, 0x99, 0x7F, 0x00, 0x00};  // not jumps
    EXPECT_TRUE(verifier::Verifier::VerifyJumpInstruction(verifier::Inst(wide), wide + 3, wide));
    EXPECT_TRUE(verifier::Verifier::VerifyJumpInstruction(verifier::Inst(wide + 3), wide + 7, wide + 3));

    uint32_t slot = 0;
    bool has_slot = false;
    bool two = false;
    const uint8_t one_slot[] = {0x41, 0x34, 0x12, 0x00, 0x00};
    EXPECT_TRUE(verifier::Verifier::GetIcSlotFromInstruction(verifier::Inst(one_slot), &slot, &has_slot, &two));
    EXPECT_EQ(slot, 0x1234U);
    EXPECT_TRUE(has_slot);
    EXPECT_FALSE(two);
    const uint8_t two_slots[] = {0x08, 0x07, 0x00, 0x00};
    EXPECT_TRUE(verifier::Verifier::GetIcSlotFromInstruction(verifier::Inst(two_slots), &slot, &has_slot, &two));
    EXPECT_EQ(slot, 7U);
    EXPECT_TRUE(two);
    auto lines = logger.Take();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].text, "Jump forward out of boundary");
}

}  // namespace
}  // namespace qolma::testing

namespace qolma::testing {
namespace {

TEST(VerifierScaleTest, OverlappingRegionListsAreReadOnce)
{
    // 20000 further regions whose method lists each cover the whole file:
    // read list by list that would be 4e9 entries.
    constexpr uint32_t EXTRA = 20000;
    qexo::Image image = BuildMinimal();
    uint32_t old_section = image.Get32(qexo::header::INDEX_SECTION_OFF);
    std::vector<uint8_t> first(image.bytes.begin() + old_section, image.bytes.begin() + old_section + 40);
    uint32_t section = static_cast<uint32_t>(image.bytes.size());
    uint32_t size = section + 40 * (EXTRA + 1);
    image.bytes.insert(image.bytes.end(), first.begin(), first.end());
    for (uint32_t i = 0; i < EXTRA; ++i) {
        std::vector<uint8_t> region(first);
        image.bytes.insert(image.bytes.end(), region.begin(), region.end());
        size_t at = image.bytes.size() - 40;
        image.Put32(at + qexo::region::METHOD_IDX_OFF, 60);
        image.Put32(at + qexo::region::METHOD_IDX_SIZE, (size - 60) / 4);
    }
    image.Put32(qexo::header::INDEX_SECTION_OFF, section);
    image.Put32(qexo::header::NUM_INDEXES, EXTRA + 1);
    image.Put32(qexo::header::FILE_SIZE, size);
    image.FixChecksum();
    TempDir dir;
    RunResult result = VerifyInProcess(dir.Write("regions.qexo", image.bytes));
    EXPECT_TRUE(result.passed) << result.FirstLine();
}

}  // namespace
}  // namespace qolma::testing

namespace qolma::testing {
namespace {

TEST(VerifierScaleTest, FatalReportsReleaseTheFile)
{
    // A run ended by a fatal report (here an unsupported version) must not
    // keep the descriptor: thousands of such runs stay within the limit.
    qexo::Image image = BuildMinimal();
    image.Put32(qexo::header::VERSION, 0x0102000B);
    image.FixChecksum();
    TempDir dir;
    std::string path = dir.Write("new.qexo", image.bytes);
    int before = ::dup(0);
    ::close(before);
    for (int i = 0; i < 100; ++i) {
        RunResult result = VerifyInProcess(path);
        ASSERT_TRUE(result.fatal);
    }
    int after = ::dup(0);
    ::close(after);
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace qolma::testing

namespace qolma::testing {
namespace {

TEST(VerifierScaleTest, RepeatedClassesAreWalkedOnce)
{
    // One class with 2000 methods named 20000 times by the class index.
    constexpr uint32_t METHODS = 2000;
    constexpr uint32_t REPEATS = 20000;
    qexo::Writer w;
    qexo::Ref cls = w.NewRef();
    qexo::ClassSpec spec;
    spec.ref = cls;
    spec.name = "L_Many;";
    qexo::CodeSpec code;
    code.num_vregs = 1;
    code.instructions = {0x64};
    qexo::Ref code_ref = w.AddCode(code);
    qexo::Ref name = w.AddString("m");
    for (uint32_t i = 0; i < METHODS; ++i) {
        spec.methods.push_back({{}, w.ClassIndexSlot(cls), 0, name, 0, code_ref, std::nullopt, {}, {}});
    }
    w.AddClass(spec);
    qexo::Image image;
    ASSERT_TRUE(w.Build(&image));
    // A new class index at the end of the file.
    uint32_t index = static_cast<uint32_t>(image.bytes.size());
    uint32_t class_off = image.OffsetOf(cls);
    for (uint32_t i = 0; i < REPEATS; ++i) {
        qexo::encode::U32(&image.bytes, class_off);
    }
    image.Put32(qexo::header::CLASS_IDX_OFF, index);
    image.Put32(qexo::header::NUM_CLASSES, REPEATS);
    image.Put32(qexo::header::FILE_SIZE, static_cast<uint32_t>(image.bytes.size()));
    image.FixChecksum();
    TempDir dir;
    RunResult result = VerifyInProcess(dir.Write("many.qexo", image.bytes));
    EXPECT_TRUE(result.passed) << result.FirstLine();
}

}  // namespace
}  // namespace qolma::testing

namespace qolma::testing {
namespace {

TEST(VerifierLiteralTest, ArraysAreCheckedWithoutClasses)
{
    struct Case {
        std::vector<qexo::Literal> literals;
        std::optional<uint32_t> count;
        bool passes;
    };
    const Case cases[] = {
        {{}, 0, true},
        {{qexo::LitU8(0x1C, 0)}, 0, true},                         // count 0 reads nothing
        {{qexo::LitU8(0x1C, 0)}, std::nullopt, false},             // invalid tag
        {{qexo::LitU8(0xFF, 0), qexo::LitU8(0x1C, 0)}, 2, true},   // the count stops before it
        {{qexo::LitU8(0xFF, 0), qexo::LitU8(0x1C, 0)}, 3, false},  // an odd count reads one more
    };
    TempDir dir;
    for (const Case& c : cases) {
        qexo::Writer w;
        qexo::LiteralArraySpec spec;
        spec.literals = c.literals;
        spec.count = c.count;
        w.AddLiteralArray(spec);
        qexo::Image image;
        ASSERT_TRUE(w.Build(&image));
        RunResult result = VerifyInProcess(dir.Write("lit.qexo", image.bytes));
        EXPECT_EQ(result.passed, c.passes) << result.FirstLine();
        EXPECT_EQ(result.FirstLine(), c.passes ? "" : "Invalid literal tag");
    }
}

}  // namespace
}  // namespace qolma::testing

// The payload pipeline's two readers: the function rule over scripts and
// the header and module-table checks over bytecode payloads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qexo/writer.h"
#include "script_modules/payload_reader.h"
#include "script_modules/script_functions.h"

namespace {

using script_modules::FindScriptFunctions;
using script_modules::ReadPayload;

TEST(ScriptFunctionsTest, FindsDeclarationsAndMembersOnly)
{
    const char* script = R"JS(/* function inComment() {} */
// class InLineComment {}
const text = "function inString() { {";
const quoted = 'class InQuote {';
const tpl = `class InTemplate { ${ { a: `function nested() {` }.a } }`;
const re = /function inRegex() {}/g;
const ratio = (4) / 2 / 1;
const expr = function notDeclared() {};
function top(a, b) {
    function inner() {}
    return { key() {} };
}
async function asyncTop() {}
function* generator() {}
class Base {
    constructor(x) { this.x = x; }
    static create() { return new Base(1); }
    get value() { return this.x; }
    set value(v) { this.x = v; }
    static get count() { return 0; }
    async load() {}
    *items() {}
    ['computed' + 1]() {}
    handler = () => { return { get: 1 }; }
    plain = 1
    get() { return 'a method named get'; }
    static { Base.ready = true; }
}
class Derived extends mixin(Base, { brace: '}' }) {
    onCreate(want) {}
}
export default class {
    run() {}
}
)JS";
    auto result = FindScriptFunctions(script);
    ASSERT_TRUE(result.ok) << result.error;
    const std::vector<std::string> expected = {
        "top",          "asyncTop",        "generator",         "Base",
        "Base.static create", "Base.get value", "Base.set value", "Base.static get count",
        "Base.load",    "Base.items",      "Base.[computed]",   "Base.get",
        "Derived",      "Derived.onCreate", "*default*",        "*default*.run",
    };
    EXPECT_EQ(result.names, expected);
}

TEST(ScriptFunctionsTest, ReportsScriptsItCannotScan)
{
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"/* open", "line 1: unterminated comment"},
        {"\nconst a = 'open\n';", "line 2: unterminated string"},
        {"const t = `open ${ a }", "line 1: unterminated template literal"},
        {"class A {\n  m() {}\n", "line 1: class A has no body"},
        {"function f() {", "unbalanced brackets at the end"},
        {"}\n", "line 1: unbalanced }"},
    };
    for (const auto& c : cases) {
        auto result = FindScriptFunctions(c.script);
        EXPECT_FALSE(result.ok) << c.script;
        EXPECT_EQ(result.error, c.error) << c.script;
    }
    std::string nested;
    for (int i = 0; i < 100; ++i) {
        nested += "`${";
    }
    auto deep = FindScriptFunctions(nested);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.error, "line 1: template literals nested too deeply");
}

qexo::Image Payload(std::vector<qexo::Writer::ModuleExport> exports = {{"*default*", "default"}})
{
    qexo::ScriptModuleSpec spec;
    spec.source_path = "script_modules/stage_base/ability_stage.js";
    spec.exports = std::move(exports);
    spec.functions.push_back({"AbilityStage", {{}, 0, 0, {0x64}, 0, {}}});
    spec.functions.push_back({"AbilityStage.onCreate", {{}, 0, 0, {0x64}, 0, {}}});
    qexo::Image image;
    EXPECT_TRUE(qexo::BuildScriptModule(spec, &image));
    return image;
}

std::vector<std::string> Failed(const script_modules::PayloadReport& report)
{
    std::vector<std::string> names;
    for (const auto& check : report.checks) {
        if (!check.ok) {
            names.push_back(check.name);
        }
    }
    return names;
}

// The offset of the module table's word at index (0: module requests,
// 3: local exports, ...); the table is the payload's only literal array.
uint32_t TableWordOffset(const qexo::Image& image, size_t index)
{
    uint32_t table = image.Get32(image.Get32(qexo::header::LITERALARRAY_IDX_OFF));
    return table + static_cast<uint32_t>(4 * index);
}

TEST(PayloadReaderTest, AcceptsTheWrittenLayout)
{
    qexo::Image image = Payload({{"*default*", "default"}, {"Popup", "Popup"}});
    auto report = ReadPayload(image.bytes.data(), image.bytes.size());
    EXPECT_TRUE(report.ok) << testing::PrintToString(Failed(report));
    EXPECT_EQ(report.source_path, "script_modules/stage_base/ability_stage.js");
    using Pair = std::pair<std::string, std::string>;
    EXPECT_EQ(report.exports, (std::vector<Pair> {{"*default*", "default"}, {"Popup", "Popup"}}));
    std::vector<std::string> names;
    for (const auto& check : report.checks) {
        names.push_back(check.name);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"magic", "checksum", "version", "file size", "foreign size", "classes",
                                                "literal arrays", "regions", "module table"}));
}

TEST(PayloadReaderTest, NamesTheCheckEachDefectFails)
{
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        bool fix_checksum;
        std::vector<std::string> failed;
    };
    const Case cases[] = {
        {"checksum", qexo::header::CHECKSUM, 1, false, {"checksum"}},
        {"version", qexo::header::VERSION, 0x0002000C, true, {"version"}},
        {"file size", qexo::header::FILE_SIZE, 60, true, {"checksum", "file size"}},  // the writer sums to file_size
        {"foreign size", qexo::header::FOREIGN_SIZE, 20, true, {"foreign size"}},
        {"foreign area past the end", qexo::header::FOREIGN_OFF, 0xFFFFFFF0, true, {"foreign size"}},
        {"class count", qexo::header::NUM_CLASSES, 4, true, {"classes", "module table"}},
        {"literal index", qexo::header::LITERALARRAY_IDX_OFF, 84, true, {"literal arrays", "module table"}},
        {"literal count", qexo::header::NUM_LITERALARRAYS, 0x40000000, true, {"literal arrays", "module table"}},
        {"two regions", qexo::header::NUM_INDEXES, 2, true, {"regions"}},
    };
    for (const auto& c : cases) {
        qexo::Image image = Payload();
        image.Put32(c.offset, c.value);
        if (c.fix_checksum) {
            image.FixChecksum();
        }
        auto report = ReadPayload(image.bytes.data(), image.bytes.size());
        EXPECT_FALSE(report.ok) << c.what;
        EXPECT_EQ(Failed(report), c.failed) << c.what;
    }
}

TEST(PayloadReaderTest, ChecksTheModuleTable)
{
    struct Case {
        const char* what;
        std::vector<qexo::Writer::ModuleExport> exports;
        size_t word;  // table word to set, or SIZE_MAX
        uint32_t value;
        const char* detail;
    };
    const Case cases[] = {
        {"a module request", {{"*default*", "default"}}, 0, 1, "1 module requests, 0 imports"},
        {"an import", {{"*default*", "default"}}, 1, 1, "0 module requests, 1 imports"},
        {"exports past the end", {{"*default*", "default"}}, 3, 0x10000000, "268435456 local exports run past the end"},
        {"a star export", {{"*default*", "default"}}, 7, 1, "1 re-exports without module requests"},
        {"a name that is no string", {{"*default*", "default"}}, 4, 60, "local export 0 names no string"},
        {"no default export", {{"Popup", "Popup"}}, SIZE_MAX, 0, "0 exports named \"default\""},
        {"two default exports", {{"a", "default"}, {"b", "default"}}, SIZE_MAX, 0, "2 exports named \"default\""},
    };
    for (const auto& c : cases) {
        qexo::Image image = Payload(c.exports);
        if (c.word != SIZE_MAX) {
            image.Put32(TableWordOffset(image, c.word), c.value);
            image.FixChecksum();
        }
        auto report = ReadPayload(image.bytes.data(), image.bytes.size());
        ASSERT_FALSE(report.checks.empty());
        EXPECT_EQ(report.checks.back().name, "module table") << c.what;
        EXPECT_FALSE(report.checks.back().ok) << c.what;
        EXPECT_EQ(report.checks.back().detail, c.detail) << c.what;
    }
}

TEST(PayloadReaderTest, ShortOrForeignBytesStopAtTheMagic)
{
    qexo::Image image = Payload();
    auto truncated = ReadPayload(image.bytes.data(), 59);
    ASSERT_EQ(truncated.checks.size(), 1U);
    EXPECT_EQ(truncated.checks[0].detail, "59 bytes, shorter than the header");
    std::vector<uint8_t> elf(image.bytes);
    elf[0] = 0x7F;
    auto foreign = ReadPayload(elf.data(), elf.size());
    EXPECT_EQ(Failed(foreign), std::vector<std::string> {"magic"});
    EXPECT_FALSE(ReadPayload(nullptr, 0).ok);
}

}  // namespace

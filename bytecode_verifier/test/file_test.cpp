// The file reader: number encodings, version range, opening and mapping,
// and the record accessors' sizes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "harness.h"
#include "qolma/data_accessors.h"
#include "qolma/file.h"
#include "qolma/file_format_version.h"
#include "qolma/os.h"

namespace qolma::testing {
namespace {

using qolma_file::ByteSpan;
using qolma_file::File;

// One input for a LEB128 reader. For invalid input, value and consumed are not looked at.
struct LebCase {
    std::vector<uint8_t> bytes;
    bool valid;
    int64_t value;
    size_t consumed;
};

// Runs one reader over a table of inputs. The reader takes a span by pointer and shrinks it from
// the front, so the bytes consumed are the original size minus what is left.
template <typename Read>
void RunLebTable(const std::vector<LebCase>& cases, Read read)
{
    for (const LebCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        // A new logger for each case means that the lines taken below belong to this input alone.
        CapturingLogger logger;
        ByteSpan sp(c.bytes.data(), c.bytes.size());
        if (c.valid) {
            EXPECT_EQ(read(&sp), c.value);
            EXPECT_EQ(c.bytes.size() - sp.size(), c.consumed);
        } else {
            // A rejected read must throw and log exactly one line. Truncated and overlong numbers
            // share the same message.
            EXPECT_THROW(read(&sp), FatalReport);
            auto lines = logger.Take();
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_EQ(lines[0].text, "Invalid span offset");
            EXPECT_EQ(lines[0].component, Logger::QOLMAFILE);
        }
    }
}

TEST(Leb128Test, Unsigned)
{
    // Each byte carries seven bits, lowest group first, and a set high bit means that more follow:
    // 0x80, 0x01 is 0 + (1 << 7) = 128. Bytes after the last one, such as 0xAA, stay in the span.
    // The fifth byte has room for bits 28 to 31 only, so 0x0F is its largest value; 0x10 would set
    // bit 32, and 0x8F asks for a sixth byte.
    RunLebTable({{{0x00}, true, 0, 1},
                 {{0x7F, 0xAA}, true, 127, 1},
                 {{0x80, 0x01}, true, 128, 2},
                 {{0x80, 0x80, 0x80, 0x80, 0x0F}, true, 0xF0000000, 5},
                 {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFF, 5},
                 {{0x80, 0x80, 0x80, 0x80, 0x10}, false, 0, 0},
                 {{0x80, 0x80, 0x80, 0x80, 0x8F, 0x00}, false, 0, 0},
                 {{0x80}, false, 0, 0},  // continuation on the last byte
                 {{}, false, 0, 0}},
                [](ByteSpan* sp) { return static_cast<int64_t>(qolma_file::helpers::ReadULeb128(sp)); });
}

TEST(Leb128Test, Signed)
{
    // Bit 6 of the last byte is the sign, so 0x40 is -64 while 0x3F is 63. In a fifth byte the low
    // four bits fill bits 28 to 31, and the three above them must be all ones (0x78) or all zeros
    // (0x0F). Mixed bits, as in 0x10 and 0x6F, are rejected, as is a continuation bit there.
    RunLebTable({{{0x7F}, true, -1, 1},
                 {{0x40}, true, -64, 1},
                 {{0x3F}, true, 63, 1},
                 {{0x80, 0x7F}, true, -128, 2},
                 {{0xFF, 0xFF, 0xFF, 0xFF, 0x07}, true, 0x7FFFFFFF, 5},
                 {{0x80, 0x80, 0x80, 0x80, 0x78}, true, INT32_MIN, 5},
                 {{0x80, 0x80, 0x80, 0x80, 0x0F}, true, static_cast<int32_t>(0xF0000000), 5},
                 {{0x80, 0x80, 0x80, 0x80, 0x10}, false, 0, 0},
                 {{0x80, 0x80, 0x80, 0x80, 0x6F}, false, 0, 0},
                 {{0x80, 0x80, 0x80, 0x80, 0x80}, false, 0, 0},
                 {{0xC0}, false, 0, 0}},
                [](ByteSpan* sp) { return static_cast<int64_t>(qolma_file::helpers::ReadLeb128(sp)); });
}

TEST(VersionTest, AcceptedRange)
{
    struct Case {
        qolma_file::Version version;
        const char* report;  // empty when accepted
    };
    const Case cases[] = {
        {{11, 0, 2, 0}, ""},
        {{0, 0, 0, 2}, ""},
        {{11, 0, 1, 5}, ""},
        {{10, 255, 255, 255}, ""},
        {{0, 0, 0, 1}, "Minimum supported"},
        {{0, 0, 0, 0}, "Minimum supported"},
        {{11, 0, 2, 1}, "Maximum supported"},
        {{12, 0, 0, 0}, "Maximum supported"},
        {{11, 0, 0, 0}, "is not a compatible version"},
        {{11, 0, 1, 0}, "is not a compatible version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qolma_file::VersionToString(c.version));
        CapturingLogger logger;
        if (*c.report == '\0') {
            EXPECT_NO_THROW(qolma_file::CheckFileVersion(c.version, "f"));
        } else {
            EXPECT_THROW(qolma_file::CheckFileVersion(c.version, "f"), FatalReport);
            auto lines = logger.Take();
            ASSERT_FALSE(lines.empty());
            // Matches only a part of the message, which leaves the rest of its wording free to
            // change.
            EXPECT_NE(lines[0].text.find(c.report), std::string::npos) << lines[0].text;
            EXPECT_EQ(lines[0].level, Logger::FATAL);
        }
    }
    EXPECT_EQ(qolma_file::VersionToString({0, 0, 0, 2}), "0.0.0.2");
}

TEST(FileOpenTest, HeaderBoundaries)
{
    TempDir dir;
    qexo::Image image = qexo::BuildHeaderOnly();
    image.Put32(qexo::header::FOREIGN_OFF, 60);  // equal to file_size, size 0
    // The header was edited after it was built, so the checksum has to be computed again before
    // the file is opened.
    image.FixChecksum();
    CapturingLogger logger;
    auto file = File::Open(dir.Write("h.qexo", image.bytes));
    ASSERT_NE(file, nullptr);
    // Offset 60 is the end of this file, so no entity can start there. Opening tolerates the
    // offset for an empty foreign region, but turning it into a span is fatal.
    EXPECT_FALSE(File::EntityId(60).IsValid(*file));
    EXPECT_THROW(file->GetSpanFromId(File::EntityId(60)), FatalReport);

    qexo::Image minimal = BuildMinimal();
    file = File::Open(dir.Write("m.qexo", minimal.bytes));
    ASSERT_NE(file, nullptr);
    // This file is longer than 60 bytes, yet 60 is still not a valid id. The lower bound is
    // exclusive and 61 is the first offset accepted.
    EXPECT_FALSE(File::EntityId(60).IsValid(*file));
    EXPECT_TRUE(File::EntityId(61).IsValid(*file));
}

TEST(FileOpenTest, ModesNeverChangeTheFileOnDisk)
{
    TempDir dir;
    qexo::Image image = BuildMinimal();
    std::string path = dir.Write("m.qexo", image.bytes);
    // The second pass also checks the first: had the flipped byte reached the disk, flipping it
    // again would restore the original value and the comparison would fail.
    for (File::OpenMode mode : {File::OpenMode::READ_WRITE, File::OpenMode::WRITE_ONLY}) {
        auto file = File::Open(path, mode);
        ASSERT_NE(file, nullptr);
        file->GetMutableBase()[100] ^= 0xFF;  // private mapping: memory only
        EXPECT_EQ(file->GetBase()[100], image.bytes[100] ^ 0xFF);
    }
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(on_disk, image.bytes);
}

TEST(OsTest, OpenModes)
{
    TempDir dir;
    std::string path = dir.Write("f", {1, 2, 3});
    // Opening for writing alone already empties the file: the three bytes are gone although
    // nothing is written.
    os::unix::file::File file = os::file::Open(path, os::file::Mode::WRITEONLY);
    ASSERT_TRUE(file.IsValid());
    file.Close();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);  // truncated

    // The umask is set so that the expected permissions do not depend on the environment. It
    // belongs to the whole process, so it is restored right after the open, before an assertion
    // can leave the test early.
    mode_t old_mask = ::umask(022);
    std::string created = dir.File("new");
    file = os::file::Open(created, os::file::Mode::READWRITECREATE);
    ::umask(old_mask);
    ASSERT_TRUE(file.IsValid());
    file.Close();
    ASSERT_EQ(::stat(created.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644U);

    // A missing file gives an invalid File object for the caller to check, not a fatal report.
    EXPECT_FALSE(os::file::Open(dir.File("absent"), os::file::Mode::READONLY).IsValid());
    EXPECT_EQ(os::Error(ENOENT).ToString(), "No such file or directory");
    EXPECT_EQ(os::Error(std::string("custom")).ToString(), "custom");
}

TEST(OsTest, MapFileAtAnOffset)
{
    // The offsets expected below are worked out for 4096-byte pages.
    if (os::mem::GetPageSize() != 4096) {
        GTEST_SKIP() << "page size is not 4096";
    }
    TempDir dir;
    std::vector<uint8_t> bytes(8192);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7);
    }
    std::string path = dir.Write("f", bytes);
    os::unix::file::File file = os::file::Open(path, os::file::Mode::READONLY);
    {
        // A file can only be mapped from a page boundary. Offset 5000 is 4096 + 904, so the
        // mapping starts at 4096 and the returned pointer is moved 904 bytes in. GetSize still
        // reports the 100 bytes asked for. The inner scope ends the mapping before the file is
        // closed.
        os::mem::MapPtr map = os::mem::MapFile(file, 1, 2, 100, 5000);
        ASSERT_NE(map.Get(), nullptr);
        EXPECT_EQ(map.GetPageOffset(), 904U);
        EXPECT_EQ(map.GetSize(), 100U);
        EXPECT_EQ(map.Get()[0], bytes[5000]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(map.Get() - 904) % 4096, 0U);
    }
    file.Close();
}

TEST(AccessorTest, RecordSizes)
{
    using qolma_file::FieldDataAccessor;
    using qolma_file::MethodDataAccessor;
    TempDir dir;
    MinimalRefs refs;
    qexo::Image image = BuildMinimal({}, &refs);
    CapturingLogger logger;
    auto file = File::Open(dir.Write("m.qexo", image.bytes));
    ASSERT_NE(file, nullptr);

    MethodDataAccessor foreign(*file, File::EntityId(image.OffsetOf(refs.foreign_method)));
    EXPECT_TRUE(foreign.IsForeign());
    // Two 2-byte indexes, a 4-byte name offset and one byte of access flags make 9. A foreign
    // method has no tagged values and no terminator byte.
    EXPECT_EQ(foreign.GetSize(), 2U + 2 + 4 + 1);
    EXPECT_FALSE(foreign.GetCodeId());

    // m0 has only CODE; m1 has CODE and SOURCE_LANG; m2 has nothing.
    MethodDataAccessor m0(*file, File::EntityId(image.OffsetOf(refs.m0)));
    EXPECT_EQ(m0.GetCodeId()->GetOffset(), image.OffsetOf(refs.code0));
    // To the 9 fixed bytes this adds 5 for CODE, a tag and a 4-byte offset, and 1 for the
    // terminator, giving 15. The next check confirms it against the layout, where m1 starts right
    // after m0.
    EXPECT_EQ(m0.GetSize(), 2U + 2 + 4 + 1 + 5 + 1);
    EXPECT_EQ(image.OffsetOf(refs.m0) + m0.GetSize(), image.OffsetOf(refs.m1));
    MethodDataAccessor m2(*file, File::EntityId(image.OffsetOf(refs.m2)));
    EXPECT_FALSE(m2.GetCodeId());
    EXPECT_EQ(m2.GetSize(), 2U + 2 + 4 + 1 + 1);

    qolma_file::ClassDataAccessor main_class(*file, File::EntityId(image.OffsetOf(refs.main_class)));
    EXPECT_EQ(main_class.GetFieldsNumber(), 1U);
    EXPECT_TRUE(main_class.GetSourceFileId());
    std::vector<uint32_t> methods;
    main_class.EnumerateMethods([&](MethodDataAccessor& m) { methods.push_back(m.GetMethodId().GetOffset()); });
    // Methods must be visited in the order in which they are stored.
    EXPECT_EQ(methods, (std::vector<uint32_t> {image.OffsetOf(refs.m0), image.OffsetOf(refs.m1),
                                               image.OffsetOf(refs.m2)}));
    std::vector<uint32_t> values;
    main_class.EnumerateFields([&](FieldDataAccessor& f) { values.push_back(*f.GetValue<uint32_t>()); });
    // The single byte 0x7F is a signed LEB128 number, -1, which reads as 0xFFFFFFFF when fetched
    // as unsigned.
    EXPECT_EQ(values, (std::vector<uint32_t> {0xFFFFFFFFU}));  // INT_VALUE 0x7F
    EXPECT_TRUE(logger.Take().empty());
}

// A method record's size, taken in one pass, agrees with the getters that
// step over its tagged values one by one, also when a value is cut short
// by the end of the file.
TEST(AccessorTest, MethodSizeInOnePassMatchesTheGetters)
{
    using qolma_file::MethodDataAccessor;
    // Tag 2 carries one byte and the other nonzero tags four; 0 ends the list. Tags 3, 6 and 9
    // appear twice to show that repeats are counted. The list is 58 bytes long, so the record
    // takes 9 + 58 = 67.
    const std::vector<uint8_t> every_tag = {
        1, 0, 0, 0, 0,  2, 1,  3, 0, 0, 0, 0,  3, 0, 0, 0, 0,  4, 0, 0, 0, 0,  5, 0, 0, 0, 0,
        6, 0, 0, 0, 0,  6, 0, 0, 0, 0,  7, 0, 0, 0, 0,  8, 0, 0, 0, 0,  9, 0, 0, 0, 0,  9, 0, 0, 0, 0,  0};
    struct Case {
        std::string name;
        std::vector<uint8_t> tags;
        uint32_t size;  // 0: fatal
    };
    // The terminator counts towards the size even when the file ends before it: 9 + 5 + 1 = 15. A
    // value cut short is fatal instead, whether it is the first item or the last.
    const Case cases[] = {
        {"every tag", every_tag, 9 + static_cast<uint32_t>(every_tag.size())},
        {"no tag", {0}, 10},
        {"annotations only", {6, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0}, 20},
        {"terminator past the end", {5, 0, 0, 0, 0}, 15},
        {"code cut short", {1, 0, 0}, 0},
        {"source language cut short", {2}, 0},
        {"last item cut short", {8, 0, 0, 0, 0, 9, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qexo::Writer w;
        std::vector<uint8_t> record = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // indexes, name, access flags
        record.insert(record.end(), c.tags.begin(), c.tags.end());
        qexo::Ref method = w.AddBlob(record);  // placed last
        qexo::Image image;
        ASSERT_TRUE(w.Build(&image));
        // The record has to end exactly at the end of the file. Otherwise the shortened values
        // would run on into other data and the fatal cases would not be reached.
        ASSERT_EQ(image.OffsetOf(method) + record.size(), image.bytes.size());
        TempDir dir;
        CapturingLogger logger;
        auto file = File::Open(dir.Write("m.qexo", image.bytes));
        ASSERT_NE(file, nullptr);
        File::EntityId id(image.OffsetOf(method));
        if (c.size == 0) {
            // Each path gets its own accessor, so the second failure does not depend on state left
            // by the first. That gives one logged line for each.
            EXPECT_THROW(MethodDataAccessor(*file, id).GetSize(), FatalReport);
            EXPECT_THROW(MethodDataAccessor(*file, id).SkipRuntimeTypeAnnotation(), FatalReport);
            auto lines = logger.Take();
            ASSERT_EQ(lines.size(), 2U);
            EXPECT_EQ(lines[0].text, "Invalid span offset");
            EXPECT_EQ(lines[1].text, "Invalid span offset");
            continue;
        }
        MethodDataAccessor at_once(*file, id);
        EXPECT_EQ(at_once.GetSize(), c.size);
        // Stepping through the tagged values first must leave the accessor reporting the same size
        // as the single pass.
        MethodDataAccessor one_by_one(*file, id);
        one_by_one.SkipRuntimeTypeAnnotation();
        EXPECT_EQ(one_by_one.GetSize(), c.size);
        EXPECT_TRUE(logger.Take().empty());
    }
}

TEST(AccessorTest, ReadsPastTheFileAreFatal)
{
    TempDir dir;
    CapturingLogger logger;
    qexo::Image image = BuildMinimal();
    auto file = File::Open(dir.Write("m.qexo", image.bytes));
    ASSERT_NE(file, nullptr);
    // The last byte is a valid place to start, but the records need more than one byte, so
    // construction itself fails.
    uint32_t last = static_cast<uint32_t>(image.bytes.size() - 1);
    EXPECT_THROW(qolma_file::CodeDataAccessor(*file, File::EntityId(last)), FatalReport);
    EXPECT_THROW(qolma_file::ClassDataAccessor(*file, File::EntityId(last)), FatalReport);
    EXPECT_THROW(qolma_file::CodeDataAccessor(*file, File::EntityId(static_cast<uint32_t>(image.bytes.size()))),
                 FatalReport);
    auto lines = logger.Take();
    ASSERT_EQ(lines.size(), 3U);
    // An offset equal to the file size is refused as an offset, with a different message from a
    // read that starts inside the file and runs out.
    EXPECT_EQ(lines[2].text, "Invalid file offset");
}

}  // namespace
}  // namespace qolma::testing

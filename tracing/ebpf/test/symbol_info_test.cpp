/*
 * Checks how symbols and addresses are gathered: kernel symbol text is packed into a binary
 * payload, process map lines are filtered down to usable files, and ELF files are read for their
 * symbol tables and function offsets. The kernel test unpacks the payload with a local decoder, so
 * the byte layout itself is under test. The ELF tests write files from ElfFixture into a temporary
 * directory, some deliberately malformed, and expect a clean refusal or a correct result.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

#include "bpf_controller.h"
#include "elf_file.h"
#include "elf_fixture.h"
#include "mivo_testing/temp_dir.h"
#include "symbol_info.h"

using namespace MIVO::Developtools::Vuebpf;

namespace {

struct KernelSym {
    uint64_t value;
    uint32_t size;
    std::string name;
};

// Layout: start and end address of 8 bytes each, two 4-byte lengths, then the symbol entries, then
// the names. The buffer must hold at least the 24-byte header, so callers first assert that a
// payload was produced.
std::vector<KernelSym> DecodeKernelPayload(const std::vector<uint8_t>& buf, uint64_t& start, uint64_t& end)
{
    std::vector<KernelSym> out;
    uint32_t symLen = 0;
    uint32_t strLen = 0;
    memcpy(&start, buf.data(), 8);
    memcpy(&end, buf.data() + 8, 8);
    memcpy(&symLen, buf.data() + 16, 4);
    memcpy(&strLen, buf.data() + 20, 4);
    // The two lengths must account for every byte after the header.
    EXPECT_EQ(buf.size(), 24u + symLen + strLen);
    const char* names = reinterpret_cast<const char*>(buf.data()) + 24 + symLen;
    // Each entry takes 16 bytes: 8 for the address, 4 for the size and 4 for the offset of its
    // name, counted from the start of the name area.
    for (uint32_t off = 0; off < symLen; off += 16) {
        KernelSym s;
        uint32_t nameOff = 0;
        memcpy(&s.value, buf.data() + 24 + off, 8);
        memcpy(&s.size, buf.data() + 24 + off + 8, 4);
        memcpy(&nameOff, buf.data() + 24 + off + 12, 4);
        s.name = names + nameOff;
        out.push_back(s);
    }
    return out;
}
}  // namespace

TEST(KernelSymbolTest, KeepsARisingChainOfTextSymbols)
{
    std::vector<uint8_t> buf;
    // Addresses are hexadecimal, and a size is the gap to a later address: b gets 0x1020 - 0x1010
    // = 16. The data symbol at 1008 is left out and does not shorten a, while the one at 1030 is
    // left out too but still ends d. The module tag is not part of b's name.
    std::string text = "1000 T a\n1010 t b [mod]\n1008 D c\n1020 W d\n1030 r e\n";
    ASSERT_GT(KernelSymbolInfo::GetSymbolDataFromText(text, buf), 0u);
    uint64_t start = 0;
    uint64_t end = 0;
    auto syms = DecodeKernelPayload(buf, start, end);
    EXPECT_EQ(start, 0x1000u);
    EXPECT_EQ(end, 0x1030u);
    ASSERT_EQ(syms.size(), 3u);
    EXPECT_EQ(syms[0].name, "a");
    EXPECT_EQ(syms[0].size, 16u);
    EXPECT_EQ(syms[1].name, "b");
    EXPECT_EQ(syms[1].size, 16u);
    EXPECT_EQ(syms[2].name, "d");
    EXPECT_EQ(syms[2].size, 16u);

    // Three symbols share one address, so the chain cannot rise: the first is kept, with size 0.
    ASSERT_GT(KernelSymbolInfo::GetSymbolDataFromText("0 T first\n0 T second\n0 t third\n", buf), 0u);
    syms = DecodeKernelPayload(buf, start, end);
    ASSERT_EQ(syms.size(), 1u);
    EXPECT_EQ(syms[0].name, "first");
    EXPECT_EQ(syms[0].size, 0u);
    EXPECT_EQ(KernelSymbolInfo::GetSymbolDataFromText("", buf), 0u);
    // Neither line yields a text symbol. The result is 0 and the buffer is emptied, although it
    // still held the previous payload.
    EXPECT_EQ(KernelSymbolInfo::GetSymbolDataFromText("garbage\n1 D x\n", buf), 0u);
    EXPECT_TRUE(buf.empty());
}

TEST(MapsInfoTest, ParsesFileBackedLines)
{
    // ParseMapsLine appends to this vector, so its size shows whether a line was accepted.
    std::vector<MapsInfo::MapsItem> maps;
    MapsInfo::ParseMapsLine(7, "7f00000000-7f00001000 r-xp 00002000 fd:04 1234   /system/lib/libc.so", maps);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0].start_, 0x7f00000000u);
    EXPECT_EQ(maps[0].end_, 0x7f00001000u);
    EXPECT_EQ(maps[0].offset_, 0x2000u);
    EXPECT_EQ(maps[0].pid_, 7u);
    EXPECT_EQ(maps[0].fileName_, "/system/lib/libc.so");
    // The first four have, in turn, no backing device, no path, a start address that is not
    // hexadecimal, and a path under /dev/.
    const char* ignored[] = {
        "7f00000000-7f00001000 r-xp 00000000 00:00 0   /anon_file",
        "7f00000000-7f00001000 r-xp 00000000 fd:04 0",
        "zz-7f00001000 r-xp 00000000 fd:04 1 /lib/x.so",
        "7f00000000-7f00001000 r-xp 00000000 fd:04 1 /dev/ashmem/x",
        "",
    };
    for (const char* line : ignored) {
        MapsInfo::ParseMapsLine(7, line, maps);
    }
    EXPECT_EQ(maps.size(), 1u);
    // The kernel's deleted marker is cut off, so the name is the plain path.
    MapsInfo::ParseMapsLine(7, "1000-2000 r--p 0 fd:04 1 /lib/a.so (deleted)", maps);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1].fileName_, "/lib/a.so");
}

TEST(MapsInfoTest, LegalFileNames)
{
    // Rejected are names with a colon, a bracket at either end, certain prefixes, or a font
    // suffix. "/dev" alone is legal because only what lies below it is excluded.
    struct Case {
        const char* path;
        bool legal;
    } cases[] = {
        {"/system/lib/libc.so", true}, {"/a:b", false},        {"[stack]", false},     {"x]", false},
        {"/dev/zero", false},          {"/memfd:jit", false},  {"//anon/x", false},    {"/fonts/a.ttf", false},
        {"/dev", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MapsInfo::IsLegalFileName(c.path), c.legal) << c.path;
    }
}

TEST(MapsInfoTest, CacheAndOwnProcess)
{
    MapsInfo info;
    std::vector<MapsInfo::MapsItem> maps;
    info.GetMaps(getpid(), maps);
    EXPECT_FALSE(maps.empty());
    // A pid that cannot exist must also clear the entries left by the call before.
    info.GetMaps(-5, maps);
    EXPECT_TRUE(maps.empty());
    EXPECT_FALSE(info.IsCached(3));
    info.CachePid(3);
    EXPECT_TRUE(info.IsCached(3));
    info.RemovePid(3);
    EXPECT_FALSE(info.IsCached(3));
}

TEST(ElfFileTest, ReadsThirtyTwoAndSixtyFourBitFiles)
{
    MIVO::testing::TempDir temp("vuebpf_sym");
    const std::string& dir = temp.path();
    for (bool is64 : {false, true}) {
        ElfFixture fixture;
        fixture.is64 = is64;
        std::string path = dir + (is64 ? "/e64.so" : "/e32.so");
        fixture.Write(path);
        ElfSymbolInfo info;
        ElfSymbolInfo::ElfSymbolTable table;
        ASSERT_TRUE(info.GetSymbolTable(path, table)) << is64;
        EXPECT_EQ(table.textVaddr_, 0x1000u);
        EXPECT_EQ(table.symEntLen_, 16u);
        // Three entries of 24 bytes in a 64-bit file, or of 16 in a 32-bit one. symEntLen_ is 16
        // in both cases because it repeats the value written in the section header.
        EXPECT_EQ(table.symTable_.size(), is64 ? 72u : 48u);
        // An ELF string table begins with a zero byte, so the first name starts at index 1.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.strTable_.data()) + 1), "dlopen");
        auto elf = ElfFile::MakeUnique(path);
        ASSERT_NE(elf, nullptr);
        EXPECT_EQ(elf->Is64Bit(), is64);
        EXPECT_EQ(table.textOffset_, elf->shdrs_.at(".text")->fileOffset_);
        // dlopen at .text + 0x10, found with the class's entry size even
        // though sh_entsize is written as 16 for both.
        EXPECT_EQ(BPFController::GetSymOffset(path, "dlopen"), elf->shdrs_.at(".text")->fileOffset_ + 0x10);
        // Zero means that the symbol was not found.
        EXPECT_EQ(BPFController::GetSymOffset(path, "missing"), 0u);
    }
}

TEST(ElfFileTest, ZeroEntrySizeAndBrokenTables)
{
    MIVO::testing::TempDir temp("vuebpf_sym");
    const std::string& dir = temp.path();
    ElfFixture zero;
    // A symbol walk that advanced by this value would stay on the first entry for ever; the lookup
    // must still finish and find dlopen.
    zero.symEntSize = 0;
    zero.Write(dir + "/zero.so");
    auto offset = std::async(std::launch::async, [&] { return BPFController::GetSymOffset(dir + "/zero.so", "dlopen"); });
    ASSERT_EQ(offset.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(offset.get(), 0u);

    ElfFixture noStrtab;
    noStrtab.withSymtab = true;
    // Symbols without a string table have no names to refer to, so the whole table is refused.
    noStrtab.withStrtab = false;
    noStrtab.Write(dir + "/nostr.so");
    ElfSymbolInfo info;
    ElfSymbolInfo::ElfSymbolTable table;
    EXPECT_FALSE(info.GetSymbolTable(dir + "/nostr.so", table));

    ElfFixture badName;
    // This name offset points past the section names. The file must still open, with .text still
    // found by name.
    badName.badNameOffset = 5000;
    badName.Write(dir + "/badname.so");
    auto elf = ElfFile::MakeUnique(dir + "/badname.so");
    ASSERT_NE(elf, nullptr);
    EXPECT_NE(elf->shdrs_.find(".text"), elf->shdrs_.end());

    // Table sizes claimed beyond the file are refused before any allocation.
    std::vector<uint8_t> huge = ElfFixture().Build();
    // 65535 entries of 65535 bytes claim about 4 GB. Offsets 42 and 44 are those of the 32-bit ELF
    // header; in a 64-bit header these fields are at 54 and 56.
    const uint16_t most = 0xffff;
    memcpy(&huge[42], &most, 2);  // e_phentsize
    memcpy(&huge[44], &most, 2);  // e_phnum
    // The temporary stream is destroyed at the end of this statement, which flushes the file
    // before it is read.
    std::ofstream(dir + "/huge.so", std::ios::binary).write(reinterpret_cast<const char*>(huge.data()), huge.size());
    EXPECT_FALSE(info.GetSymbolTable(dir + "/huge.so", table));

    // Truncations of a valid file never read past its end.
    std::vector<uint8_t> bytes = ElfFixture().Build();
    // The cuts fall inside the 16-byte identification, just past a 32-bit header, in the middle,
    // and one byte before the end. Even that last one must be refused.
    for (std::size_t cut : {std::size_t(10), std::size_t(60), bytes.size() / 2, bytes.size() - 1}) {
        std::string path = dir + "/cut.so";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), cut);
        EXPECT_FALSE(info.GetSymbolTable(path, table)) << cut;
    }
}

TEST(ElfFileTest, FifoAndLinkAreNotOpened)
{
    MIVO::testing::TempDir temp("vuebpf_sym");
    const std::string& dir = temp.path();
    std::string fifo = dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ElfFixture().Write(dir + "/real.so");
    // The link leads to a valid ELF file, so a refusal can only come from its being a link.
    ASSERT_EQ(symlink((dir + "/real.so").c_str(), (dir + "/link.so").c_str()), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the call runs on another thread under a time limit.
    auto result = std::async(std::launch::async, [&] {
        ElfSymbolInfo info;
        ElfSymbolInfo::ElfSymbolTable table;
        return info.GetSymbolTable(fifo, table) || info.GetSymbolTable(dir + "/link.so", table);
    });
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(result.get());
}

/*
 * Writes data files through VuebpfDataFile and the BPFEventReceiver encoders, then reads them back
 * with ReadDataFile and checks the bytes at fixed offsets. A record's size is computed first, then
 * its slot is reserved, encoded and submitted, or discarded when encoding fails. Tests that read
 * the file back hold the writer in an inner scope, so that it is released before the reading
 * starts. Encoder refusals and path records are tested on plain memory instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bpf_event_receiver.h"
#include "data_file_reader.h"
#include "mivo_testing/temp_dir.h"
#include "vuebpf_data_file.h"

using vuebpf_check::ReadDataFile;

namespace {
fstrace_cmplt_event_t ReadEvent(uint32_t nips)
{
    fstrace_cmplt_event_t e;
    memset(&e, 0, sizeof(e));
    e.tracer = FSTRACE;
    e.start_event.type = SYS_READ;
    e.start_event.stime = 111;
    e.start_event.args.read_args = {5, 0, 0xabc, 4096};
    e.ctime = 222;
    e.pid = 41;
    e.tgid = 40;
    e.retval = -9;
    memcpy(e.comm, "reader", 7);
    e.nips = nips;
    // Fills the whole array whatever nips says, so a caller may pass 65 without the loop running
    // past ips. Each address carries its index, so a shifted or short stack shows: entry 63 is
    // 0x103f.
    for (uint32_t i = 0; i < MAX_STACK_DEPTH; ++i) {
        e.ips[i] = 0x1000 + i;
    }
    return e;
}

// len is given apart from text, because some tests need a length that does not match the string;
// the copy is capped at MAX_FILENAME_LEN.
strtrace_cmplt_event_t PathEvent(uint32_t stracer, uint32_t type, const std::string& text, uint32_t len)
{
    strtrace_cmplt_event_t e;
    memset(&e, 0, sizeof(e));
    e.tracer = STRTRACE;
    e.start_event.stracer = stracer;
    e.start_event.type = type;
    e.start_event.stime = 5;
    e.pid = 2;
    e.tgid = 1;
    e.len = len;
    memcpy(e.filename, text.data(), text.size() < MAX_FILENAME_LEN ? text.size() : MAX_FILENAME_LEN);
    return e;
}
}  // namespace

class DataFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = temp_.path();
        path_ = temp_.File("out.data");
    }
    MIVO::testing::TempDir temp_{"vuebpf_df"};
    std::string dir_;
    std::string path_;
};

TEST_F(DataFileTest, HeaderOnlyFileAndReuse)
{
    {
        // The old content is longer than the header, so a file size of 1024 shows that it was
        // dropped.
        std::string junk(5000, 'j');
        FILE* f = fopen(path_.c_str(), "w");
        fwrite(junk.data(), 1, junk.size(), f);
        fclose(f);
        auto file = VuebpfDataFile::MakeShared("vuebpf --events fs ", path_, 256);
        ASSERT_NE(file, nullptr);
    }
    auto df = ReadDataFile(path_);
    EXPECT_EQ(df.error, "");
    EXPECT_EQ(df.fileSize, 1024u);
    EXPECT_EQ(df.magic, "EBPFFILE");
    EXPECT_EQ(df.headerSize, 1024u);
    EXPECT_EQ(df.version, 1u);
    // 19 characters plus the terminator.
    EXPECT_EQ(df.cmdLen, 20u);
    EXPECT_EQ(df.cmdline, "vuebpf --events fs ");
}

TEST_F(DataFileTest, CommandLineLimit)
{
    // With the terminator, 999 characters take 1000 bytes, and one more is refused. The refused
    // call still leaves the file empty: its size is 0, not the 1024 of a header.
    EXPECT_NE(VuebpfDataFile::MakeShared(std::string(999, 'c'), path_, 256), nullptr);
    EXPECT_EQ(VuebpfDataFile::MakeShared(std::string(1000, 'c'), path_, 256), nullptr);
    struct stat st;
    ASSERT_EQ(stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(DataFileTest, RefusesLinksAndForeignFiles)
{
    std::string victim = dir_ + "/victim";
    FILE* f = fopen(victim.c_str(), "w");
    fputs("keep", f);
    fclose(f);
    ASSERT_EQ(symlink(victim.c_str(), path_.c_str()), 0);
    EXPECT_EQ(VuebpfDataFile::MakeShared("cmd", path_, 256), nullptr);
    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    // The link's target must still hold its four bytes, so the refusal has to come before any
    // truncation.
    EXPECT_EQ(st.st_size, 4);
    std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(VuebpfDataFile::MakeShared("cmd", fifo, 256), nullptr);
}

TEST_F(DataFileTest, RemapAtTheWindowEndKeepsRecordsContiguous)
{
    {
        auto file = VuebpfDataFile::MakeShared("c", path_, 1);  // a one-page window
        ASSERT_NE(file, nullptr);
        long page = sysconf(_SC_PAGESIZE);
        // Exactly up to the end of the window: the test is >=, so this remaps.
        void* slot = file->Reserve(static_cast<uint64_t>(page) - 1024);
        ASSERT_NE(slot, nullptr);
        file->Submit(slot);
        // Much larger than the one-page window, so the mapping has to grow for this record alone.
        void* big = file->Reserve(3 * 1048576);
        ASSERT_NE(big, nullptr);
        // The first 8 bytes hold the record's type and length and must stay as Reserve left them.
        memset(static_cast<char*>(big) + 8, 0x5a, 16);
        file->Submit(big);
        // Never submitted: it must still be found as a BADTRACE record, and the file must end
        // right after its 24 bytes.
        void* last = file->Reserve(24);
        ASSERT_NE(last, nullptr);
    }
    auto df = ReadDataFile(path_);
    ASSERT_EQ(df.error, "");
    ASSERT_EQ(df.records.size(), 3u);
    // The first record ends right at the page boundary: with 4096-byte pages, 1024 of header plus
    // 3072.
    EXPECT_EQ(df.records[1].offset, static_cast<uint64_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(df.records[1].bytes.size(), 3u * 1048576);
    EXPECT_EQ(df.records[1].At<uint8_t>(8), 0x5a);
    EXPECT_EQ(df.records[2].type, static_cast<uint32_t>(BADTRACE));
    EXPECT_EQ(df.fileSize, df.records[2].offset + 24);
}

TEST_F(DataFileTest, EventRecordsAreEncodedAtTheirOffsets)
{
    {
        auto file = VuebpfDataFile::MakeShared("c", path_, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        ASSERT_NE(receiver, nullptr);
        // 112 bytes are the fixed part; 64 addresses of 8 bytes add 512, which makes 624.
        struct Case {
            uint32_t nips;
            uint32_t size;
        } cases[] = {{0, 112}, {64, 624}};
        for (const auto& c : cases) {
            auto e = ReadEvent(c.nips);
            ASSERT_EQ(BPFEventReceiver::GetFSTraceTLVItemSize(e), c.size);
            void* slot = file->Reserve(c.size);
            ASSERT_EQ(receiver->EncodeFSTraceEvent(&e, slot, c.size), 0);
            file->Submit(slot);
        }
        pftrace_cmplt_event_t pf;
        memset(&pf, 0, sizeof(pf));
        pf.start_event = {PF_COPY_ON_WRITE, 0, 7, 0xdead000};
        pf.tgid = 40;
        pf.size = 1;
        ASSERT_EQ(BPFEventReceiver::GetPFTraceTLVItemSize(pf), 88u);
        void* slot = file->Reserve(88);
        ASSERT_EQ(receiver->EncodePFTraceEvent(&pf, slot, 88), 0);
        biotrace_cmplt_event_t bio;
        memset(&bio, 0, sizeof(bio));
        bio.start_event.type = BIO_DATA_WRITE;
        bio.start_event.tgid = 9;
        bio.start_event.size = 4096;
        bio.blkcnt = 77;
        bio.nips = 64;
        ASSERT_EQ(BPFEventReceiver::GetBIOTraceTLVItemSize(bio), 600u);
        slot = file->Reserve(600);
        ASSERT_EQ(receiver->EncodeBIOTraceEvent(&bio, slot, 600), 0);
        // A start record of type 0 stays a BADTRACE slot.
        auto bad = ReadEvent(0);
        bad.start_event.type = 0;
        slot = file->Reserve(112);
        EXPECT_EQ(receiver->EncodeFSTraceEvent(&bad, slot, 112), -1);
        // The slot keeps its 112 bytes, so a reader can still step over it.
        file->Discard(slot);
    }
    auto df = ReadDataFile(path_);
    ASSERT_EQ(df.error, "");
    ASSERT_EQ(df.records.size(), 5u);
    const auto& r = df.records[0];
    EXPECT_EQ(r.type, static_cast<uint32_t>(FSTRACE));
    // The length leaves out the 8 bytes of type and length: 112 - 8 = 104.
    EXPECT_EQ(r.At<uint32_t>(4), 104u);
    EXPECT_EQ(r.At<uint32_t>(8), 40u);
    EXPECT_EQ(r.At<uint32_t>(12), 41u);
    EXPECT_EQ(r.Text(16, 8), "fstrace");
    EXPECT_EQ(r.At<uint64_t>(24), 111u);
    EXPECT_EQ(r.At<uint64_t>(32), 222u);
    EXPECT_EQ(r.Text(40, 16), "read");
    EXPECT_EQ(r.At<int32_t>(56), -9);
    EXPECT_EQ(r.At<uint16_t>(60), 0u);
    EXPECT_EQ(r.At<uint16_t>(62), static_cast<uint16_t>(SYS_READ));
    EXPECT_EQ(r.At<uint64_t>(64), 5u);
    EXPECT_EQ(r.At<uint64_t>(72), 0xabcu);
    EXPECT_EQ(r.At<uint64_t>(80), 4096u);
    // read fills three argument places; the unused fourth holds all ones.
    EXPECT_EQ(r.At<uint64_t>(88), UINT64_MAX);
    EXPECT_EQ(r.Text(96, 16), "reader");
    const auto& full = df.records[1];
    EXPECT_EQ(full.bytes.size(), 624u);
    EXPECT_EQ(full.At<uint16_t>(60), 64u);
    EXPECT_EQ(full.At<uint64_t>(112), 0x1000u);
    // The last address lies at 112 + 63 * 8 = 616.
    EXPECT_EQ(full.At<uint64_t>(616), 0x1000u + 63);
    const auto& pf = df.records[2];
    EXPECT_EQ(pf.Text(40, 16), "COPY_ON_WRITE");
    EXPECT_EQ(pf.At<uint64_t>(56), 0xdead000u);
    EXPECT_EQ(pf.At<uint32_t>(64), 1u);
    const auto& bio = df.records[3];
    EXPECT_EQ(bio.bytes.size(), 600u);
    EXPECT_EQ(bio.At<uint32_t>(8), 9u);
    EXPECT_EQ(bio.At<uint32_t>(52), 4096u);
    EXPECT_EQ(bio.At<uint64_t>(56), 77u);
    EXPECT_EQ(bio.At<uint32_t>(68), static_cast<uint32_t>(BIO_DATA_WRITE));
    EXPECT_EQ(bio.Text(72, 16), "DATA_WRITE");
    EXPECT_EQ(df.records[4].type, static_cast<uint32_t>(BADTRACE));
    EXPECT_EQ(df.records[4].bytes.size(), 112u);
}

TEST_F(DataFileTest, OutOfTableValuesAreRefusedWithinBounds)
{
    auto file = VuebpfDataFile::MakeShared("c", path_, 256);
    auto receiver = BPFEventReceiver::MakeShared(file);
    // One above the limit of 64: the size is held at 624, while the encoder refuses the record
    // instead of shortening its stack.
    auto e = ReadEvent(65);
    EXPECT_EQ(BPFEventReceiver::GetFSTraceTLVItemSize(e), 624u);
    std::vector<char> slot(624);
    EXPECT_EQ(receiver->EncodeFSTraceEvent(&e, slot.data(), 624), -1);
    e = ReadEvent(0);
    e.start_event.type = 11;
    EXPECT_EQ(receiver->EncodeFSTraceEvent(&e, slot.data(), 112), -1);
    pftrace_cmplt_event_t pf;
    memset(&pf, 0, sizeof(pf));
    pf.start_event.type = 9;
    EXPECT_EQ(receiver->EncodePFTraceEvent(&pf, slot.data(), 88), -1);
    biotrace_cmplt_event_t bio;
    memset(&bio, 0, sizeof(bio));
    bio.start_event.type = 7;
    EXPECT_EQ(receiver->EncodeBIOTraceEvent(&bio, slot.data(), 88), -1);
}

TEST_F(DataFileTest, PathRecords)
{
    auto file = VuebpfDataFile::MakeShared("c", path_, 256);
    auto receiver = BPFEventReceiver::MakeShared(file);
    // The sizes fit 40 bytes plus len + 1 rounded up to 8: len 8 gives 40 + 16 = 56 and len 16
    // gives 64. The close and block rows hold paths leaf first, which are turned round, so "f/d/"
    // is stored as "/d/f". The 600-byte path is capped at 560 bytes and stored as empty, though
    // its length field still says 600.
    struct Case {
        uint32_t stracer;
        uint32_t type;
        std::string text;
        uint32_t len;
        uint32_t size;
        std::string stored;
    } cases[] = {
        {FSTRACE, SYS_OPENAT2, "", 1, 48, ""},
        {FSTRACE, SYS_OPENAT2, "abcdefg", 8, 56, "abcdefg"},
        {FSTRACE, SYS_OPENAT2, "a/b/c", 16, 64, "a/b/c"},
        {FSTRACE, SYS_CLOSE, "x.txt/tmp/data/", 16, 64, "/data/tmp/x.txt"},
        {BIOTRACE, BIO_DATA_WRITE, "f/d/", 5, 48, "/d/f"},
        {FSTRACE, SYS_OPENAT2, std::string(600, 'p'), 600, 560, ""},
    };
    for (const auto& c : cases) {
        auto e = PathEvent(c.stracer, c.type, c.text, c.len);
        uint32_t size = BPFEventReceiver::GetSTRTraceTLVItemSize(e);
        EXPECT_EQ(size, c.size) << c.text;
        // The slot has exactly the computed size, so the encoder gets no spare room.
        std::vector<char> slot(size, 0);
        ASSERT_EQ(receiver->EncodeSTRTraceEvent(&e, slot.data(), size), 0) << c.text;
        EXPECT_EQ(std::string(slot.data() + 40), c.stored);
        uint32_t strLen = 0;
        memcpy(&strLen, slot.data() + 32, 4);
        EXPECT_EQ(strLen, c.len);
    }
}

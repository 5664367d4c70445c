/*
 * Feeds raw trace records to BPFEventReceiver and checks what its worker leaves in a
 * VuebpfDataFile. Records go in through Put, which buffers them before or after Start; Stop drains
 * the buffer, and ReadDataFile then parses the file so that types, order and bytes can be
 * compared. Small helpers build zeroed events, one kind carrying a path as a marker, the other the
 * test's own pid so that real process maps exist. The last test turns to BPFController and how it
 * shares records out among several receivers.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bpf_controller.h"
#include "bpf_event_receiver.h"
#include "data_file_reader.h"
#include "mivo_testing/temp_dir.h"

using vuebpf_check::ReadDataFile;

namespace {

// Builds a record recognisable by its path. The caller's text must fit in filename with its
// terminator, as the copy is sized by the text alone.
strtrace_cmplt_event_t OpenPath(const char* text)
{
    strtrace_cmplt_event_t e;
    // Clears padding and the unused tail too, since tests pass the object's raw bytes to Put. It
    // also supplies the terminator that the memcpy below leaves out.
    memset(&e, 0, sizeof(e));
    e.tracer = STRTRACE;
    e.start_event.stracer = FSTRACE;
    e.start_event.type = SYS_OPENAT2;
    e.tgid = 123;
    // The length includes the terminator: "/first" gives 7.
    e.len = static_cast<uint32_t>(strlen(text) + 1);
    memcpy(e.filename, text, strlen(text));
    return e;
}

// Uses the pid of the running test, so the receiver can find maps and symbols for a process that
// really exists.
fstrace_cmplt_event_t OwnReadEvent()
{
    fstrace_cmplt_event_t e;
    memset(&e, 0, sizeof(e));
    e.tracer = FSTRACE;
    e.start_event.type = SYS_READ;
    e.tgid = static_cast<uint32_t>(getpid());
    e.pid = e.tgid;
    return e;
}

std::size_t Count(const vuebpf_check::DataFile& df, uint32_t type)
{
    std::size_t n = 0;
    for (const auto& r : df.records) {
        n += r.type == type ? 1 : 0;
    }
    return n;
}
}  // namespace

TEST(ReceiverTest, StopWritesEverythingBufferedAndSkipsUnknownRecordsByLength)
{
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    {
        // The inner scope drops the test's references to the receiver and file before the file is
        // read back.
        auto file = VuebpfDataFile::MakeShared("c", path, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        ASSERT_NE(receiver, nullptr);
        // Records of mixed sizes, an unknown type between them.
        auto first = OpenPath("/first");
        // Put works before Start: the record waits in the buffer and the return value is the
        // number of bytes accepted.
        ASSERT_EQ(receiver->Put(&first, sizeof(first)), static_cast<int>(sizeof(first)));
        // A 12-byte record whose type has no known layout, so only the length given to Put can
        // tell the worker where the next record begins.
        uint32_t unknown[3] = {77, 1, 2};
        ASSERT_EQ(receiver->Put(unknown, sizeof(unknown)), static_cast<int>(sizeof(unknown)));
        dlopen_trace_start_event_t dl = {DLOPEN_TRACE, 999};
        // Two 32-bit fields, the type and a pid, make 8 bytes.
        ASSERT_EQ(receiver->Put(&dl, sizeof(dl)), 8);
        for (int i = 0; i < 200; ++i) {
            auto e = OpenPath("/later");
            ASSERT_EQ(receiver->Put(&e, sizeof(e)), static_cast<int>(sizeof(e)));
        }
        // Null data is refused and adds no record, so the count below stays at 1 + 200 = 201.
        EXPECT_EQ(receiver->Put(nullptr, 4), -1);
        // Started after the records are buffered and stopped at once: the
        // worker must still drain them.
        receiver->Start();
        receiver->Stop();
        EXPECT_FALSE(receiver->Running());
    }
    auto df = ReadDataFile(path);
    ASSERT_EQ(df.error, "");
    // An ASSERT, because records[200] is indexed below and needs at least 201 entries.
    ASSERT_EQ(Count(df, STRTRACE), 201u);
    EXPECT_EQ(df.records[0].Text(40, 64), "/first");
    EXPECT_EQ(df.records[200].Text(40, 64), "/later");
}

TEST(ReceiverTest, RecordsOfEverySizeCrossTheWorkersBatchesWholeAndInOrder)
{
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    const int count = 1500;  // about three batches of path records
    {
        auto file = VuebpfDataFile::MakeShared("c", path, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        ASSERT_NE(receiver, nullptr);
        // Sizes that are not multiples of 8, and one record longer than a
        // batch, between the path records.
        std::vector<char> huge(BPFEventReceiver::BATCH_SIZE + 100, 0);
        uint32_t unknown[3] = {77, 1, 2};
        for (int i = 0; i < count; ++i) {
            auto e = OpenPath(("/p" + std::to_string(i)).c_str());
            ASSERT_EQ(receiver->Put(&e, sizeof(e)), static_cast<int>(sizeof(e)));
            if (i % 7 == 0) {
                // The length is 12 bytes for even i and 11 for odd i: i = 0 puts 12, i = 7 puts
                // 11. After an 11-byte record, the following ones start at odd positions in the
                // byte stream.
                ASSERT_EQ(receiver->Put(unknown, sizeof(unknown) - i % 2), static_cast<int>(sizeof(unknown) - i % 2));
            }
            // Reached once, at i = 750, so path records lie on both sides of the oversized one and
            // would show a loss or a shift in either direction.
            if (i == count / 2) {
                ASSERT_EQ(receiver->Put(huge.data(), huge.size()), static_cast<int>(huge.size()));
            }
        }
        // Whatever the worker prints is swallowed and not checked. The capture must be closed
        // before another starts, because gtest allows one stdout capture at a time.
        testing::internal::CaptureStdout();
        receiver->Start();
        receiver->Stop();
        testing::internal::GetCapturedStdout();
    }
    auto df = ReadDataFile(path);
    ASSERT_EQ(df.error, "");
    // Picks records by type, so other kinds in the file don't disturb the numbering compared
    // below.
    std::vector<std::string> paths;
    for (const auto& r : df.records) {
        if (r.type == STRTRACE) {
            paths.push_back(r.Text(40, 64));
        }
    }
    ASSERT_EQ(paths.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(paths[i], "/p" + std::to_string(i));
    }
}

// The worker sleeps between records put one at a time: each must wake it,
// seen as the record reaching the file while the receiver runs.
TEST(ReceiverTest, ARecordPutWhileTheWorkerSleepsWakesIt)
{
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    auto file = VuebpfDataFile::MakeShared("c", path, 256);
    auto receiver = BPFEventReceiver::MakeShared(file);
    ASSERT_NE(receiver, nullptr);
    receiver->Start();
    // Reopens and rereads the whole file on each call, so it sees what the worker has written by
    // then without stopping it.
    auto inFile = [&](const std::string& text) {
        std::ifstream in(path, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return data.find(text) != std::string::npos;
    };
    for (int i = 0; i < 30; ++i) {
        // Waits of 0, 1 and 2 ms vary how far the worker has got towards sleep when the next
        // record arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));
        // The closing slash makes each marker distinct: "/awake1/" does not match inside
        // "/awake10/".
        std::string text = "/awake" + std::to_string(i) + "/";
        auto e = OpenPath(text.c_str());
        ASSERT_EQ(receiver->Put(&e, sizeof(e)), static_cast<int>(sizeof(e)));
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Polls rather than waiting a fixed time, so a prompt wake-up costs about a millisecond,
        // while a missed one ends at the deadline.
        while (!inFile(text) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Looks once more after the loop, so a record that arrives just at the deadline still
        // counts.
        ASSERT_TRUE(inFile(text)) << "record " << i << " not written within 5 s";
    }
    receiver->Stop();
}

// The first event of a process brings its maps and symbols into the file, and later events reuse
// them. A library-load record for that pid makes the maps come again, but not the symbols.
TEST(ReceiverTest, LibraryLoadRewritesTheProcessMaps)
{
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    std::size_t mapsOnce = 0;
    {
        auto file = VuebpfDataFile::MakeShared("c", path, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        receiver->Start();
        auto e = OwnReadEvent();
        receiver->Put(&e, sizeof(e));
        receiver->Put(&e, sizeof(e));
        dlopen_trace_start_event_t dl = {DLOPEN_TRACE, static_cast<uint32_t>(getpid())};
        receiver->Put(&dl, sizeof(dl));
        // This event closes the stretch in which the second set of maps is looked for; without it
        // there would be no eventAt[2].
        receiver->Put(&e, sizeof(e));
        receiver->Stop();
    }
    auto df = ReadDataFile(path);
    ASSERT_EQ(df.error, "");
    // Guards the uses of eventAt[0] to eventAt[2] below.
    ASSERT_EQ(Count(df, FSTRACE), 3u);
    // maps, event, event, maps again, event; symbol tables only the first time.
    std::vector<std::size_t> eventAt;
    for (std::size_t i = 0; i < df.records.size(); ++i) {
        if (df.records[i].type == FSTRACE) {
            eventAt.push_back(i);
        }
    }
    EXPECT_EQ(df.records[0].type, static_cast<uint32_t>(MAPSTRACE));
    // Nothing lies between the first two events, which shows that the second one did not bring the
    // maps again.
    EXPECT_EQ(eventAt[1], eventAt[0] + 1);
    mapsOnce = 0;
    std::size_t symbolsFirst = 0;
    for (std::size_t i = 0; i < eventAt[0]; ++i) {
        mapsOnce += df.records[i].type == MAPSTRACE ? 1 : 0;
        symbolsFirst += df.records[i].type == SYMBOLTRACE ? 1 : 0;
    }
    std::size_t mapsAgain = 0;
    std::size_t symbolsAgain = 0;
    for (std::size_t i = eventAt[1] + 1; i < eventAt[2]; ++i) {
        mapsAgain += df.records[i].type == MAPSTRACE ? 1 : 0;
        symbolsAgain += df.records[i].type == SYMBOLTRACE ? 1 : 0;
    }
    EXPECT_GT(mapsOnce, 0u);
    EXPECT_GT(symbolsFirst, 0u);
    // The load record is made up and no library is really loaded, so the second set must be as
    // large as the first.
    EXPECT_EQ(mapsAgain, mapsOnce);
    EXPECT_EQ(symbolsAgain, 0u);
}

// Records traced without stacks end where the stack would begin: they must
// give the same data-file records as whole ones, and a short record whose
// stack count runs past its end is dropped, not read beyond.
TEST(ReceiverTest, RecordsEndingBeforeTheirStackAreWrittenAsWholeOnes)
{
    MIVO::testing::TempDir temp("vuebpf_rx");
    // Bytes before the first stack address, hence the shortest record that is still complete when
    // nips is 0.
    constexpr std::size_t fixed = offsetof(fstrace_cmplt_event_t, ips);
    auto e = OwnReadEvent();
    e.start_event.stime = 11;
    e.ctime = 22;
    e.retval = 5;
    memcpy(e.comm, "reader", 7);
    // Sends one record per size, all cut from the same event, through a fresh receiver and file,
    // and returns the bytes of the FSTRACE records written. The event is captured by reference, so
    // changes made to it between calls take effect.
    auto run = [&](const std::string& name, const std::vector<std::size_t>& sizes, uint32_t nips) {
        std::string path = temp.File(name);
        auto file = VuebpfDataFile::MakeShared("c", path, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        receiver->Start();
        e.nips = nips;
        for (std::size_t size : sizes) {
            // Put accepts even the sizes that are dropped later: the check against nips comes
            // after buffering. EXPECT is used because gtest's ASSERT needs a function returning
            // void.
            EXPECT_EQ(receiver->Put(&e, size), static_cast<int>(size));
        }
        receiver->Stop();
        std::vector<std::vector<uint8_t>> events;
        for (const auto& r : ReadDataFile(path).records) {
            if (r.type == FSTRACE) {
                events.push_back(r.bytes);
            }
        }
        return events;
    };
    auto whole = run("whole.data", {sizeof(e)}, 0);
    ASSERT_EQ(whole.size(), 1u);
    // With nips at 0, the 24 extra bytes of the second record hold no counted addresses, so both
    // must come out byte for byte like the whole one.
    auto shortOnes = run("short.data", {fixed, fixed + 3 * sizeof(__u64)}, 0);
    ASSERT_EQ(shortOnes.size(), 2u);
    EXPECT_EQ(shortOnes[0], whole[0]);
    EXPECT_EQ(shortOnes[1], whole[0]);
    // Two addresses fit in a record two addresses long and not in one shorter.
    e.ips[0] = 0x1000;
    e.ips[1] = 0x2000;
    // With nips at 2 the stack needs 16 bytes. The first record has them, the second has only 8,
    // and the third lacks even the last byte of the fixed part, so one survives.
    auto withStack = run("stack.data", {fixed + 2 * sizeof(__u64), fixed + sizeof(__u64), fixed - 1}, 2);
    ASSERT_EQ(withStack.size(), 1u);
    EXPECT_EQ(withStack[0].size(), whole[0].size() + 2 * sizeof(__u64));
}

TEST(ReceiverTest, RecordsGoRoundRobinOverRunningReceivers)
{
    BPFConfig config;
    auto controller = BPFController::MakeForTest(config);
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    auto file = VuebpfDataFile::MakeShared("c", path, 256);
    // A reference to the controller's own list, so the push_back calls below register the
    // receivers with it.
    auto& receivers = controller->Receivers();
    for (int i = 0; i < 3; ++i) {
        receivers.push_back(BPFEventReceiver::MakeShared(file));
    }
    std::vector<BPFEventReceiver*> order;
    for (int i = 0; i < 4; ++i) {
        // The raw pointer outlives the temporary shared_ptr because the controller's list still
        // owns the receiver.
        order.push_back(controller->NextActiveReceiver().lock().get());
    }
    // The position moves on before a receiver is picked, so the order is 1, 2, 0, 1. Receivers
    // count as active here although Start was not called.
    EXPECT_EQ(order, (std::vector<BPFEventReceiver*> {receivers[1].get(), receivers[2].get(), receivers[0].get(),
                                                      receivers[1].get()}));
    // The last pick was 1, so 2 would be next; once stopped it is passed over and 0 is returned.
    receivers[2]->Stop();
    EXPECT_EQ(controller->NextActiveReceiver().lock().get(), receivers[0].get());
    receivers[0]->Stop();
    receivers[1]->Stop();
    // With all of them stopped, the search ends with an empty pointer instead of going round for
    // ever.
    EXPECT_EQ(controller->NextActiveReceiver().lock(), nullptr);
    auto e = OpenPath("/x");
    testing::internal::CaptureStdout();
    // The controller is passed as the context pointer, and -1 reports that no receiver could take
    // the record.
    EXPECT_EQ(BPFController::HandleEvent(controller.get(), &e, sizeof(e)), -1);
    testing::internal::GetCapturedStdout();
}

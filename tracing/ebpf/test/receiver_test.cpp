#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "bpf_controller.h"
#include "bpf_event_receiver.h"
#include "data_file_reader.h"
#include "mivo_testing/temp_dir.h"

using vuebpf_check::ReadDataFile;

namespace {

strtrace_cmplt_event_t OpenPath(const char* text)
{
    strtrace_cmplt_event_t e;
    memset(&e, 0, sizeof(e));
    e.tracer = STRTRACE;
    e.start_event.stracer = FSTRACE;
    e.start_event.type = SYS_OPENAT2;
    e.tgid = 123;
    e.len = static_cast<uint32_t>(strlen(text) + 1);
    memcpy(e.filename, text, strlen(text));
    return e;
}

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
        auto file = VuebpfDataFile::MakeShared("c", path, 256);
        auto receiver = BPFEventReceiver::MakeShared(file);
        ASSERT_NE(receiver, nullptr);
        // Records of mixed sizes, an unknown type between them.
        auto first = OpenPath("/first");
        ASSERT_EQ(receiver->Put(&first, sizeof(first)), static_cast<int>(sizeof(first)));
        uint32_t unknown[3] = {77, 1, 2};
        ASSERT_EQ(receiver->Put(unknown, sizeof(unknown)), static_cast<int>(sizeof(unknown)));
        dlopen_trace_start_event_t dl = {DLOPEN_TRACE, 999};
        ASSERT_EQ(receiver->Put(&dl, sizeof(dl)), 8);
        for (int i = 0; i < 200; ++i) {
            auto e = OpenPath("/later");
            ASSERT_EQ(receiver->Put(&e, sizeof(e)), static_cast<int>(sizeof(e)));
        }
        EXPECT_EQ(receiver->Put(nullptr, 4), -1);
        // Started after the records are buffered and stopped at once: the
        // worker must still drain them.
        receiver->Start();
        receiver->Stop();
        EXPECT_FALSE(receiver->Running());
    }
    auto df = ReadDataFile(path);
    ASSERT_EQ(df.error, "");
    ASSERT_EQ(Count(df, STRTRACE), 201u);
    EXPECT_EQ(df.records[0].Text(40, 64), "/first");
    EXPECT_EQ(df.records[200].Text(40, 64), "/later");
}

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
        receiver->Put(&e, sizeof(e));
        receiver->Stop();
    }
    auto df = ReadDataFile(path);
    ASSERT_EQ(df.error, "");
    ASSERT_EQ(Count(df, FSTRACE), 3u);
    // maps, event, event, maps again, event; symbol tables only the first time.
    std::vector<std::size_t> eventAt;
    for (std::size_t i = 0; i < df.records.size(); ++i) {
        if (df.records[i].type == FSTRACE) {
            eventAt.push_back(i);
        }
    }
    EXPECT_EQ(df.records[0].type, static_cast<uint32_t>(MAPSTRACE));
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
    EXPECT_EQ(mapsAgain, mapsOnce);
    EXPECT_EQ(symbolsAgain, 0u);
}

TEST(ReceiverTest, RecordsGoRoundRobinOverRunningReceivers)
{
    BPFConfig config;
    auto controller = BPFController::MakeForTest(config);
    MIVO::testing::TempDir temp("vuebpf_rx");
    std::string path = temp.File("out.data");
    auto file = VuebpfDataFile::MakeShared("c", path, 256);
    auto& receivers = controller->Receivers();
    for (int i = 0; i < 3; ++i) {
        receivers.push_back(BPFEventReceiver::MakeShared(file));
    }
    std::vector<BPFEventReceiver*> order;
    for (int i = 0; i < 4; ++i) {
        order.push_back(controller->NextActiveReceiver().lock().get());
    }
    EXPECT_EQ(order, (std::vector<BPFEventReceiver*> {receivers[1].get(), receivers[2].get(), receivers[0].get(),
                                                      receivers[1].get()}));
    receivers[2]->Stop();
    EXPECT_EQ(controller->NextActiveReceiver().lock().get(), receivers[0].get());
    receivers[0]->Stop();
    receivers[1]->Stop();
    EXPECT_EQ(controller->NextActiveReceiver().lock(), nullptr);
    auto e = OpenPath("/x");
    testing::internal::CaptureStdout();
    EXPECT_EQ(BPFController::HandleEvent(controller.get(), &e, sizeof(e)), -1);
    testing::internal::GetCapturedStdout();
}

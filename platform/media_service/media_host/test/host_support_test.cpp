#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "report_queue.h"

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> Drain(ReportQueue& queue)
{
  std::vector<std::string> lines;
  std::string line;
  while (queue.Pop(line, 0ms)) {
    lines.push_back(line);
  }
  return lines;
}

TEST(ReportQueueTest, EveryObserverCallBecomesOneLineInCallOrder) {
  ReportQueue queue;
  PlayerReports player(queue);
  RecorderReports recorder(queue);
  CodecReports codec(queue);
  Format body;
  body.PutIntValue("width", 640);
  body.PutStringValue("error_msg", "bad");
  body.PutFormatVector("track_info", {Format(), Format()});

  player.OnInfo(9, 0, body);
  player.OnErrorMessage(331350054, "oops");
  recorder.OnError(1, 2);
  recorder.OnInfo(3, 4);
  codec.OnOutputBufferAvailable(5, AVCodecBufferInfo{1000, 64, 8},
                                static_cast<AVCodecBufferFlag>(AVCODEC_BUFFER_FLAG_EOS | AVCODEC_BUFFER_FLAG_SYNC_FRAME));
  codec.OnInputBufferAvailable(6);
  codec.OnOutputFormatChanged(Format());

  EXPECT_EQ(Drain(queue), (std::vector<std::string>{
                              "player info type=9 extra=0 body={error_msg=\"bad\" width=640 track_info=[2 records]}",
                              "player error code=331350054 msg=\"oops\"",
                              "recorder error type=1 code=2",
                              "recorder info type=3 extra=4",
                              "codec output index=5 pts=1000 size=64 offset=8 flag=3",
                              "codec input index=6",
                              "codec format {}",
                          }));
}

TEST(ReportQueueTest, PopWaitsForAReportFromAnotherThreadAndTimesOutWithoutOne) {
  ReportQueue queue;
  std::string line;
  EXPECT_FALSE(queue.Pop(line, 10ms));
  std::thread engine([&queue] {
    std::this_thread::sleep_for(20ms);
    RecorderReports(queue).OnInfo(1, 1);
  });
  EXPECT_TRUE(queue.Pop(line, 10s));
  EXPECT_EQ(line, "recorder info type=1 extra=1");
  engine.join();
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

#include <unistd.h>

#include <climits>

#include "source_url.h"
#include "uri_helper.h"

namespace MIVO {
namespace Media {
namespace {

TEST(SourceUrlTest, PlainPathsBecomeFileUrlsAndUrlsStayAsGiven) {
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  const std::string here(cwd);
  const std::pair<std::string, std::string> cases[] = {
      {"/data/a.mp4", "file:///data/a.mp4"},
      {"a.mp4", "file://" + here + "/a.mp4"},
      {"dir/a b.mp4", "file://" + here + "/dir/a b.mp4"},
      {"file:///x.mp4", "file:///x.mp4"},
      {"fd://5", "fd://5"},
      {"http://host/a.mp4", "http://host/a.mp4"},
      {"", ""},
  };
  for (const auto& [argument, url] : cases) {
    EXPECT_EQ(SourceUrl(argument), url) << argument;
  }
  EXPECT_EQ(UriHelper(SourceUrl("a.mp4")).UriType(), UriHelper::URI_TYPE_FILE);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

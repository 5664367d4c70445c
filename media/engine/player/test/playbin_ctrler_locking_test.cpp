// The controller's own locking without a pipeline: signal handlers on
// "streaming" threads racing the commands that read what they write.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media_errors.h"
#include "playbin2_ctrler.h"

namespace MIVO {
namespace Media {
namespace {

class NoSinks : public PlayBinSinkProvider {
 public:
  SinkPtr CreateVideoSink() override { return nullptr; }
  SinkPtr CreateAudioSink() override { return nullptr; }
  SinkPtr CreateSubtitleSink() override { return nullptr; }
  void SetMsgNotifier(const PlayBinMsgNotifier& notifier) override { (void)notifier; }
};

TEST(PlayBinCtrlerLockingTest, HandlersRaceCommands) {
  std::atomic<int> delivered{0};
  std::atomic<int> bitRateDone{0};
  IPlayBinCtrler::PlayBinCreateParam param;
  param.sinkProvider = std::make_shared<NoSinks>();
  param.notifier = [&](const PlayBinMessage& msg) {
    delivered++;
    bitRateDone += msg.type == PlayBinMsgType::BitRateDone ? 1 : 0;
  };
  auto ctrler = std::dynamic_pointer_cast<PlayBinCtrlerBase>(
      IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param));
  ASSERT_NE(ctrler, nullptr);
  ThizWrapper<PlayBinCtrlerBase> wrapper(ctrler);
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; i++) {
      uint32_t rates[] = {300000, 800000, static_cast<uint32_t>(1000000 + i)};
      PlayBinCtrlerBase::OnBitRateParseCompleteCb(nullptr, rates, 3, &wrapper);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; i++) {
      PlayBinCtrlerBase::OnSelectBitrateDoneCb(nullptr, i % 2 == 0 ? 800000 : 300000, &wrapper);
      PlayBinCtrlerBase::OnInterruptEventCb(nullptr, 1, 0, 2, &wrapper);
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; i++) {
      int32_t ret = ctrler->SelectBitRate(800000);
      EXPECT_TRUE(ret == MSERR_OK || ret == MSERR_INVALID_OPERATION) << ret;
      ctrler->SetLoop(i % 2 == 0);
      ctrler->SetAutoSelectBitrate(i % 2 == 0);
      (void)ctrler->QueryPosition();
    }
  });
  for (auto& t : threads) {
    t.join();
  }
  // Every handler report reached the notifier once the queue drained.
  for (int i = 0; i < 200 && delivered < 3 * kRounds; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(delivered.load(), 3 * kRounds);
  EXPECT_GE(bitRateDone.load(), kRounds);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

// The controller's own locking without a pipeline: signal handlers on
// "streaming" threads racing the commands that read what they write; the
// DRM handlers with the in-process key session.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "media_errors.h"
#include "playbin2_ctrler.h"

namespace MIVO {
namespace Media {
namespace {

// Satisfies the controller's demand for a sink provider without making a sink. The tests here set
// no source and prepare nothing.
class NoSinks : public PlayBinSinkProvider {
 public:
  SinkPtr CreateVideoSink() override { return nullptr; }
  SinkPtr CreateAudioSink() override { return nullptr; }
  SinkPtr CreateSubtitleSink() override { return nullptr; }
  void SetMsgNotifier(const PlayBinMsgNotifier& notifier) override { (void)notifier; }
};

// Two threads act as signal handlers while a third sends commands. Each of the 300 rounds gives
// one rate list, one confirmed bit rate and one interrupt, hence at least 900 reports, of which at
// least 300 are BitRateDone.
TEST(PlayBinCtrlerLockingTest, HandlersRaceCommands) {
  std::atomic<int> delivered{0};
  std::atomic<int> bitRateDone{0};
  IPlayBinCtrler::PlayBinCreateParam param;
  param.sinkProvider = std::make_shared<NoSinks>();
  param.notifier = [&](const PlayBinMessage& msg) {
    delivered++;
    bitRateDone += msg.type == PlayBinMsgType::BitRateDone ? 1 : 0;
  };
  // The static signal hooks belong to PlayBinCtrlerBase, and the wrapper passed to them as user
  // data is typed on it, so the interface pointer is cast down first.
  auto ctrler = std::dynamic_pointer_cast<PlayBinCtrlerBase>(
      IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param));
  ASSERT_NE(ctrler, nullptr);
  ThizWrapper<PlayBinCtrlerBase> wrapper(ctrler);
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; i++) {
      // The last rate runs from 1000000 to 1000299, so the list differs from round to round, while
      // the 800000 that the command thread selects stays in it.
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
      // MSERR_INVALID_OPERATION is a fair answer here: this thread may ask before the first one
      // has delivered a rate list.
      int32_t ret = ctrler->SelectBitRate(800000);
      EXPECT_TRUE(ret == MSERR_OK || ret == MSERR_INVALID_OPERATION) << ret;
      ctrler->SetLoop(i % 2 == 0);
      ctrler->SetAutoSelectBitrate(i % 2 == 0);
      (void)ctrler->QueryPosition();
    }
  });
  // The threads hold references to wrapper, ctrler and the counters, so they must be joined before
  // these locals go.
  for (auto& t : threads) {
    t.join();
  }
  // Every handler report reached the notifier once the queue drained.
  for (int i = 0; i < 200 && delivered < 3 * kRounds; i++) {
    // Reports may still be queued after the joins. The loop gives them up to 200 times 10 ms,
    // about 2 s, and leaves early once 900 have arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A lower bound, since selecting the bit rate already in force adds a BitRateDone of its own
  // from the command thread.
  EXPECT_GE(delivered.load(), 3 * kRounds);
  EXPECT_GE(bitRateDone.load(), kRounds);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

namespace MIVO {
namespace Media {
namespace {

using namespace std::chrono_literals;

// Gives each test a controller without a source, the wrapper its hooks expect, and a key session
// that is not yet configured on the controller.
class DrmHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IPlayBinCtrler::PlayBinCreateParam param;
    param.sinkProvider = std::make_shared<NoSinks>();
    param.notifier = [this](const PlayBinMessage& msg) {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(msg);
      cond_.notify_all();
    };
    ctrler_ = std::dynamic_pointer_cast<PlayBinCtrlerBase>(
        IPlayBinCtrler::Create(IPlayBinCtrler::PlayBinKind::PLAYBIN2, param));
    ASSERT_NE(ctrler_, nullptr);
    wrapper_ = std::make_unique<ThizWrapper<PlayBinCtrlerBase>>(ctrler_);
    // The table holds a single key, filed under sixteen 0x31 bytes. An id of sixteen 0x32 bytes is
    // therefore well formed but unknown.
    DrmStandard::DrmKeyTable keys;
    keys.Add(keyId_, key_);
    session_ = new DrmStandard::MediaKeySession(new DrmStandard::MediaDecryptModule(keys));
  }
  // Looks through all messages since SetUp, so one that came before the call counts too. Returns
  // false after 5 s, and copies the first match out while the lock is held.
  bool WaitFor(int32_t subType, PlayBinMessage* found = nullptr) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cond_.wait_for(lock, 5s, [&] {
      for (const auto& msg : messages_) {
        if (msg.type == PlayBinMsgType::SubType && msg.subType == subType) {
          if (found != nullptr) {
            *found = msg;
          }
          return true;
        }
      }
      return false;
    });
  }
  // Calls the hook the way the signal would. Subsamples are a flat list of clear and encrypted
  // lengths, so {16, 80} is halved to a count of 1. The const_casts are there for the hook's
  // non-const C signature.
  gint Decrypt(int inFd, int outFd, guint length, const std::vector<uint8_t>& keyId, const std::vector<uint8_t>& iv,
               const std::vector<uint32_t>& subsamples, guint mode = DrmStandard::ALGTYPE_AES_CTR) {
    return PlayBinCtrlerBase::OnMediaDecryptSignalReceived(
        nullptr, inFd, outFd, length, const_cast<uint8_t*>(keyId.data()), static_cast<guint>(keyId.size()),
        const_cast<uint8_t*>(iv.data()), static_cast<guint>(iv.size()), static_cast<guint>(subsamples.size() / 2),
        const_cast<uint32_t*>(subsamples.data()), mode, 0, 0, 0, wrapper_.get());
  }

  std::vector<uint8_t> keyId_ = std::vector<uint8_t>(16, 0x31);
  std::vector<uint8_t> key_ = std::vector<uint8_t>(16, 0x5A);
  std::vector<uint8_t> iv_ = std::vector<uint8_t>(16, 0x07);
  // Before the controller: its report thread may still deliver into them
  // while it is destroyed.
  std::mutex mutex_;
  std::condition_variable cond_;
  std::vector<PlayBinMessage> messages_;
  std::shared_ptr<PlayBinCtrlerBase> ctrler_;
  std::unique_ptr<ThizWrapper<PlayBinCtrlerBase>> wrapper_;
  sptr<DrmStandard::IMediaKeySessionService> session_;
};

// Puts the bytes in an anonymous memory file, as the hook works on descriptors. The caller closes
// it.
int SharedBytes(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("drm_hook_test", 0);
  EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  return fd;
}

// pread starts at offset 0 whatever the descriptor's own position is; the write in SharedBytes has
// left that at the end.
std::vector<uint8_t> ReadShared(int fd, size_t size) {
  std::vector<uint8_t> bytes(size);
  EXPECT_EQ(pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
  return bytes;
}

// The codes expected here: 0 for decrypted data, 1 for arguments refused, 2 while no session is
// configured, 3 for an unknown key or a length beyond the memory.
TEST_F(DrmHooksTest, DecryptResultCodes) {
  std::vector<uint8_t> clear(96);
  for (size_t i = 0; i < clear.size(); i++) {
    // The cast wraps at 256: index 37 gives 259, stored as 3. The bytes differ from one another,
    // so data written to the wrong place would show.
    clear[i] = static_cast<uint8_t>(i * 7);
  }
  // 16 clear bytes, then 80 encrypted with AES-128-CTR.
  std::vector<uint8_t> encrypted = clear;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  // The counter starts at the first encrypted byte, not at the start of the buffer: the 16 clear
  // bytes use up no key stream.
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, key_.data(), iv_.data());
  // Encrypts in place. CTR acts as a stream cipher, so 80 bytes in give 80 bytes out and no final
  // block is left to fetch.
  EVP_EncryptUpdate(ctx, encrypted.data() + 16, &n, encrypted.data() + 16, 80);
  EVP_CIPHER_CTX_free(ctx);
  int in = SharedBytes(encrypted);
  int out = SharedBytes(std::vector<uint8_t>(clear.size(), 0));
  const std::vector<uint32_t> subsamples = {16, 80};

  // Before any configuration there is no module.
  EXPECT_EQ(Decrypt(in, out, 96, keyId_, iv_, subsamples), 2);
  ASSERT_EQ(ctrler_->SetDecryptConfig(session_, false), MSERR_OK);
  EXPECT_TRUE(WaitFor(PlayBinMsgSubType::SetDecryptConfigDone));
  EXPECT_EQ(Decrypt(in, out, 96, keyId_, iv_, subsamples), 0);
  EXPECT_EQ(ReadShared(out, 96), clear);

  struct Case {
    const char* name;
    std::vector<uint8_t> keyId;
    std::vector<uint8_t> iv;
    std::vector<uint32_t> subsamples;
    guint length;
    gint expected;
  };
  // 130 values, which Decrypt halves to 65 pairs.
  const std::vector<uint32_t> tooMany(2 * 65, 1);
  const Case cases[] = {
      {"key id over 16 bytes", std::vector<uint8_t>(17, 0x31), iv_, subsamples, 96, 1},
      {"iv over 16 bytes", keyId_, std::vector<uint8_t>(17, 7), subsamples, 96, 1},
      {"65 subsamples", keyId_, iv_, tooMany, 96, 1},
      {"unknown key", std::vector<uint8_t>(16, 0x32), iv_, subsamples, 96, 3},
      {"length past the memory", keyId_, iv_, subsamples, 4096, 3},
  };
  // These run with the session configured, so a refusal comes from the case's own arguments and
  // not from the missing module that gives 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decrypt(in, out, c.length, c.keyId, c.iv, c.subsamples), c.expected);
  }
  // Called directly because Decrypt takes pointer and length from one vector, and so can't pair a
  // null key id with a length of 16.
  EXPECT_EQ(PlayBinCtrlerBase::OnMediaDecryptSignalReceived(nullptr, in, out, 96, nullptr, 16, iv_.data(), 16, 0,
                                                            nullptr, 1, 0, 0, 0, wrapper_.get()),
            1);
  close(in);
  close(out);
}

TEST_F(DrmHooksTest, ConfigurationRefusalsAndTheDemuxerWait) {
  EXPECT_EQ(ctrler_->SetDecryptConfig(nullptr, true), MSERR_INVALID_OPERATION);
  // A session that exists but holds no decrypt module is refused just like a null one.
  sptr<DrmStandard::IMediaKeySessionService> empty(new DrmStandard::MediaKeySession(nullptr));
  EXPECT_EQ(ctrler_->SetDecryptConfig(empty, true), MSERR_INVALID_OPERATION);
  // The absence of a report can't be waited for, so a wrong one is given 50 ms to arrive before
  // the list is checked.
  std::this_thread::sleep_for(50ms);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_TRUE(messages_.empty());  // refusals report nothing
  }

  std::vector<uint8_t> records(2 * PlayBinCtrlerBase::kDrmInfoSize, 0xAB);
  // A zero count, null records and a null wrapper return 1 at once. None of them may enter the
  // wait tested below.
  EXPECT_EQ(PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, records.data(), 0, wrapper_.get()), 1);
  EXPECT_EQ(PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, nullptr, 2, wrapper_.get()), 1);
  EXPECT_EQ(PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, records.data(), 2, nullptr), 1);

  // The demuxer's thread waits until the configuration arrives.
  auto waiting = std::async(std::launch::async, [&] {
    return PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, records.data(), 2, wrapper_.get());
  });
  PlayBinMessage info;
  // Once this report is seen the signal has been taken in, so the time-out that follows shows a
  // thread that is really waiting, not one that has yet to start.
  ASSERT_TRUE(WaitFor(PlayBinMsgSubType::DrmInfoUpdated, &info));
  EXPECT_EQ(waiting.wait_for(200ms), std::future_status::timeout);
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ctrler_->SetDecryptConfig(session_, true), MSERR_OK);
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // Refers into info.extra, so info must stay alive while format is used. any_cast throws if the
  // payload is of another type.
  const auto& format = std::any_cast<const Format&>(info.extra);
  int32_t count = 0;
  EXPECT_TRUE(format.GetIntValue("drm_info_count", count));
  EXPECT_EQ(count, 2);
  uint8_t* addr = nullptr;
  size_t size = 0;
  EXPECT_TRUE(format.GetBuffer("drm_info_addr", &addr, size));
  EXPECT_EQ(size, records.size());

  // Configured in advance: a later signal returns at once.
  EXPECT_EQ(PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, records.data(), 1, wrapper_.get()), 0);
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

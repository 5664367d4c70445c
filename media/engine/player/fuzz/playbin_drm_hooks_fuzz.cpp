// Both DRM handlers of the play-bin controller with fuzzer-chosen lengths,
// counts and bytes: a result code, never a crash or a read past what was
// handed over. The controller is configured, so the demuxer's wait ends at
// once.
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "playbin2_ctrler.h"

namespace {

class NoSinks : public MIVO::Media::PlayBinSinkProvider {
 public:
  SinkPtr CreateVideoSink() override { return nullptr; }
  SinkPtr CreateAudioSink() override { return nullptr; }
  SinkPtr CreateSubtitleSink() override { return nullptr; }
  void SetMsgNotifier(const MIVO::Media::PlayBinMsgNotifier& notifier) override { (void)notifier; }
};

struct Fixture {
  Fixture() {
    using namespace MIVO;
    Media::IPlayBinCtrler::PlayBinCreateParam param;
    param.sinkProvider = std::make_shared<NoSinks>();
    ctrler = std::dynamic_pointer_cast<Media::PlayBinCtrlerBase>(
        Media::IPlayBinCtrler::Create(Media::IPlayBinCtrler::PlayBinKind::PLAYBIN2, param));
    DrmStandard::DrmKeyTable keys;
    keys.Add(std::vector<uint8_t>(16, 1), std::vector<uint8_t>(16, 2));
    sptr<DrmStandard::IMediaKeySessionService> session(
        new DrmStandard::MediaKeySession(new DrmStandard::MediaDecryptModule(keys)));
    ctrler->SetDecryptConfig(session, false);
    wrapper = std::make_unique<Media::ThizWrapper<Media::PlayBinCtrlerBase>>(ctrler);
  }
  std::shared_ptr<MIVO::Media::PlayBinCtrlerBase> ctrler;
  std::unique_ptr<MIVO::Media::ThizWrapper<MIVO::Media::PlayBinCtrlerBase>> wrapper;
};

int Shared(const std::vector<uint8_t>& bytes) {
  int fd = memfd_create("drm_fuzz", 0);
  if (fd >= 0 && !bytes.empty()) {
    (void)!write(fd, bytes.data(), bytes.size());
  }
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  using MIVO::Media::PlayBinCtrlerBase;
  FuzzInput in{data, size};

  // "drm-info-updated": the count may promise more records than were given;
  // the records handed over are always count * 2068 bytes, as the demuxer's.
  guint count = in.Byte() % 4;
  std::vector<uint8_t> records(count * PlayBinCtrlerBase::kDrmInfoSize);
  for (auto& b : records) {
    b = in.Byte();
  }
  gint ret = PlayBinCtrlerBase::OnDrmInfoUpdatedSignalReceived(nullptr, count > 0 ? records.data() : nullptr, count,
                                                               fixture.wrapper.get());
  if (ret != 0 && ret != 1) {
    abort();
  }

  // "media-decrypt": the buffers as the decoder makes them; the claimed
  // lengths chosen freely, the arrays as long as the claims the decoder can
  // make (at most 16 bytes of key id and IV, 64 subsamples).
  std::vector<uint8_t> payload(in.Byte() * 4);
  for (auto& b : payload) {
    b = in.Byte();
  }
  std::vector<uint8_t> keyId(16);
  std::vector<uint8_t> iv(16);
  for (auto& b : keyId) {
    b = in.Byte() % 2 == 0 ? 1 : in.Byte();
  }
  for (auto& b : iv) {
    b = in.Byte();
  }
  std::vector<uint32_t> subsamples(2 * 64);
  for (auto& s : subsamples) {
    s = in.Byte();
  }
  guint keyIdLength = in.Byte() % 20;
  guint ivLength = in.Byte() % 20;
  guint subsampleCount = in.Byte() % 70;
  // A claim beyond the arrays is refused before they are read.
  std::vector<uint8_t> bigKey(keyIdLength, 1);
  std::vector<uint8_t> bigIv(ivLength, 0);
  std::vector<uint32_t> bigSubs(2 * subsampleCount, 0);
  for (size_t i = 0; i < bigKey.size() && i < keyId.size(); i++) {
    bigKey[i] = keyId[i];
  }
  for (size_t i = 0; i < bigIv.size() && i < iv.size(); i++) {
    bigIv[i] = iv[i];
  }
  for (size_t i = 0; i < bigSubs.size() && i < subsamples.size(); i++) {
    bigSubs[i] = subsamples[i];
  }
  guint length = static_cast<guint>(payload.size()) + (in.Byte() % 3 == 0 ? in.Byte() : 0);
  int inFd = Shared(payload);
  int outFd = Shared(std::vector<uint8_t>(payload.size(), 0));
  guint mode = in.Byte() % 7;
  ret = PlayBinCtrlerBase::OnMediaDecryptSignalReceived(
      nullptr, inFd, in.Byte() % 5 == 0 ? inFd : outFd, length, bigKey.empty() ? nullptr : bigKey.data(),
      keyIdLength, bigIv.empty() ? nullptr : bigIv.data(), ivLength, subsampleCount,
      bigSubs.empty() ? nullptr : bigSubs.data(), mode, in.Byte() % 2, in.Byte() % 4, in.Byte() % 10,
      fixture.wrapper.get());
  if (ret < 0 || ret > 3) {
    abort();
  }
  close(inFd);
  close(outFd);
  return 0;
}

// Play-bin messages of every type and sub type, with payloads of every
// type the senders use (or none), through the engine's notifier.
#include <any>
#include <vector>

#include "audio_info.h"
#include "fuzz_input.h"
#include "player_engine_gst_impl.h"

namespace {
using namespace MIVO::Media;

// Turns one input into a run of play-bin messages and hands them in turn to a single engine, so a
// later message meets the state the earlier ones left. The observer is shared by the inputs, while
// the engine is new for each. When it is set, it adds up the sizes of the texts and maps it
// receives.
class QuietObs : public IPlayerEngineObs {
 public:
  void OnError(int32_t, int32_t) override {}
  void OnErrorMessage(int32_t, const std::string& text) override { bytes_ += text.size(); }
  void OnInfo(int32_t type, int32_t, const Format& body) override { bytes_ += type + body.GetFormatMap().size(); }
  size_t bytes_ = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  static auto obs = std::make_shared<QuietObs>();
  PlayerEngineGstImpl engine;
  // Bytes divisible by 4 leave the engine without an observer, and so does an empty input, whose
  // first read gives 0.
  if (in.Byte() % 4 != 0) {
    engine.SetObs(obs);
  }
  // Ends because each pass takes at least the type byte; a message cut short reads zeros for the
  // rest, and a payload selector of 0 leaves extra empty.
  while (in.size > 0) {
    PlayBinMessage msg;
    msg.type = in.Byte() % 12;
    msg.subType = in.Byte() % 26;
    msg.code = static_cast<int32_t>(in.Int64());
    MIVO::AudioStandard::DeviceInfo* device = nullptr;
    switch (in.Byte() % 13) {
      case 0: break;
      case 1: msg.extra = static_cast<int32_t>(in.Int64()); break;
      case 2: msg.extra = static_cast<uint32_t>(in.Int64()); break;
      case 3: msg.extra = in.Int64(); break;
      case 4: msg.extra = static_cast<uint64_t>(in.Int64()); break;
      case 5: msg.extra = static_cast<double>(in.Int64()) / 1000.0; break;
      case 6: msg.extra = in.Text(32); break;
      case 7: {
        Format format;
        format.PutIntValue(in.Text(8), static_cast<int32_t>(in.Int64()));
        msg.extra = format;
        break;
      }
      case 8: msg.extra = std::vector<Format>(in.Byte() % 4); break;
      case 9: msg.extra = std::pair<int32_t, int32_t>(in.Int64(), in.Int64()); break;
      case 10: msg.extra = std::pair<uint32_t, int64_t>(in.Byte() % 4, in.Int64()); break;
      case 11: msg.extra = std::pair<uint32_t, uint64_t>(in.Byte(), in.Int64()); break;
      default:
        device = new MIVO::AudioStandard::DeviceInfo;
        device->deviceName = in.Text(16);
        device->audioStreamInfo.samplingRate.insert(static_cast<int32_t>(in.Int64()));
        // std::any matches types exactly, so the const is part of the type a reader must name. It
        // holds a bare pointer and does not free the record.
        msg.extra = std::pair<void*, const int32_t>(device, static_cast<int32_t>(in.Int64()));
        break;
    }
    engine.OnNotifyMessage(msg);
    // The engine owns the record only in a device change.
    bool taken = msg.type == PlayBinMsgType::AudioSink && msg.subType == PlayBinMsgAudioSubType::DeviceChange;
    if (device != nullptr && !taken) {
      delete device;
    }
  }
  return 0;
}

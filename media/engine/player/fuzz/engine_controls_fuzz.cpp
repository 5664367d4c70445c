// Urls through SetSource and Format bodies through SetParameter, on an
// engine without a pipeline: a code or a log line, never a crash.
#include "fuzz_input.h"
#include "player_engine_gst_impl.h"
#include "player_keys.h"

using namespace MIVO::Media;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput in{data, size};
  PlayerEngineGstImpl engine;
  const char* keys[] = {PlayerKeys::VIDEO_SCALE_TYPE, PlayerKeys::CONTENT_TYPE, PlayerKeys::STREAM_USAGE,
                        PlayerKeys::RENDERER_FLAG, PlayerKeys::AUDIO_INTERRUPT_MODE, "x"};
  while (in.size > 0) {
    if (in.Byte() % 2 == 0) {
      std::string url = in.Text(255);
      if (in.Byte() % 8 == 0) {
        url.append(4096 - url.size() + in.Byte() % 2, 'a');
      }
      (void)engine.SetSource(url);
      continue;
    }
    Format body;
    for (int n = in.Byte() % 5; n > 0; n--) {
      std::string key = keys[in.Byte() % 6];
      switch (in.Byte() % 3) {
        case 0: body.PutIntValue(key, static_cast<int32_t>(in.Int64())); break;
        case 1: body.PutLongValue(key, in.Int64()); break;
        default: body.PutStringValue(key, in.Text(8)); break;
      }
    }
    (void)engine.SetParameter(body);
  }
  return 0;
}

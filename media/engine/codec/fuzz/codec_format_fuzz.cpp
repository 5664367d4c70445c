// Made-up formats (any keys of the processors, any value types) through
// DoProcess and both port configurations of every processor, for every
// codec kind and software flag. Results are the processors' codes; a
// configuration, when given, has caps.
#include <cstdio>
#include <cstdlib>

#include "fuzz_input.h"
#include "media_errors.h"
#include "processor_base.h"

namespace {
using namespace MIVO::Media;

// Both list sizes are taken with sizeof, so entries can be added freely, though this shifts what
// existing inputs select: with ten keys, byte 23 picks index 3, "width".
const char* const KEYS[] = {"channel_count", "sample_rate", "audio_sample_format", "width", "height",
                            "pixel_format", "frame_rate", "max_input_size", "rotation_angle", "codec_mime"};

// Makes up to 11 entries, or none when the count byte is a multiple of 12. A key can come up again
// with another type, and the type is chosen without regard to what the processors expect.
Format MakeFormat(FuzzInput& input)
{
  Format format;
  for (int n = input.Byte() % 12; n > 0; --n) {
    const char* key = KEYS[input.Byte() % (sizeof(KEYS) / sizeof(KEYS[0]))];
    switch (input.Byte() % 5) {
      case 0:
        (void)format.PutIntValue(key, static_cast<int32_t>(input.Int64()));
        break;
      case 1:
        (void)format.PutLongValue(key, input.Int64());
        break;
      case 2:
        (void)format.PutStringValue(key, input.Text(8));
        break;
      case 3:
        (void)format.PutDoubleValue(key, static_cast<double>(input.Int64()) / 7.0);
        break;
      default: {
        // Values near the edges of the ranges.
        static const int32_t EDGES[] = {0, 1, -1, 6, 7, 7999, 8000, 4999, 5000, 90, 45, 3150000, 3150001,
                                        INT32_MAX, INT32_MIN, 44100, 7350, 7349};
        (void)format.PutIntValue(key, EDGES[input.Byte() % (sizeof(EDGES) / sizeof(EDGES[0]))]);
        break;
      }
    }
  }
  return format;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  FuzzSetUpOnce();
  FuzzInput input{data, size};
  std::unique_ptr<ProcessorBase> processor;
  switch (input.Byte() % 4) {
    case 0:
      processor = std::make_unique<ProcessorVencImpl>();
      break;
    case 1:
      processor = std::make_unique<ProcessorVdecImpl>();
      break;
    case 2:
      processor = std::make_unique<ProcessorAencImpl>();
      break;
    default:
      processor = std::make_unique<ProcessorAdecImpl>();
      break;
  }
  (void)processor->Init(static_cast<InnerCodecMimeType>(input.Byte() % 11), (input.Byte() & 1) != 0);
  // The same processor takes up to three formats, so anything it keeps from an accepted or refused
  // one is still there for the next.
  for (int round = 0; round < 3 && input.size > 0; ++round) {
    int32_t ret = processor->DoProcess(MakeFormat(input));
    if (ret != MSERR_OK && ret != MSERR_INVALID_VAL) {
      abort();
    }
    // The configurations are requested even after a refused format. Null is an accepted answer
    // then and also after a success; only a configuration without caps aborts.
    for (auto config : {processor->GetInputPortConfig(), processor->GetOutputPortConfig()}) {
      if (config != nullptr && config->caps_ == nullptr) {
        abort();
      }
    }
  }
  return 0;
}

// A processor turns the client's Format into the configurations of the codec
// pipeline's input and output ports.
#ifndef MIVO_MEDIA_PROCESSOR_BASE_H
#define MIVO_MEDIA_PROCESSOR_BASE_H

#include <gst/gst.h>

#include <cstdint>
#include <memory>

#include "codec_common.h"
#include "format.h"
#include "nocopyable.h"

namespace MIVO {
namespace Media {

// One port's configuration, shared by the engine, the controller and the
// port. Owns one reference to caps_.
struct ProcessorConfig {
  explicit ProcessorConfig(GstCaps* caps) : caps_(caps) {}
  ~ProcessorConfig()
  {
    if (caps_ != nullptr) {
      gst_caps_unref(caps_);
    }
  }
  ProcessorConfig(const ProcessorConfig&) = delete;
  ProcessorConfig& operator=(const ProcessorConfig&) = delete;

  GstCaps* caps_ = nullptr;
  bool needCodecData_ = false;   // input: the first buffer is codec data
  bool needParser_ = false;      // input: a parser goes before the decoder
  bool needAdtsHeader_ = false;  // output: raw AAC, the ADTS fields are valid
  uint32_t bufferSize_ = 0;
  int32_t videoRotation_ = 0;
  int32_t aacStreamFormat_ = 0;  // 1: prepend an ADTS header to every frame
  int32_t audioObjectType_ = 0;
  int32_t sampleRateIndex_ = 0;
  int32_t channelConfig_ = 0;
};

class ProcessorBase : public NoCopyable {
 public:
  virtual ~ProcessorBase() = default;
  // Empty on a value out of range or caps that cannot be made. Each call
  // builds new caps from the current fields.
  virtual std::shared_ptr<ProcessorConfig> GetInputPortConfig() = 0;
  virtual std::shared_ptr<ProcessorConfig> GetOutputPortConfig() = 0;

  int32_t Init(InnerCodecMimeType codecName, bool isSoftWare);
  // ProcessMandatory then ProcessOptional; MSERR_INVALID_VAL when either fails.
  int32_t DoProcess(const Format& format);

 protected:
  virtual int32_t ProcessMandatory(const Format& format) = 0;
  virtual int32_t ProcessOptional(const Format& format) = 0;

  InnerCodecMimeType codecName_ = CODEC_MIME_TYPE_AUDIO_AAC;
  bool useSoftWare_ = false;
};

// Shared by the two audio processors.
class ProcessorAudioBase : public ProcessorBase {
 protected:
  int32_t ProcessMandatory(const Format& format) override;
  int32_t ProcessOptional(const Format& format) override;
  // Range checks of both configurations.
  bool InRange() const;
  // The channel mask of channels_; false for positions the framework refuses.
  bool ChannelMask(guint64& mask) const;

  int32_t channels_ = 0;
  int32_t sampleRate_ = 0;
  int32_t audioSampleFormat_ = 0;
  std::string gstRawFormat_;
};

class ProcessorAdecImpl : public ProcessorAudioBase {
 public:
  std::shared_ptr<ProcessorConfig> GetInputPortConfig() override;
  std::shared_ptr<ProcessorConfig> GetOutputPortConfig() override;
};

class ProcessorAencImpl : public ProcessorAudioBase {
 public:
  std::shared_ptr<ProcessorConfig> GetInputPortConfig() override;
  std::shared_ptr<ProcessorConfig> GetOutputPortConfig() override;
};

// Sampling-frequency index of an AAC stream at `sampleRate`: the first
// standard rate not above it, 13 below 7350.
int32_t AacSampleRateIndex(int32_t sampleRate);

class ProcessorVideoBase : public ProcessorBase {
 protected:
  int32_t ProcessMandatory(const Format& format) override;
  int32_t ProcessOptional(const Format& format) override { (void)format; return 0; }
  bool InRange() const;
  uint32_t FrameSize() const;

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t pixelFormat_ = 0;
  int32_t frameRate_ = 0;
  std::string gstPixelFormat_;
};

class ProcessorVdecImpl : public ProcessorVideoBase {
 public:
  std::shared_ptr<ProcessorConfig> GetInputPortConfig() override;
  std::shared_ptr<ProcessorConfig> GetOutputPortConfig() override;

 protected:
  int32_t ProcessOptional(const Format& format) override;

 private:
  int32_t maxInputSize_ = 0;
  int32_t videoRotation_ = 0;
};

class ProcessorVencImpl : public ProcessorVideoBase {
 public:
  std::shared_ptr<ProcessorConfig> GetInputPortConfig() override;
  std::shared_ptr<ProcessorConfig> GetOutputPortConfig() override;
};

}  // namespace Media
}  // namespace MIVO

#endif  // MIVO_MEDIA_PROCESSOR_BASE_H

// "VideoSource": wraps the video capture element that reads the frames the
// application draws into a surface, and hands that surface out.
#ifndef MIVO_MEDIA_RECORDER_VIDEO_SOURCE_H
#define MIVO_MEDIA_RECORDER_VIDEO_SOURCE_H

#include <string>

#include "recorder_element.h"

namespace MIVO {
namespace Media {

class VideoSource : public RecorderElement {
 public:
  using RecorderElement::RecorderElement;
  ~VideoSource() override = default;
  int32_t Init() override;
  int32_t Configure(const RecorderParam& recParam) override;
  int32_t CheckConfigReady() override;
  int32_t Prepare() override;
  int32_t GetParameter(RecorderParam& recParam) override;
  void Dump() override;

 private:
  int32_t ConfigureVideoRectangle(const RecorderParam& recParam);
  int32_t ConfigureVideoFrameRate(const RecorderParam& recParam);
  int32_t ConfigureCaptureRate(const RecorderParam& recParam);
  int32_t ConfigureSurface(const RecorderParam& recParam);
  void SetCaps();
  std::string GetEncorderInputFormat();

  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t frameRate_ = 0;
  double capRate_ = 0;
  int32_t streamType_ = 0;
  int32_t encoderFormat_ = H264;
};

}  // namespace Media
}  // namespace MIVO

#endif

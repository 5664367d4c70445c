// The makers behind MivoAdapterHelper, one per adapter file.
#ifndef MIVO_PEXA_SRC_FACTORIES_H
#define MIVO_PEXA_SRC_FACTORIES_H

#include "mivo_adapter_helper.h"

namespace MIVO {
namespace Pexa {

std::unique_ptr<DisplayManagerAdapter> MakeDisplayManagerAdapter();
std::unique_ptr<IMFAdapter> MakeIMFAdapter();
std::unique_ptr<NetConnectAdapter> MakeNetConnectAdapter();
std::unique_ptr<DateTimeFormatAdapter> MakeDateTimeFormatAdapter();
std::unique_ptr<ClockboostClientAdapter> MakeClockboostClientAdapter();
std::unique_ptr<ZODAdapter> MakeZODAdapter();
std::unique_ptr<TessrunAdapter> MakeTessrunAdapter();
std::unique_ptr<CertManagerAdapter> MakeCertManagerAdapter();
std::unique_ptr<NativeImageAdapter> MakeNativeImageAdapter();
std::unique_ptr<PlayerAdapter> MakePlayerAdapter();
std::unique_ptr<ConsumerSurfaceAdapter> MakeConsumerSurfaceAdapter();
std::unique_ptr<MediaCodecDecoderAdapter> MakeMediaCodecDecoderAdapter();
std::unique_ptr<AudioRendererAdapter> MakeAudioRendererAdapter();
std::unique_ptr<AudioCapturerAdapter> MakeAudioCapturerAdapter();
std::unique_ptr<ScreenCaptureAdapter> MakeScreenCaptureAdapter();
std::unique_ptr<BatteryMgrClientAdapter> MakeBatteryClientAdapter();

WindowAdapter* WindowAdapterInstance();
PasteBoardClientAdapter* PasteBoardInstance();
DatashareAdapter* DatashareInstance();
NetProxyAdapter* NetProxyInstance();
AccessTokenAdapter* AccessTokenInstance();
InitWebAdapter* InitWebInstance();
CameraManagerAdapter* CameraManagerInstance();
PrintManagerAdapter* PrintManagerInstance();
AudioSystemManagerAdapter* AudioSystemManagerInstance();

}  // namespace Pexa
}  // namespace MIVO

#endif

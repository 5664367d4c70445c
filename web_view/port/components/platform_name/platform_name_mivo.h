// The platform name the kit's services report on this platform.
#ifndef MIVO_PEXA_PORT_COMPONENTS_PLATFORM_NAME_MIVO_H
#define MIVO_PEXA_PORT_COMPONENTS_PLATFORM_NAME_MIVO_H

#include <string>

namespace platform_name {

// The "prod" field of WebRTC event-log and text-log uploads.
std::string WebRtcUploadProduct();
// The WebRTC text-log header line "Audio manager: ...".
std::string WebRtcAudioManagerLine(bool in_process_audio_manager);
// The audio output stream creation trace text.
std::string AudioOutputStreamCtorTrace(const std::string& device_id, const std::string& params);
// Update-client request platform values.
std::string UpdateClientOs();
std::string UpdateClientArch();
std::string UpdateClientNaclArch();
// The update query; product index 0 to 2, anything else "unknown".
std::string UpdateQueryParams(int product_index, const std::string& os_arch, const std::string& extra);
// The variations seed request's "osname" value.
std::string VariationsOsName(const std::string& override_name);

}  // namespace platform_name

#endif

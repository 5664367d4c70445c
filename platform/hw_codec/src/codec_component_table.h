// The component table file of the codec service stand-in.
//
//   # comment
//   component omx.vna.video.decoder.avc
//   type 0                  CodecType
//   role 1                  AvCodecRole
//   software 0
//   swap 1
//   max_instances 8
//   bitrate 1 50000000
//   min_size 32 32
//   max_size 4096 2304
//   alignment 2 2
//   block_size 16 16
//   block_count 1 36864
//   blocks_per_second 1 983040
//   frame_rate 1 120
//   formats 24 25           at most 16
//   bitrate_modes 1 2 3     at most 5
//   profiles 1 0x100 2 0x800     (profile, level) pairs, at most 128
//   measured 1920 1080 30 60     (width, height, min, max) groups, at most 8
//
// Numbers are decimal or 0x-hex; every line after "component" belongs to
// that component.
#ifndef MIVO_PLATFORM_HW_CODEC_COMPONENT_TABLE_H
#define MIVO_PLATFORM_HW_CODEC_COMPONENT_TABLE_H

#include <string>
#include <vector>

#include "codec_component_manager.h"

namespace MIVO {
namespace HwCodec {

// False (with `error` set) when the file cannot be read or a line is bad.
bool ReadComponentTable(const std::string& path, std::vector<CodecCompCapability>* table, std::string* error);

}  // namespace HwCodec
}  // namespace MIVO

#endif  // MIVO_PLATFORM_HW_CODEC_COMPONENT_TABLE_H

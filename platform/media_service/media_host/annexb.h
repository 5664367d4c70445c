// H.264 byte streams as a codec client hands them over.
#ifndef MIVO_MEDIA_HOST_ANNEXB_H
#define MIVO_MEDIA_HOST_ANNEXB_H

#include <cstdint>
#include <string>
#include <vector>

namespace MIVO {
namespace Media {

// True for the NAL unit types of coded slices.
inline bool IsVclNal(uint8_t nalType)
{
  return nalType >= 1 && nalType <= 5;
}

// An H.264 byte stream cut into access units (start codes kept). The
// parameter sets and other NAL units in front of the first slice form the
// first unit, so that a client can hand them over as codec data.
std::vector<std::string> SplitAnnexB(const std::string& stream);

}  // namespace Media
}  // namespace MIVO

#endif

#include "annexb.h"

namespace MIVO {
namespace Media {

std::vector<std::string> SplitAnnexB(const std::string& stream)
{
  // Start positions of the NAL units' start codes.
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 <= stream.size(); i++) {
    if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
      starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
      i += 2;
    }
  }
  std::vector<std::string> units;
  std::string current;
  bool currentHasVcl = false;
  bool seenVcl = false;
  for (size_t n = 0; n < starts.size(); n++) {
    size_t begin = starts[n];
    size_t end = n + 1 < starts.size() ? starts[n + 1] : stream.size();
    size_t header = stream[begin + 2] == 1 ? begin + 3 : begin + 4;
    if (header >= end) {
      continue;
    }
    uint8_t type = static_cast<uint8_t>(stream[header]) & 0x1F;
    bool vcl = IsVclNal(type);
    // first_mb_in_slice == 0 codes as a single 1 bit.
    bool firstSlice = vcl && header + 1 < end && (static_cast<uint8_t>(stream[header + 1]) & 0x80) != 0;
    bool startsUnit = currentHasVcl && (firstSlice || (!vcl && (type == 6 || type == 7 || type == 8 || type == 9)));
    // The parameter sets in front of the first slice stay a unit of their own.
    if (startsUnit || (vcl && !seenVcl && !current.empty())) {
      units.push_back(current);
      current.clear();
      currentHasVcl = false;
    }
    current.append(stream, begin, end - begin);
    currentHasVcl = currentHasVcl || vcl;
    seenVcl = seenVcl || vcl;
  }
  if (!current.empty()) {
    units.push_back(current);
  }
  return units;
}

}  // namespace Media
}  // namespace MIVO

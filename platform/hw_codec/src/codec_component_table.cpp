/*
 * Turns the text component table into capability records: the file is read line by line, a
 * component line appends a zeroed record, and a later field line is parsed to 32-bit numbers and
 * stored in the last record. The helpers report failure with a plain false, and the reader adds
 * the path and line number to the message. The first bad line ends the reading; records read
 * before it stay in the caller's table, so the table counts only when the answer is true.
 */
#include "codec_component_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace MIVO {
namespace HwCodec {

namespace {

// Accepts the signed and the unsigned 32-bit range; a value above INT32_MAX keeps its bits, so
// 0xFFFFFFFF is stored as -1. A line with no numbers gives an empty list and true, and Fill
// decides whether the key allows that.
bool ParseNumbers(std::istringstream& in, std::vector<int32_t>* values) {
  std::string word;
  while (in >> word) {
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(word.c_str(), &end, 0);
    if (errno != 0 || end == word.c_str() || *end != '\0' || value < INT32_MIN || value > UINT32_MAX) return false;
    values->push_back(static_cast<int32_t>(static_cast<int64_t>(value)));
  }
  return true;
}

bool Fill(const std::string& key, const std::vector<int32_t>& v, CodecCompCapability* cap) {
  auto pair = [&](int32_t* a, int32_t* b) {
    if (v.size() != 2) return false;
    *a = v[0];
    *b = v[1];
    return true;
  };
  // multiple keeps groups whole: five numbers for profiles (pairs) fail, four pass as two pairs.
  // An empty list passes too.
  auto list = [&](int32_t* dst, size_t capacity, size_t multiple) {
    if (v.size() > capacity || v.size() % multiple != 0) return false;
    for (size_t i = 0; i < v.size(); ++i) dst[i] = v[i];
    return true;
  };
  auto one = [&](int32_t* dst) {
    if (v.size() != 1) return false;
    *dst = v[0];
    return true;
  };
  CodecVideoPortCap& port = cap->port;
  if (key == "type") return one(&cap->type);
  if (key == "role") return one(&cap->role);
  if (key == "max_instances") return one(&cap->maxInst);
  if (key == "software" || key == "swap") {
    int32_t flag = 0;
    if (!one(&flag)) return false;
    (key == "software" ? cap->isSoftwareCodec : cap->canSwapWidthHeight) = flag != 0;
    return true;
  }
  if (key == "bitrate") return pair(&cap->bitRate.min, &cap->bitRate.max);
  if (key == "min_size") return pair(&port.minSize.width, &port.minSize.height);
  if (key == "max_size") return pair(&port.maxSize.width, &port.maxSize.height);
  if (key == "alignment") return pair(&port.widthAlignment, &port.heightAlignment);
  if (key == "block_size") return pair(&port.blockSize.width, &port.blockSize.height);
  if (key == "block_count") return pair(&port.blockCount.min, &port.blockCount.max);
  if (key == "blocks_per_second") return pair(&port.blocksPerSecond.min, &port.blocksPerSecond.max);
  if (key == "frame_rate") return pair(&port.frameRate.min, &port.frameRate.max);
  if (key == "formats") return list(port.supportPixFmts, CODEC_PIX_FORMAT_NUM, 1);
  if (key == "bitrate_modes") return list(port.bitRatemode, CODEC_BITRATE_MODE_NUM, 1);
  if (key == "profiles") return list(cap->supportProfiles, CODEC_PROFILE_NUM, 2);
  if (key == "measured") return list(port.measuredFrameRate, CODEC_MEASURED_FRAME_RATE_NUM, 4);
  return false;
}

}  // namespace

bool ReadComponentTable(const std::string& path, std::vector<CodecCompCapability>* table, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "cannot read " + path;
    return false;
  }
  table->clear();
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream in(line);
    std::string key;
    if (!(in >> key)) continue;
    auto bad = [&](const char* why) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    if (key == "component") {
      std::string name;
      if (!(in >> name) || name.size() >= CODEC_NAME_LENGTH) return bad("component needs a name under 128 bytes");
      CodecCompCapability cap;
      memset(&cap, 0, sizeof(cap));
      // A component that never gets a type line keeps this value and so matches no codec role when
      // it is created.
      cap.type = INVALID_TYPE;
      // The length check above leaves at least one zero byte behind the name.
      memcpy(cap.compName, name.c_str(), name.size());
      table->push_back(cap);
      continue;
    }
    if (table->empty()) return bad("field before the first component");
    std::vector<int32_t> values;
    if (!ParseNumbers(in, &values)) return bad("not a number");
    // back() is looked up anew for each line, since push_back may move the records.
    if (!Fill(key, values, &table->back())) return bad("unknown field or wrong number of values");
  }
  return true;
}

}  // namespace HwCodec
}  // namespace MIVO

#include "lumo_inspector/utils.h"

#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "log.h"

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace {
constexpr size_t MAX_PATH_LEN = 4096;
constexpr size_t MAX_NUMBER_DIGITS = 10;
}  // namespace

bool Utils::GetCurrentTime(char* date, char* tm, size_t size) {
  time_t timep;
  if (time(&timep) == static_cast<time_t>(-1)) {
    LOGE("get timep failed");
    return false;
  }
  struct tm localDate;
  if (localtime_r(&timep, &localDate) == nullptr) {
    LOGE("get currentDate failed");
    return false;
  }
  if (strftime(date, size, "%Y%m%d", &localDate) == 0) {
    LOGE("format date failed");
    return false;
  }
  struct tm localTime;
  if (localtime_r(&timep, &localTime) == nullptr) {
    LOGE("get currentTime failed");
    return false;
  }
  if (strftime(tm, size, "%H%M%S", &localTime) == 0) {
    LOGE("format time failed");
    return false;
  }
  return true;
}

bool Utils::StrToUInt(const char* content, uint32_t* result) {
  if (content == nullptr || result == nullptr) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  unsigned long value = strtoul(content, &end, 10);
  if (end == content || *end != '\0') {
    return false;
  }
  *result = static_cast<uint32_t>(value);
  return true;
}

std::vector<std::string> Utils::SplitString(const std::string& str, const std::string& delimiters) {
  std::vector<std::string> pieces;
  if (str.empty() || delimiters.find(str[0]) != std::string::npos) {
    return pieces;
  }
  std::string::size_type start = 0;
  while (start < str.size()) {
    auto end = str.find_first_of(delimiters, start);
    if (end == std::string::npos) {
      pieces.push_back(str.substr(start));
      break;
    }
    if (end > start) {
      pieces.push_back(str.substr(start, end - start));
    }
    start = end + 1;
  }
  return pieces;
}

bool Utils::RealPath(const std::string& path, std::string& realPath, bool readOnly) {
  realPath.clear();
  if (path.empty() || path.size() > MAX_PATH_LEN) {
    LOGE("lumodb: File path is illeage");
    return false;
  }
  char buffer[MAX_PATH_LEN + 1] = {0};
  if (realpath(path.c_str(), buffer) == nullptr) {
    if (readOnly || errno != ENOENT) {
      LOGE("lumodb: realpath failure");
      return false;
    }
    realPath = path;
    return true;
  }
  realPath = buffer;
  return true;
}

bool Utils::IsNumber(const std::string& str) {
  auto first = str.find_first_not_of('0');
  std::string rest = first == std::string::npos ? "" : str.substr(first);
  if (rest.size() >= MAX_NUMBER_DIGITS) {
    return false;
  }
  for (char c : rest) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
      return false;
    }
  }
  return true;
}

}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

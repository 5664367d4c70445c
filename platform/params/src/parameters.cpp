#include "parameters.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "param_store.h"
#include "vulog_base.h"

namespace MIVO {
namespace system {
namespace {

// Logged through the base client: the platform log reads its switches from
// here, so it cannot be our logger.
constexpr unsigned int kLogDomain = 0xD002500;
constexpr const char* kLogTag = "vuparams";
constexpr const char* kDefaultDirectory = "/var/lib/mivo/params";

std::atomic<uint64_t> g_writeCount{0};

enum class ReadResult { kRead, kUnset, kFailed };

ReadResult ReadValue(const std::string& key, std::string* value) {
  if (!IsValidKey(key)) {
    VuLogBasePrint(3, 5, kLogDomain, kLogTag, "bad parameter key \"%{public}s\" refused", key.c_str());
    return ReadResult::kFailed;
  }
  std::string path = ParamDirectory() + "/" + key;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) {
      return ReadResult::kUnset;
    }
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot open parameter %{public}s: errno %{public}d",
                   key.c_str(), errno);
    return ReadResult::kFailed;
  }
  std::string text;
  char chunk[1024];
  ReadResult result = ReadResult::kRead;
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 || text.size() + static_cast<size_t>(n) > kParamValueMax) {
      VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot read parameter %{public}s", key.c_str());
      result = ReadResult::kFailed;
      break;
    }
    if (n == 0) {
      break;
    }
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  if (result == ReadResult::kRead) {
    *value = std::move(text);
  }
  return result;
}

bool MakeDirectories(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos == dir.size() || dir[pos] == '/') {
      std::string part = dir.substr(0, pos);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
        return false;
      }
    }
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool WriteAll(int fd, const std::string& value) {
  size_t done = 0;
  while (done < value.size()) {
    ssize_t n = write(fd, value.data() + done, value.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string ParamDirectory() {
  const char* dir = getenv("MIVO_PARAM_DIR");
  return dir != nullptr && dir[0] != '\0' ? dir : kDefaultDirectory;
}

bool IsValidKey(const std::string& key) {
  if (key.empty() || key.size() > kParamKeyMax || key[0] == '.' || key.find("..") != std::string::npos) {
    return false;
  }
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == ':';
  });
}

bool IsValidValue(const std::string& value) {
  return value.size() <= kParamValueMax && value.find_first_of(std::string("\0\n\r", 3)) == std::string::npos;
}

std::vector<std::pair<std::string, std::string>> ListParameters(const std::string& prefix) {
  std::vector<std::pair<std::string, std::string>> result;
  DIR* dir = opendir(ParamDirectory().c_str());
  if (dir == nullptr) {
    return result;
  }
  while (struct dirent* entry = readdir(dir)) {
    std::string key = entry->d_name;
    if (!IsValidKey(key) || key.compare(0, prefix.size(), prefix) != 0) {
      continue;  // temporary files and strangers
    }
    std::string value;
    if (ReadValue(key, &value) == ReadResult::kRead) {
      result.emplace_back(std::move(key), std::move(value));
    }
  }
  closedir(dir);
  std::sort(result.begin(), result.end());
  return result;
}

std::string GetParameter(const std::string& key, const std::string& def) {
  std::string value;
  return ReadValue(key, &value) == ReadResult::kRead ? value : def;
}

int32_t GetStringParameter(const std::string& key, std::string& value, const std::string& def) {
  std::string read;
  switch (ReadValue(key, &read)) {
    case ReadResult::kRead:
      value = std::move(read);
      return 0;
    case ReadResult::kUnset:
      value = def;
      return 0;
    case ReadResult::kFailed:
      break;
  }
  value = def;
  return -1;
}

int32_t GetIntParameter(const std::string& key, int32_t def) {
  std::string text;
  if (ReadValue(key, &text) != ReadResult::kRead || text.empty()) {
    return def;
  }
  size_t pos = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (pos == text.size()) {
    return def;
  }
  long long value = 0;
  for (; pos < text.size(); ++pos) {
    if (text[pos] < '0' || text[pos] > '9') {
      return def;
    }
    value = value * 10 + (text[pos] - '0');
    if (value > static_cast<long long>(INT32_MAX) + 1) {
      return def;
    }
  }
  if (text[0] == '-') {
    value = -value;
  }
  if (value > INT32_MAX || value < INT32_MIN) {
    return def;
  }
  return static_cast<int32_t>(value);
}

bool GetBoolParameter(const std::string& key, bool def) {
  std::string text;
  if (ReadValue(key, &text) != ReadResult::kRead) {
    return def;
  }
  if (text == "true") {
    return true;
  }
  if (text == "false") {
    return false;
  }
  return def;
}

bool SetParameter(const std::string& key, const std::string& value) {
  if (!IsValidKey(key)) {
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "bad parameter key \"%{public}s\" refused", key.c_str());
    return false;
  }
  if (!IsValidValue(value)) {
    // The value itself stays out of the log: it may be anything.
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "bad value for %{public}s refused (%{public}zu bytes)",
                   key.c_str(), value.size());
    return false;
  }
  std::string dir = ParamDirectory();
  if (!MakeDirectories(dir)) {
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot create parameter directory: errno %{public}d", errno);
    return false;
  }
  // Write beside the target and rename over it: readers never see a torn value.
  std::string temp = dir + "/." + key + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot write parameter %{public}s: errno %{public}d",
                   key.c_str(), errno);
    return false;
  }
  bool ok = fchmod(fd, 0644) == 0 && WriteAll(fd, value) && fsync(fd) == 0;
  int err = errno;
  ok = (close(fd) == 0) && ok;
  if (ok && rename(temp.c_str(), (dir + "/" + key).c_str()) != 0) {
    err = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot write parameter %{public}s: errno %{public}d",
                   key.c_str(), err);
    return false;
  }
  g_writeCount.fetch_add(1, std::memory_order_release);
  return true;
}

std::string GetParameterDirectory() { return ParamDirectory(); }

uint64_t GetParameterWriteCount() { return g_writeCount.load(std::memory_order_acquire); }

}  // namespace system
}  // namespace MIVO

// Each thread gets its own buffer, valid until its next call.
extern "C" const char* GetSecurityPatchTag(void) {
  thread_local std::string tag;
  std::string value;
  if (MIVO::system::ReadValue(SECURITY_PATCH_TAG_KEY, &value) != MIVO::system::ReadResult::kRead) {
    return nullptr;
  }
  tag = std::move(value);
  return tag.c_str();
}

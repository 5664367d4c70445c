#include "parameters.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>

#include "param_area.h"
#include "param_store.h"
#include "parameter_watch.h"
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

ReadResult ReadFile(const std::string& directory, const std::string& key, std::string* value) {
  std::string path = directory + "/" + key;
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

// ---- The shared area and the process's binding to it -------------------

// An area mapped for one directory, or the record that it could not be
// (area null), so that the failure is logged once. Kept for the life of
// the process: readers in other threads may still hold its binding.
struct DirectoryArea {
  std::string directory;
  ParamArea* area = nullptr;
  const DirectoryArea* next = nullptr;
};

struct Binding : ParameterBinding {
  const DirectoryArea* home = nullptr;
  const Binding* next = nullptr;
};

std::mutex g_bindLock;
// Every area and binding made, guarded by g_bindLock.
const DirectoryArea* g_areas = nullptr;
const Binding* g_bindings = nullptr;

std::string AreaPath(const std::string& directory) { return directory + "/" + kAreaFileName; }

// Puts a formatted area in place if there is none: built beside it and
// linked, so no process ever maps a half-written one.
bool CreateAreaFile(const std::string& directory) {
  if (!MakeDirectories(directory)) {
    return false;
  }
  std::string temp = directory + "/" + kAreaFileName + ".XXXXXX";
  int fd = mkostemp(&temp[0], O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  bool ok = fchmod(fd, 0644) == 0 && ftruncate(fd, static_cast<off_t>(kAreaSize)) == 0;
  if (ok) {
    AreaHeader header{};
    ParamArea::Format(&header);
    ok = pwrite(fd, &header, sizeof(header), 0) == static_cast<ssize_t>(sizeof(header));
  }
  close(fd);
  ok = ok && (link(temp.c_str(), AreaPath(directory).c_str()) == 0 || errno == EEXIST);
  unlink(temp.c_str());
  return ok;
}

// Maps the directory's area; null (with one log line) when it cannot be
// opened, is not of this layout or is cut short: the files answer then.
ParamArea* MapArea(const std::string& directory) {
  std::string path = AreaPath(directory);
  bool writable = true;
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT && CreateAreaFile(directory)) {
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    writable = false;
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    VuLogBasePrint(3, 5, kLogDomain, kLogTag,
                   "parameter area of %{public}s cannot be opened (errno %{public}d): reading the files",
                   directory.c_str(), errno);
    return nullptr;
  }
  struct stat st;
  void* base = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) >= kAreaSize) {
    base = mmap(nullptr, kAreaSize, PROT_READ | (writable ? PROT_WRITE : 0), MAP_SHARED, fd, 0);
  }
  close(fd);
  auto* area = base == MAP_FAILED ? nullptr : new ParamArea(base, kAreaSize, writable);
  if (area == nullptr || !area->Validate()) {
    if (area != nullptr) {
      munmap(base, kAreaSize);
      delete area;
    }
    VuLogBasePrint(3, 5, kLogDomain, kLogTag, "parameter area of %{public}s is damaged: reading the files",
                   directory.c_str());
    return nullptr;
  }
  return area;
}

// Called with g_bindLock held.
const DirectoryArea* AreaFor(const std::string& directory) {
  for (const DirectoryArea* known = g_areas; known != nullptr; known = known->next) {
    if (known->directory == directory) {
      return known;
    }
  }
  auto* made = new DirectoryArea();
  made->directory = directory;
  made->area = MapArea(directory);
  made->next = g_areas;
  g_areas = made;
  return made;
}

constexpr char kDirectoryVariable[] = "MIVO_PARAM_DIR=";

const Binding& Rebind() {
  std::lock_guard<std::mutex> lock(g_bindLock);
  Binding facts{};
  char** environment = environ;
  facts.environment = environment;
  size_t count = 0;
  const char* named = nullptr;
  if (environment != nullptr) {
    for (; environment[count] != nullptr; ++count) {
      if (named == nullptr && strncmp(environment[count], kDirectoryVariable, sizeof(kDirectoryVariable) - 1) == 0) {
        facts.entry = environment[count];
        facts.index = count;
        named = environment[count] + sizeof(kDirectoryVariable) - 1;
      }
    }
    if (facts.entry == nullptr) {
      facts.index = count;
      facts.last = count == 0 ? nullptr : environment[count - 1];
    }
  }
  const DirectoryArea* home = AreaFor(named != nullptr && named[0] != '\0' ? named : kDefaultDirectory);
  facts.shared = home->area != nullptr;
  facts.changeCount = facts.shared ? &home->area->ChangeCount() : &g_writeCount;
  const Binding* found = g_bindings;
  for (; found != nullptr; found = found->next) {
    if (found->home == home && found->environment == facts.environment && found->entry == facts.entry &&
        found->index == facts.index && found->last == facts.last) {
      break;
    }
  }
  if (found == nullptr) {
    auto* made = new Binding(facts);
    made->home = home;
    made->next = g_bindings;
    g_bindings = made;
    found = made;
  }
  g_parameterBinding.store(found, std::memory_order_release);
  return *found;
}

const Binding& CurrentBinding() {
  const auto* binding = static_cast<const Binding*>(g_parameterBinding.load(std::memory_order_acquire));
  if (binding != nullptr && IsCurrent(*binding)) {
    return *binding;
  }
  return Rebind();
}

// Writers of the area's slots, across processes and threads. Each holder
// opens the file anew: a lock on a descriptor inherited over fork would be
// shared with the child instead of excluding it, and no descriptor stays
// open between calls. Not held when the file is gone from the directory
// (a test emptied it): the mapping is then this process's own.
class AreaLock {
 public:
  explicit AreaLock(const DirectoryArea& home) {
    fd_ = open(AreaPath(home.directory).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~AreaLock() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  AreaLock(const AreaLock&) = delete;
  AreaLock& operator=(const AreaLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A key read for the first time gets a slot, filled from its file under
// the lock, so that no write slips between the read and the slot.
ReadResult FillSlot(const Binding& binding, const std::string& key, std::string* value) {
  const std::string& directory = binding.home->directory;
  ParamArea* area = binding.home->area;
  AreaLock lock(*binding.home);
  if (!lock.Held()) {
    return ReadFile(directory, key, value);
  }
  AreaSlot* slot = area->Find(key.data(), key.size(), true);
  if (slot == nullptr) {
    return ReadFile(directory, key, value);  // every slot is taken
  }
  if (slot->state.load(std::memory_order_acquire) == kSlotReady) {
    SlotRead read = area->Read(key.data(), key.size(), value);
    if (read != SlotRead::kNoSlot) {
      return read == SlotRead::kValue ? ReadResult::kRead : ReadResult::kUnset;
    }
    return ReadFile(directory, key, value);
  }
  ReadResult result = ReadFile(directory, key, value);
  if (result == ReadResult::kRead) {
    ParamArea::Publish(slot, value);
  } else if (result == ReadResult::kUnset) {
    ParamArea::Publish(slot, nullptr);
  }
  return result;
}

ReadResult ReadValue(const std::string& key, std::string* value) {
  const Binding& binding = CurrentBinding();
  ParamArea* area = binding.home->area;
  if (area != nullptr) {
    // Only valid keys ever get a slot, so a hit needs no key check.
    switch (area->Read(key.data(), key.size(), value)) {
      case SlotRead::kValue:
        return ReadResult::kRead;
      case SlotRead::kUnset:
        return ReadResult::kUnset;
      case SlotRead::kNoSlot:
        break;
    }
  }
  if (!IsValidKey(key)) {
    VuLogBasePrint(3, 5, kLogDomain, kLogTag, "bad parameter key \"%{public}s\" refused", key.c_str());
    return ReadResult::kFailed;
  }
  if (area != nullptr && area->Writable()) {
    return FillSlot(binding, key, value);
  }
  return ReadFile(binding.home->directory, key, value);
}

}  // namespace

std::atomic<const ParameterBinding*> g_parameterBinding{nullptr};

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
    if (ReadFile(ParamDirectory(), key, &value) == ReadResult::kRead) {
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
  const Binding& binding = CurrentBinding();
  const std::string& dir = binding.home->directory;
  if (!MakeDirectories(dir)) {
    VuLogBasePrint(3, 6, kLogDomain, kLogTag, "cannot create parameter directory: errno %{public}d", errno);
    return false;
  }
  ParamArea* area = binding.home->area;
  // Held from the file's replacement to the slot's update, so that slots
  // change in the order the files did.
  std::unique_ptr<AreaLock> lock;
  if (area != nullptr && area->Writable()) {
    lock = std::make_unique<AreaLock>(*binding.home);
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
  if (lock != nullptr) {
    if (AreaSlot* slot = area->Find(key.data(), key.size(), false)) {
      if (lock->Held()) {
        ParamArea::Store(slot, &value);
      } else {
        // Unlocked, only the marker: one word, so no race can mix values.
        ParamArea::Store(slot, nullptr, kValueFromFile);
      }
    }
  }
  if (area != nullptr) {
    area->ChangeCount().fetch_add(1, std::memory_order_release);
  }
  g_writeCount.fetch_add(1, std::memory_order_release);
  return true;
}

std::string GetParameterDirectory() { return ParamDirectory(); }

uint64_t GetParameterWriteCount() { return g_writeCount.load(std::memory_order_acquire); }

std::string GetDeviceType() { return GetParameter(DEVICE_TYPE_KEY, "unknown"); }

const ParameterBinding* BindParameters() { return &CurrentBinding(); }

bool ReloadParameter(const std::string& key) {
  if (!IsValidKey(key)) {
    VuLogBasePrint(3, 5, kLogDomain, kLogTag, "bad parameter key \"%{public}s\" refused", key.c_str());
    return false;
  }
  const Binding& binding = CurrentBinding();
  ParamArea* area = binding.home->area;
  if (area == nullptr || !area->Writable()) {
    return true;  // nothing is kept apart from the files
  }
  AreaLock lock(*binding.home);
  if (lock.Held()) {
    if (AreaSlot* slot = area->Find(key.data(), key.size(), false)) {
      std::string value;
      switch (ReadFile(binding.home->directory, key, &value)) {
        case ReadResult::kRead:
          ParamArea::Store(slot, &value);
          break;
        case ReadResult::kUnset:
          ParamArea::Store(slot, nullptr);
          break;
        case ReadResult::kFailed:
          ParamArea::Store(slot, nullptr, kValueFromFile);
          break;
      }
    }
  }
  area->ChangeCount().fetch_add(1, std::memory_order_release);
  return true;
}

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

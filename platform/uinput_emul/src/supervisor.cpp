/*
 * Runs one thread that polls an eventfd, the seccomp listeners and the supervisor's end of each
 * open device socket. Trapped calls arrive on a listener and are either passed on to the kernel or
 * answered here, while event records arrive on the sockets without a trap. Other threads queue a
 * listener or set the stop flag under the mutex, then write to the eventfd to wake the loop. The
 * same mutex guards devices, log lines and the event count, and a condition variable reports their
 * progress to waiting callers.
 */
#include "uinput_emul/supervisor.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <poll.h>
#include <seccomp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace MIVO {
namespace UinputEmul {
namespace {

constexpr const char kUinputPath[] = "/dev/uinput";
// Large enough that a burst of event records from a non-blocking writer
// does not meet EAGAIN, which the kernel's uinput never returns.
constexpr int kSocketBuffer = 8 << 20;
constexpr size_t kMaxRecord = 1 << 16;

// The forced option may exceed the system's buffer limit but needs privilege; without it the plain
// option takes what the limit allows.
void SetBuffer(int fd, int forced, int plain)
{
  int size = kSocketBuffer;
  if (setsockopt(fd, SOL_SOCKET, forced, &size, sizeof(size)) != 0) {
    setsockopt(fd, SOL_SOCKET, plain, &size, sizeof(size));
  }
}

// Reads size bytes at addr of pid; false when any of them is unreadable.
bool ReadMemory(pid_t pid, uint64_t addr, void* out, size_t size)
{
  iovec local{out, size};
  iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(addr)), size};
  // process_vm_readv can stop early and return a short count, hence the comparison with size and
  // not with -1.
  return process_vm_readv(pid, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

// Reads a NUL-terminated string of at most max bytes, page by page so that
// an unmapped page after the string does not fail the read.
bool ReadString(pid_t pid, uint64_t addr, size_t max, std::string* out)
{
  out->clear();
  constexpr uint64_t kPage = 4096;
  while (out->size() < max) {
    // Reads to the end of the current page at most: from 0x1ffa the first chunk is 6 bytes and the
    // next starts at 0x2000.
    size_t chunk = static_cast<size_t>(kPage - addr % kPage);
    chunk = std::min(chunk, max - out->size());
    char buffer[kPage];
    if (!ReadMemory(pid, addr, buffer, chunk)) {
      return false;
    }
    const void* end = memchr(buffer, '\0', chunk);
    if (end != nullptr) {
      out->append(buffer, static_cast<const char*>(end) - buffer);
      return true;
    }
    out->append(buffer, chunk);
    addr += chunk;
  }
  // No NUL within max bytes counts as failure, although out then holds what was read.
  return false;
}

std::string OpenFlags(uint64_t flags)
{
  std::string text;
  switch (flags & O_ACCMODE) {
    case O_RDONLY: text = "O_RDONLY"; break;
    case O_WRONLY: text = "O_WRONLY"; break;
    default: text = "O_RDWR"; break;
  }
  if (flags & O_NONBLOCK) {
    text += "|O_NONBLOCK";
  }
  if (flags & O_CLOEXEC) {
    text += "|O_CLOEXEC";
  }
  return text;
}

// One argument comparison; for SCMP_CMP_MASKED_EQ a is the mask and b the
// value.
scmp_arg_cmp Arg(unsigned int arg, scmp_compare op, scmp_datum_t a, scmp_datum_t b = 0)
{
  return scmp_arg_cmp{arg, op, a, b};
}

}  // namespace

int InstallUinputFilter(std::string* error)
{
  scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
  if (ctx == nullptr) {
    *error = "seccomp_init failed";
    return -1;
  }
  // Only opens that may write: uinput is useless read-only, and read-only
  // opens are what a sanitizer's stop-the-world tracer makes while it holds
  // every other thread, the supervisor's included.
  int rc = 0;
  for (scmp_datum_t mode : {scmp_datum_t{O_WRONLY}, scmp_datum_t{O_RDWR}}) {
    // Once rc holds an error the remaining steps are skipped, so the context is released in one
    // place.
    if (rc == 0) {
      // The flags are argument 2 of openat but argument 1 of open. The access mode is a two-bit
      // field, so each writing mode needs its own equality rule.
      rc = seccomp_rule_add(ctx, SCMP_ACT_NOTIFY, SCMP_SYS(openat), 1, Arg(2, SCMP_CMP_MASKED_EQ, O_ACCMODE, mode));
    }
#ifdef __NR_open
    if (rc == 0) {
      rc = seccomp_rule_add(ctx, SCMP_ACT_NOTIFY, SCMP_SYS(open), 1, Arg(1, SCMP_CMP_MASKED_EQ, O_ACCMODE, mode));
    }
#endif
  }
  if (rc == 0) {
    // The mask selects the request's type byte: UI_SET_EVBIT is 0x40045564, which leaves 0x5500,
    // the value of 'U' << 8.
    rc = seccomp_rule_add(ctx, SCMP_ACT_NOTIFY, SCMP_SYS(ioctl), 1, Arg(1, SCMP_CMP_MASKED_EQ, 0xff00, 'U' << 8));
  }
  if (rc == 0) {
    // A single event of 24 bytes does not match this length and goes straight into the socket,
    // without the cost of a trap.
    rc = seccomp_rule_add(ctx, SCMP_ACT_NOTIFY, SCMP_SYS(write), 1,
                          Arg(2, SCMP_CMP_EQ, sizeof(uinput_user_dev)));
  }
  if (rc == 0) {
    // From here on the calling thread is filtered, so its trapped calls wait until somebody serves
    // the listener.
    rc = seccomp_load(ctx);
  }
  int fd = rc == 0 ? seccomp_notify_fd(ctx) : -1;
  seccomp_release(ctx);
  if (fd < 0) {
    *error = std::string("seccomp filter with user notification refused: ") + strerror(rc < 0 ? -rc : errno);
    return -1;
  }
  return fd;
}

// One successful open of the device path. The entry stays in devices_ after the close, so its
// record can still be read and its number is not given out again.
struct Supervisor::Device {
  std::unique_ptr<DeviceModel> model;
  int fd = -1;  // our end; -1 once the target's end is gone
  // Inode of the end given to the target, not of ours; it identifies the socket under whatever
  // descriptor number the target uses.
  ino_t targetInode = 0;
};

Supervisor::Supervisor(SupervisorOptions options) : options_(std::move(options))
{
  if (!options_.logPath.empty()) {
    // The e in the mode asks for close-on-exec. If the open fails, logFile_ is null and Log skips
    // it.
    logFile_ = fopen(options_.logPath.c_str(), "we");
  }
  // Must exist before the thread starts, because the loop polls it from its first pass.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Loop(); });
}

Supervisor::~Supervisor()
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  Wake();
  // The thread has to end before anything is closed, since it polls these descriptors and uses
  // listeners_ without the lock.
  thread_.join();
  for (int fd : listeners_) {
    close(fd);
  }
  // Listeners that were adopted but not yet picked up by the loop.
  for (int fd : pendingListeners_) {
    close(fd);
  }
  for (auto& device : devices_) {
    if (device->fd >= 0) {
      close(device->fd);
    }
  }
  close(wakeFd_);
  if (logFile_ != nullptr) {
    fclose(logFile_);
  }
}

bool Supervisor::InstallOnThisThread(std::string* error)
{
  int fd = InstallUinputFilter(error);
  if (fd < 0) {
    return false;
  }
  // This runs on a thread that is already filtered. The 8-byte write in Wake is not of the trapped
  // length, so it cannot get stuck waiting for a loop that does not know the listener yet.
  Adopt(fd);
  return true;
}

void Supervisor::Adopt(int listenerFd)
{
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Queued and not put into listeners_, which the loop thread reads without the lock.
    pendingListeners_.push_back(listenerFd);
  }
  Wake();
}

void Supervisor::SetAnswerOpens(bool answer)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Affects later opens; devices that are already open are still served.
  answerOpens_ = answer;
}

std::vector<DeviceRecord> Supervisor::Devices() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<DeviceRecord> records;
  for (const auto& device : devices_) {
    // Copied under the lock, because the loop thread goes on changing the models.
    records.push_back(device->model->record());
  }
  return records;
}

std::vector<std::string> Supervisor::Lines() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

uint64_t Supervisor::EventCount() const
{
  std::lock_guard<std::mutex> lock(mutex_);
  return eventCount_;
}

bool Supervisor::WaitForEvents(uint64_t count, std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> lock(mutex_);
  // The count is a total since the supervisor started, so a caller waiting for new events must add
  // them to an earlier EventCount().
  return changed_.wait_for(lock, timeout, [&] { return eventCount_ >= count; });
}

bool Supervisor::WaitForAllClosed(std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    // True at once when no device was opened. A device opened during the wait has to close too.
    return std::all_of(devices_.begin(), devices_.end(), [](const auto& device) { return device->fd < 0; });
  });
}

void Supervisor::Wake()
{
  // The eventfd adds up its writes, so several wake-ups may reach the loop as one read; it
  // therefore takes the whole queue at once.
  uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof(one));
}

// REQUIRES: mutex_ held.
void Supervisor::Log(const std::string& line)
{
  if (line.empty()) {
    return;
  }
  lines_.push_back(line);
  for (FILE* out : {logFile_, options_.logStream}) {
    if (out != nullptr) {
      fprintf(out, "%s\n", line.c_str());
      // Without the flush, lines could be lost in the stdio buffer when the process aborts.
      fflush(out);
    }
  }
}

void Supervisor::Loop()
{
  std::vector<pollfd> fds;
  for (;;) {
    fds.clear();
    // The eventfd has to stay at index 0, which the checks after poll rely on.
    fds.push_back({wakeFd_, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int fd : listeners_) {
        fds.push_back({fd, POLLIN, 0});
      }
      for (const auto& device : devices_) {
        if (device->fd >= 0) {
          fds.push_back({device->fd, POLLIN, 0});
        }
      }
    }
    // Polls without the lock, so other threads can use the supervisor while the loop is idle.
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      (void)!read(wakeFd_, &count, sizeof(count));
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) {
        return;
      }
      // New listeners are polled from the next pass. A call already waiting on one is not missed,
      // as poll reports it for as long as it is pending.
      listeners_.insert(listeners_.end(), pendingListeners_.begin(), pendingListeners_.end());
      pendingListeners_.clear();
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      int fd = fds[i].fd;
      bool isListener = std::find(listeners_.begin(), listeners_.end(), fd) != listeners_.end();
      if (isListener) {
        // Pending calls come before the hang-up, so a listener that reports both is not closed
        // yet.
        if (fds[i].revents & POLLIN) {
          HandleNotification(fd);
        } else if (fds[i].revents & (POLLHUP | POLLERR)) {
          // Every filtered thread is gone.
          close(fd);
          listeners_.erase(std::find(listeners_.begin(), listeners_.end(), fd));
        }
        continue;
      }
      // Locked only here because HandleNotification takes the same non-recursive mutex itself.
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& device : devices_) {
        // A device closed earlier in this pass has fd -1 and no longer matches its old poll entry.
        if (device->fd == fd) {
          DrainDevice(device.get());
          break;
        }
      }
    }
  }
}

// Reads every record waiting on the device's socket; a hang-up closes it.
// REQUIRES: mutex_ held.
void Supervisor::DrainDevice(Device* device)
{
  static thread_local std::vector<uint8_t> buffer(kMaxRecord);
  size_t records = 0;
  while (device->fd >= 0) {
    // MSG_TRUNC returns the record's real length even when it does not fit: 70000 bytes sent give
    // 70000 here with 65536 stored.
    ssize_t size = recv(device->fd, buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC);
    if (size < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN) {
        changed_.notify_all();
        return;
      }
    }
    if (size <= 0) {
      // recv returns 0 for an empty record and for a hang-up alike, so poll has to tell them
      // apart. Errors other than EINTR and EAGAIN also come here and close the device.
      pollfd state{device->fd, POLLIN | POLLRDHUP, 0};
      poll(&state, 1, 0);
      if (size == 0 && !(state.revents & (POLLHUP | POLLRDHUP))) {
        continue;  // an empty record
      }
      std::string line;
      device->model->Close(&line);
      Log(line);
      close(device->fd);
      // The loop, FindDevice and WaitForAllClosed recognise a closed device by this value.
      device->fd = -1;
      changed_.notify_all();
      return;
    }
    if (static_cast<size_t>(size) > buffer.size()) {
      Log("device " + std::to_string(device->model->record().id) + " record of " + std::to_string(size) +
          " bytes cut to " + std::to_string(buffer.size()));
      size = static_cast<ssize_t>(buffer.size());
    }
    // The result is dropped because the target's own write has already returned; a refusal shows
    // up only in the log and the record.
    WriteToModel(device, buffer.data(), static_cast<size_t>(size));
    if (++records % 256 == 0) {
      changed_.notify_all();  // a writer that never pauses still sees progress
    }
  }
}

// One record written on the device: its lines logged, its events counted.
// REQUIRES: mutex_ held.
long Supervisor::WriteToModel(Device* device, const void* data, size_t size)
{
  std::vector<std::string> lines;
  uint64_t before = device->model->record().eventCount;
  long result = device->model->Write(data, size, &lines);
  for (const auto& line : lines) {
    Log(line);
  }
  // The model keeps a running total, so the difference is what this record added.
  eventCount_ += device->model->record().eventCount - before;
  return result;
}

// REQUIRES: mutex_ held.
Supervisor::Device* Supervisor::FindDevice(pid_t pid, int fd)
{
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/fd/%d", pid, fd);
  char target[64];
  // readlink adds no NUL, so one byte is kept free for it.
  ssize_t length = readlink(path, target, sizeof(target) - 1);
  if (length <= 0) {
    return nullptr;
  }
  target[length] = '\0';
  unsigned long long inode = 0;
  // The link of a socket reads like socket:[12345]; other kinds of file fail the match.
  if (sscanf(target, "socket:[%llu]", &inode) != 1) {
    return nullptr;
  }
  for (auto& device : devices_) {
    // Closed devices are passed over, since the system may give their inode number to a new
    // socket.
    if (device->fd >= 0 && device->targetInode == inode) {
      return device.get();
    }
  }
  return nullptr;
}

void Supervisor::HandleNotification(int listenerFd)
{
  seccomp_notif request;
  // The kernel rejects a receive buffer that is not zeroed.
  memset(&request, 0, sizeof(request));
  if (ioctl(listenerFd, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
    return;  // the target went away, or a signal interrupted it
  }
  seccomp_notif_resp response;
  memset(&response, 0, sizeof(response));
  response.id = request.id;
  // Letting the call continue is the default; paths that do not use answer leave it to the kernel.
  response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
  const pid_t pid = static_cast<pid_t>(request.pid);
  const auto& args = request.data.args;

  auto stillValid = [&] { return ioctl(listenerFd, SECCOMP_IOCTL_NOTIF_ID_VALID, &request.id) == 0; };
  auto respond = [&] { ioctl(listenerFd, SECCOMP_IOCTL_NOTIF_SEND, &response); };
  auto answer = [&](long result) {
    // Clearing the flag makes the kernel return val or error in place of running the call.
    response.flags = 0;
    if (result < 0) {
      response.error = static_cast<int32_t>(result);
    } else {
      response.val = result;
    }
  };

  bool isOpen = request.data.nr == __NR_openat;
#ifdef __NR_open
  isOpen = isOpen || request.data.nr == __NR_open;
#endif
  if (isOpen) {
    const bool at = request.data.nr == __NR_openat;
    const uint64_t flags = at ? args[2] : args[1];
    std::string path;
    bool answerOpens;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answerOpens = answerOpens_;
    }
    // The id is checked after the path is read, because the process could have died and its pid
    // been reused meanwhile. The limit is 12 bytes, the path and its NUL, so a longer path fails
    // to read and goes to the kernel.
    if (!answerOpens || !ReadString(pid, at ? args[1] : args[0], sizeof(kUinputPath), &path) ||
        path != kUinputPath || !stillValid()) {
      respond();
      return;
    }
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
      answer(-errno);
      respond();
      return;
    }
    SetBuffer(pair[1], SO_SNDBUFFORCE, SO_SNDBUF);
    SetBuffer(pair[0], SO_RCVBUFFORCE, SO_RCVBUF);
    if (flags & O_NONBLOCK) {
      // Non-blocking mode belongs to the open socket and carries over to the target's descriptor,
      // whereas close-on-exec belongs to the descriptor and is passed in newfd_flags.
      fcntl(pair[1], F_SETFL, O_NONBLOCK);
    }
    struct stat info;
    fstat(pair[1], &info);
    seccomp_notif_addfd addfd;
    memset(&addfd, 0, sizeof(addfd));
    addfd.id = request.id;
    // Installs the descriptor and completes the open with its number in one step, so success needs
    // no respond.
    addfd.flags = SECCOMP_ADDFD_FLAG_SEND;
    addfd.srcfd = static_cast<uint32_t>(pair[1]);
    addfd.newfd_flags = (flags & O_CLOEXEC) ? O_CLOEXEC : 0;
    // Held from before the open returns in the target until the device is listed, so a thread that
    // calls Devices() right after its open finds it there.
    std::lock_guard<std::mutex> lock(mutex_);
    int targetFd = ioctl(listenerFd, SECCOMP_IOCTL_NOTIF_ADDFD, &addfd);
    // Saved at once, because close may overwrite errno.
    int addError = errno;
    // Our copy must go, or the target's last close would not show as a hang-up on pair[0].
    close(pair[1]);
    if (targetFd < 0) {
      close(pair[0]);
      // ENOENT means that the call is no longer waiting, so there is nobody to answer.
      if (addError != ENOENT) {
        answer(-addError);
        respond();
      }
      return;
    }
    auto device = std::make_unique<Device>();
    device->model = std::make_unique<DeviceModel>(static_cast<int>(devices_.size()) + 1, options_.keepEvents);
    device->fd = pair[0];
    device->targetInode = info.st_ino;
    Log("device " + std::to_string(devices_.size() + 1) + " open " + kUinputPath + " fd=" +
        std::to_string(targetFd) + " " + OpenFlags(flags));
    devices_.push_back(std::move(device));
    changed_.notify_all();
    return;
  }

  if (request.data.nr == __NR_ioctl || request.data.nr == __NR_write) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = FindDevice(pid, static_cast<int>(args[0]));
    // The filter sees only numbers, so calls on unrelated descriptors get here and are passed on.
    if (device == nullptr) {
      respond();
      return;
    }
    // Records the target wrote before this call come first.
    DrainDevice(device);
    // Draining may have found a hang-up and closed the device.
    if (device->fd < 0) {
      respond();
      return;
    }
    if (request.data.nr == __NR_ioctl) {
      std::string line;
      // The kernel takes the request as an unsigned int.
      answer(device->model->Ioctl(static_cast<uint32_t>(args[1]), static_cast<unsigned long>(args[2]), &line));
      Log(line);
    } else {
      std::vector<uint8_t> data(static_cast<size_t>(args[2]));
      if (!ReadMemory(pid, args[1], data.data(), data.size())) {
        answer(-EFAULT);
      } else {
        // The data is not put into the socket as well, so it is handled once. On a created device
        // these 1116 bytes count as 46 events of 24 bytes, with 1104 returned and 12 dropped.
        answer(WriteToModel(device, data.data(), data.size()));
      }
    }
    changed_.notify_all();
    // If the target died meanwhile, the model keeps the change and only the reply is skipped.
    if (stillValid()) {
      respond();
    }
    return;
  }
  respond();
}

Supervisor& InProcessSupervisor(const SupervisorOptions& options)
{
  // Initialised once even when threads race here; later calls ignore their options and do not
  // filter their thread.
  static Supervisor* supervisor = [&options] {
    auto* made = new Supervisor(options);  // never destroyed: filtered threads may outlive any owner
    std::string error;
    if (!made->InstallOnThisThread(&error)) {
      fprintf(stderr, "uinput emulator: %s\n", error.c_str());
      abort();
    }
    return made;
  }();
  return *supervisor;
}

}  // namespace UinputEmul
}  // namespace MIVO

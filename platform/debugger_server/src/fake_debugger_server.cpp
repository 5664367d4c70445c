/*
 * Each listener gets an accept thread and each connection gets a Serve thread, which does the
 * WebSocket handshake, takes frames apart and passes every complete text to Handle for the answer.
 * mutex_ guards the lists and counters shared between these threads and the test, and changed_
 * wakes the waiting methods when one of them changes. Each connection keeps its own breakpoints
 * and current line, so sessions do not disturb one another. Listeners have to be bound before
 * Start, which makes threads only for those it finds, and Stop joins all threads before the
 * descriptors are closed.
 */
#include "debugger_server/fake_debugger_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <cJSON.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace MIVO {
namespace DebuggerServer {

// The index is the zero-based line number used in the protocol, so the last of these 12 lines is
// 11. The script is never run: the values 42 and 43 in the answers below are written by hand and
// have to be changed along with this text.
const std::vector<std::string> FAKE_SCRIPT_LINES = {
    "function add(x, y) {",
    "  return x + y;",
    "}",
    "var a = 42;",
    "var b = add(a, 1);",
    "var obj = { name: \"mivo\", size: 3 };",
    "var u;",
    "b = b + obj.size;",
    "console.log(b);",
    "console.log(a);",
    "a = a + 1;",
    "console.log(\"done\");",
};

namespace {

// Compared before each piece is added, so a request can reach this size plus one 512-byte buffer
// before it is given up.
constexpr size_t MAX_REQUEST_HEADER = 8192;

// recv may return fewer bytes than asked for, so this loops until len bytes are there. An error or
// the end of the stream gives false, even when part of the data has arrived.
bool ReadAll(int fd, void* buffer, size_t len) {
  auto* out = static_cast<char*>(buffer);
  while (len > 0) {
    ssize_t n = recv(fd, out, len, 0);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    out += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the process.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads through a buffer, so that a frame costs one call in the usual case.
class BufferedReader {
 public:
  explicit BufferedReader(int fd) : fd_(fd) {}
  // Hands over bytes already taken from the socket. It replaces the buffer and leaves the position
  // alone, so it has to come before the first Read.
  void Prime(const std::string& bytes) { buffer_ = bytes; }
  bool Read(void* out, size_t len) {
    auto* to = static_cast<char*>(out);
    while (len > 0) {
      if (pos_ < buffer_.size()) {
        size_t take = std::min(len, buffer_.size() - pos_);
        memcpy(to, buffer_.data() + pos_, take);
        pos_ += take;
        to += take;
        len -= take;
        continue;
      }
      // The buffer is empty here, so a large rest can go straight to the caller without breaking
      // the byte order. With 100 bytes buffered and 20000 wanted, 100 are copied and the other
      // 19900 are read directly.
      if (len >= sizeof(chunk_)) {
        return ReadAll(fd_, to, len);
      }
      ssize_t n = recv(fd_, chunk_, sizeof(chunk_), 0);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        return false;
      }
      // Refilled only after every earlier byte has been handed out, so nothing unread is
      // overwritten.
      buffer_.assign(chunk_, static_cast<size_t>(n));
      pos_ = 0;
    }
    return true;
  }

 private:
  int fd_;
  std::string buffer_;
  size_t pos_ = 0;
  char chunk_[16384];
};

std::string HeaderValue(const std::string& request, const std::string& name) {
  // Case-insensitive header name at the start of a line.
  std::string lower = request;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The leading line break ties the name to the start of a line, so the request line and text
  // inside other values do not match.
  std::string key = "\r\n" + name + ":";
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
  auto pos = lower.find(key);
  if (pos == std::string::npos) {
    return "";
  }
  // Lowering the case keeps the length, so a position found in the copy also fits the original.
  // The value is taken from the original because the client's key is case-sensitive.
  auto start = pos + key.size();
  auto end = request.find("\r\n", start);
  std::string value = request.substr(start, end == std::string::npos ? std::string::npos : end - start);
  auto first = value.find_first_not_of(" \t");
  auto last = value.find_last_not_of(" \t");
  return first == std::string::npos ? "" : value.substr(first, last - first + 1);
}

// ---- JSON helpers over cJSON ----

std::string Print(cJSON* json) {
  // Takes ownership: the tree is deleted here, so callers must not touch it afterwards. A failed
  // print gives an empty string.
  char* text = cJSON_PrintUnformatted(json);
  std::string out = text == nullptr ? "" : text;
  cJSON_free(text);
  cJSON_Delete(json);
  return out;
}

// Takes over result and frees it through Print. A null result becomes an empty object, so Reply(7,
// nullptr) gives {"id":7,"result":{}}.
std::string Reply(int id, cJSON* result) {
  cJSON* reply = cJSON_CreateObject();
  cJSON_AddNumberToObject(reply, "id", id);
  cJSON_AddItemToObject(reply, "result", result == nullptr ? cJSON_CreateObject() : result);
  return Print(reply);
}

// Carries no id, which is how a client tells an event from a reply. It takes over params in the
// same way as Reply does its result.
std::string Event(const char* method, cJSON* params) {
  cJSON* event = cJSON_CreateObject();
  cJSON_AddStringToObject(event, "method", method);
  cJSON_AddItemToObject(event, "params", params == nullptr ? cJSON_CreateObject() : params);
  return Print(event);
}

// Null arguments leave their member out, so an undefined value is just {"type":"undefined"}. An
// objectId marks a value whose members can be fetched with Runtime.getProperties. The caller owns
// the object until it is added to a tree.
cJSON* RemoteObject(const char* type, const char* description, const char* objectId) {
  cJSON* object = cJSON_CreateObject();
  cJSON_AddStringToObject(object, "type", type);
  if (description != nullptr) {
    cJSON_AddStringToObject(object, "description", description);
  }
  if (objectId != nullptr) {
    cJSON_AddStringToObject(object, "objectId", objectId);
  }
  return object;
}

cJSON* Property(const char* name, cJSON* value) {
  cJSON* property = cJSON_CreateObject();
  cJSON_AddStringToObject(property, "name", name);
  cJSON_AddItemToObject(property, "value", value);
  cJSON_AddBoolToObject(property, "writable", 1);
  return property;
}

// localId and globalId are the object ids a client sends back in Runtime.getProperties, so they
// have to agree with the ids answered in Handle.
cJSON* CallFrameJson(const char* id, const char* functionName, int line, const char* localId, const char* globalId) {
  cJSON* frame = cJSON_CreateObject();
  cJSON_AddStringToObject(frame, "callFrameId", id);
  cJSON_AddStringToObject(frame, "functionName", functionName);
  cJSON* location = cJSON_AddObjectToObject(frame, "location");
  cJSON_AddStringToObject(location, "scriptId", "0");
  cJSON_AddNumberToObject(location, "lineNumber", line);
  cJSON_AddNumberToObject(location, "columnNumber", 0);
  cJSON_AddStringToObject(frame, "url", FAKE_SCRIPT_URL);
  cJSON* chain = cJSON_AddArrayToObject(frame, "scopeChain");
  cJSON* local = cJSON_CreateObject();
  cJSON_AddStringToObject(local, "type", "local");
  cJSON_AddItemToObject(local, "object", RemoteObject("object", "Local", localId));
  cJSON_AddItemToArray(chain, local);
  cJSON* global = cJSON_CreateObject();
  cJSON_AddStringToObject(global, "type", "global");
  cJSON_AddItemToObject(global, "object", RemoteObject("object", "Global", globalId));
  cJSON_AddItemToArray(chain, global);
  return frame;
}

std::string ScriptSource() {
  std::string source;
  for (size_t i = 0; i < FAKE_SCRIPT_LINES.size(); i++) {
    source += FAKE_SCRIPT_LINES[i];
    // No line break follows the last line; with one, a client splitting the source would count a
    // thirteenth, empty line.
    if (i + 1 < FAKE_SCRIPT_LINES.size()) {
      source += "\r\n";
    }
  }
  return source;
}

std::string Chunk(const std::string& chunk) {
  cJSON* params = cJSON_CreateObject();
  cJSON_AddStringToObject(params, "chunk", chunk.c_str());
  return Event("HeapProfiler.addHeapSnapshotChunk", params);
}

std::string LastSeenObjectId(int id) {
  cJSON* params = cJSON_CreateObject();
  cJSON_AddNumberToObject(params, "lastSeenObjectId", id);
  cJSON_AddNumberToObject(params, "timestamp", 1.5);
  return Event("HeapProfiler.lastSeenObjectId", params);
}

// Holds what heap and CPU profiles have in common; the caller adds selfSize and children or
// hitCount.
cJSON* ProfileNode(int id, const char* functionName) {
  cJSON* node = cJSON_CreateObject();
  cJSON_AddNumberToObject(node, "id", id);
  cJSON* frame = cJSON_AddObjectToObject(node, "callFrame");
  cJSON_AddStringToObject(frame, "functionName", functionName);
  cJSON_AddStringToObject(frame, "scriptId", "0");
  cJSON_AddStringToObject(frame, "url", FAKE_SCRIPT_URL);
  cJSON_AddNumberToObject(frame, "lineNumber", 0);
  cJSON_AddNumberToObject(frame, "columnNumber", 0);
  return node;
}

}  // namespace

// Shared by connections_ and the Serve thread. The descriptor is closed only when the last
// reference goes, so its number cannot be given to another socket while a thread still uses it.
struct FakeDebuggerServer::Connection {
  explicit Connection(int descriptor) : fd(descriptor) {}
  ~Connection() {
    if (fd >= 0) {
      close(fd);
    }
  }
  bool Send(const std::string& frame) {
    // The test's controls and the Serve thread may send at the same time; the lock keeps their
    // frames from mixing on the wire.
    std::lock_guard<std::mutex> lock(sendMutex);
    return WriteAll(fd, frame);
  }

  int fd;
  std::mutex sendMutex;
  // Guarded by the server's mutex_, not by sendMutex. Newest and WaitForOpenConnections go by this
  // flag.
  bool open = true;
  // The fake program.
  struct Breakpoint {
    std::string id;
    int line;
  };
  // This and the fields below are used by the connection's own Serve thread alone, so they need no
  // lock.
  std::vector<Breakpoint> breakpoints;
  // Zero-based line of the last pause, or -1 before the first one.
  int line = -1;
  int lastSeenObjectId = 100;
};

// The threads use this object, so they have to be joined before its members go away.
FakeDebuggerServer::~FakeDebuggerServer() { Stop(); }

std::string FakeDebuggerServer::TextFrame(const std::string& payload, uint8_t opcode, bool final) {
  std::string frame;
  // The top bit marks the last fragment and the low four bits hold the opcode, so a complete text
  // frame starts with 0x81.
  frame.push_back(static_cast<char>((final ? 0x80 : 0x00) | (opcode & 0x0f)));
  uint64_t len = payload.size();
  // The length takes the shortest form: 125 fits in one byte, 300 becomes 126, 0x01, 0x2c, and
  // 70000 becomes 127 followed by eight bytes, highest first.
  if (len < 126) {
    frame.push_back(static_cast<char>(len));
  } else if (len <= 0xffff) {
    frame.push_back(static_cast<char>(126));
    frame.push_back(static_cast<char>(len >> 8));
    frame.push_back(static_cast<char>(len & 0xff));
  } else {
    frame.push_back(static_cast<char>(127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((len >> shift) & 0xff));
    }
  }
  return frame + payload;
}

std::string FakeDebuggerServer::UpgradeResponse(const std::string& clientKey) {
  // The fixed GUID from RFC 6455, which a server appends to the client's key before hashing.
  std::string input = clientKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), digest);
  // Base64 turns the 20-byte digest into 28 characters and a closing zero, which fits in 32 bytes.
  unsigned char accept[32] = {0};
  EVP_EncodeBlock(accept, digest, SHA_DIGEST_LENGTH);
  return std::string("HTTP/1.1 101 Switching Protocols\r\n") + "Upgrade: websocket\r\n" + "Connection: Upgrade\r\n" +
         "Sec-WebSocket-Accept: " + reinterpret_cast<const char*>(accept) + "\r\n\r\n";
}

int FakeDebuggerServer::ListenPort(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return -1;
  }
  int yes = 1;
  // Lets a port be bound again while old connections on it are still in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  // getsockname writes the bound address back into addr, which is how the port chosen for 0
  // becomes known.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  listenFds_.push_back(fd);
  return ntohs(addr.sin_port);
}

bool FakeDebuggerServer::ListenName(const std::string& name) {
  sockaddr_un addr{};
  // The name is placed after a leading zero byte. With Linux's 108-byte sun_path, names of up to
  // 106 characters pass.
  if (name.empty() || name.size() >= sizeof(addr.sun_path) - 1) {
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path + 1, name.data(), name.size());
  // An abstract name is exactly as long as this length says, and trailing zeros would belong to
  // it. For "ab" the length is the offset of sun_path plus 3; passing the size of the whole struct
  // would bind a different name.
  auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  listenFds_.push_back(fd);
  return true;
}

void FakeDebuggerServer::SetTextObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void FakeDebuggerServer::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second call while running does nothing. The pipe has to exist before the threads start,
  // because each of them polls it.
  if (running_ || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    return;
  }
  running_ = true;
  for (int fd : listenFds_) {
    acceptThreads_.emplace_back(&FakeDebuggerServer::AcceptLoop, this, fd);
  }
}

// The order matters. Accept threads are joined first so no connection can be added, then the
// sockets are shut down to wake the Serve threads, and descriptors are closed once nobody uses
// them. The joins run without mutex_, since the threads need it to finish.
void FakeDebuggerServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Never started, or already stopped: there are no threads to join, only listeners that may
    // have been bound.
    if (!running_) {
      for (int fd : listenFds_) {
        close(fd);
      }
      listenFds_.clear();
      return;
    }
    running_ = false;
    // Nobody reads this byte, so the pipe stays readable and one write wakes every accept thread.
    char byte = 0;
    (void)!write(stopPipe_[1], &byte, 1);
  }
  for (auto& thread : acceptThreads_) {
    thread.join();
  }
  acceptThreads_.clear();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& connection : connections_) {
      // Shutdown ends a blocked recv but keeps the descriptor's number reserved until the
      // connection object is destroyed.
      shutdown(connection->fd, SHUT_RDWR);
    }
  }
  // Read without the lock: only accept threads add to threads_, and they have all been joined.
  for (auto& thread : threads_) {
    thread.join();
  }
  threads_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.clear();
  for (int fd : listenFds_) {
    close(fd);
  }
  listenFds_.clear();
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  stopPipe_[0] = stopPipe_[1] = -1;
}

void FakeDebuggerServer::AcceptLoop(int listenFd) {
  while (true) {
    // Waiting on the pipe as well lets Stop end a loop that has no client to accept.
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    if (fds[1].revents != 0) {
      return;
    }
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    auto connection = std::make_shared<Connection>(fd);
    std::lock_guard<std::mutex> lock(mutex_);
    // Stop clears running_ under the same mutex, so a client accepted at that moment is dropped
    // here, and its socket closes along with the last reference to it.
    if (!running_) {
      return;
    }
    // Added at the back, so the list runs from oldest to newest, which Newest depends on.
    connections_.push_back(connection);
    threads_.emplace_back(&FakeDebuggerServer::Serve, this, connection);
  }
}

void FakeDebuggerServer::Record(const std::string& text) {
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.push_back(text);
    // Copied under the lock and called after it is released, so the observer can itself call
    // methods such as Received or SendText without a deadlock.
    observer = observer_;
  }
  changed_.notify_all();
  if (observer) {
    observer(text);
  }
}

void FakeDebuggerServer::Serve(std::shared_ptr<Connection> connection) {
  int fd = connection->fd;
  std::string request;
  char buffer[512];
  // The request may arrive in several pieces, so reading goes on until the blank line that ends
  // the headers.
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0 || request.size() > MAX_REQUEST_HEADER) {
      std::lock_guard<std::mutex> lock(mutex_);
      connection->open = false;
      return;
    }
    request.append(buffer, static_cast<size_t>(n));
  }
  BufferedReader reader(fd);
  // A client may send its first frame together with the request. Those bytes have left the socket
  // already, so they are given to the reader before the request is cut down to its headers.
  reader.Prime(request.substr(request.find("\r\n\r\n") + 4));
  request.resize(request.find("\r\n\r\n") + 4);
  std::string key = HeaderValue(request, "Sec-WebSocket-Key");
  if (request.compare(0, 4, "GET ") != 0 || key.empty() ||
      HeaderValue(request, "Upgrade").find("websocket") == std::string::npos) {
    connection->Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(mutex_);
    connection->open = false;
    return;
  }
  // One write, so a client that reads once sees the whole answer.
  if (!connection->Send(UpgradeResponse(key))) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted only after the answer has been sent, so a rejected request does not show up in
    // WaitForConnections.
    accepted_++;
  }
  changed_.notify_all();

  std::string message;
  while (true) {
    uint8_t header[2];
    if (!reader.Read(header, sizeof(header))) {
      break;
    }
    bool final = (header[0] & 0x80) != 0;
    uint8_t opcode = header[0] & 0x0f;
    if ((header[1] & 0x80) == 0) {
      // Clients must mask every frame.
      Record("<unmasked frame refused>");
      // The payload is status 1002, protocol error, as the two bytes 0x03 0xea.
      connection->Send(TextFrame(std::string("\x03\xea", 2), 0x8));
      break;
    }
    uint64_t len = header[1] & 0x7f;
    // 126 and 127 are no lengths themselves but announce 2 or 8 more bytes, highest first. The
    // bytes 0x01 0x2c give 1 * 256 + 44 = 300.
    if (len == 126 || len == 127) {
      uint8_t ext[8];
      size_t count = len == 126 ? 2 : 8;
      if (!reader.Read(ext, count)) {
        break;
      }
      len = 0;
      for (size_t i = 0; i < count; i++) {
        len = (len << 8) | ext[i];
      }
    }
    // Checked before the payload is allocated, so a huge announced length costs no memory; the
    // connection simply ends.
    if (len > MAX_CLIENT_MESSAGE) {
      break;
    }
    uint8_t mask[4];
    std::string payload(len, '\0');
    if (!reader.Read(mask, sizeof(mask)) || (len > 0 && !reader.Read(payload.data(), payload.size()))) {
      break;
    }
    for (size_t i = 0; i < payload.size(); i++) {
      // The four mask bytes repeat over the payload, and applying XOR a second time restores the
      // client's bytes.
      payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    }
    if (opcode == 0x8) {
      // Sends back just the two-byte status code and leaves out any reason text; a close without a
      // payload gets an empty one in return.
      connection->Send(TextFrame(payload.substr(0, 2), 0x8));
      break;
    }
    if (opcode == 0x9) {
      // A pong has to carry the payload of the ping it answers.
      connection->Send(TextFrame(payload, 0xa));
      continue;
    }
    if (opcode == 0xa) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        pongs_.push_back(payload);
      }
      changed_.notify_all();
      continue;
    }
    // Fragments add up here until the final one. Pings and pongs that arrive between them have
    // been dealt with above, so they do not get into the text.
    message += payload;
    if (!final) {
      continue;
    }
    // The last frame of a fragmented text has opcode 0, so both values are accepted; a single
    // binary frame is dropped unanswered.
    if (opcode == 0x1 || opcode == 0x0) {
      // Echo mode serves benchmarks: keeping every text would only grow.
      if (!echo_) {
        Record(message);
      }
      Handle(*connection, message);
    }
    message.clear();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the notification, so a thread woken in WaitForOpenConnections already counts
    // without this connection.
    connection->open = false;
  }
  // Ends the conversation for the peer but does not close the descriptor, which belongs to the
  // connection object.
  shutdown(fd, SHUT_RDWR);
  changed_.notify_all();
}

// Answers one message on the thread that read it. Text that is not a JSON object, or lacks a
// numeric id or a string method, gets no answer at all.
void FakeDebuggerServer::Handle(Connection& connection, const std::string& text) {
  if (echo_) {
    connection.Send(TextFrame(text));
    return;
  }
  cJSON* request = cJSON_ParseWithLength(text.data(), text.size());
  if (request == nullptr || !cJSON_IsObject(request)) {
    cJSON_Delete(request);
    return;
  }
  cJSON* idItem = cJSON_GetObjectItemCaseSensitive(request, "id");
  cJSON* methodItem = cJSON_GetObjectItemCaseSensitive(request, "method");
  cJSON* params = cJSON_GetObjectItemCaseSensitive(request, "params");
  if (!cJSON_IsNumber(idItem) || !cJSON_IsString(methodItem)) {
    cJSON_Delete(request);
    return;
  }
  int id = idItem->valueint;
  std::string method = methodItem->valuestring;
  // Numbers come back as decimal text, so a scriptId of 0 and one of "0" compare alike. A missing
  // or differently typed member gives "".
  auto param = [params](const char* key) -> std::string {
    cJSON* item = cJSON_IsObject(params) ? cJSON_GetObjectItemCaseSensitive(params, key) : nullptr;
    if (cJSON_IsString(item)) {
      return item->valuestring;
    }
    if (cJSON_IsNumber(item)) {
      return std::to_string(item->valueint);
    }
    return "";
  };
  auto send = [&connection](const std::string& json) { connection.Send(TextFrame(json)); };
  // Records the line and reports two frames. The top one uses object "0" for its local scope, and
  // both share "1" as the global one; the local scope "2" of the lower frame lists no properties.
  auto pauseAt = [&](int line) {
    connection.line = line;
    cJSON* pause = cJSON_CreateObject();
    cJSON* frames = cJSON_AddArrayToObject(pause, "callFrames");
    cJSON_AddItemToArray(frames, CallFrameJson("0", "", line, "0", "1"));
    cJSON_AddItemToArray(frames, CallFrameJson("1", "main", 0, "2", "1"));
    cJSON_AddStringToObject(pause, "reason", "other");
    send(Event("Debugger.paused", pause));
  };
  // Breakpoints are kept in the order they were set, so all of them are searched for the nearest
  // later line. With 8, 4 and 6 set, the result after 4 is 6; after 8 it is -1.
  auto nextBreakpointAfter = [&connection](int line) {
    int best = -1;
    for (const auto& breakpoint : connection.breakpoints) {
      if (breakpoint.line > line && (best < 0 || breakpoint.line < best)) {
        best = breakpoint.line;
      }
    }
    return best;
  };
  int lastLine = static_cast<int>(FAKE_SCRIPT_LINES.size()) - 1;

  if (method == "Debugger.enable") {
    cJSON* result = cJSON_CreateObject();
    cJSON_AddStringToObject(result, "debuggerId", "0");
    // The reply goes out before the event, so the client's request is settled when the script is
    // announced.
    send(Reply(id, result));
    cJSON* parsed = cJSON_CreateObject();
    cJSON_AddStringToObject(parsed, "scriptId", "0");
    cJSON_AddStringToObject(parsed, "url", FAKE_SCRIPT_URL);
    cJSON_AddNumberToObject(parsed, "startLine", 0);
    cJSON_AddNumberToObject(parsed, "endLine", lastLine);
    send(Event("Debugger.scriptParsed", parsed));
  } else if (method == "Debugger.getScriptSource") {
    cJSON* result = cJSON_CreateObject();
    cJSON_AddStringToObject(result, "scriptSource", param("scriptId") == "0" ? ScriptSource().c_str() : "");
    send(Reply(id, result));
  } else if (method == "Debugger.setBreakpointByUrl") {
    std::string line = param("lineNumber");
    std::string breakpointId = "id:" + line + ":" + param("columnNumber") + ":" + param("url");
    connection.breakpoints.push_back({breakpointId, std::atoi(line.c_str())});
    cJSON* result = cJSON_CreateObject();
    cJSON_AddStringToObject(result, "breakpointId", breakpointId.c_str());
    cJSON_AddArrayToObject(result, "locations");
    send(Reply(id, result));
  } else if (method == "Debugger.removeBreakpoint") {
    std::string breakpointId = param("breakpointId");
    auto& list = connection.breakpoints;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& b) { return b.id == breakpointId; }),
               list.end());
    send(Reply(id, nullptr));
  } else if (method == "Runtime.runIfWaitingForDebugger") {
    send(Reply(id, nullptr));
    int line = nextBreakpointAfter(-1);
    if (line >= 0) {
      pauseAt(line);
    }
  } else if (method == "Debugger.resume") {
    send(Reply(id, nullptr));
    send(Event("Debugger.resumed", nullptr));
    // Looks strictly beyond the current line, so the breakpoint just left does not stop the
    // program again.
    int line = nextBreakpointAfter(connection.line);
    if (line >= 0) {
      pauseAt(line);
    }
  } else if (method == "Debugger.stepOver" || method == "Debugger.stepInto" || method == "Debugger.stepOut") {
    send(Reply(id, nullptr));
    send(Event("Debugger.resumed", nullptr));
    // All three kinds of step move one line on. On the last line, or before the first pause, there
    // is nowhere to step to and only the resumed event follows the reply.
    if (connection.line >= 0 && connection.line < lastLine) {
      pauseAt(connection.line + 1);
    }
  } else if (method == "Debugger.evaluateOnCallFrame") {
    std::string expression = param("expression");
    cJSON* value = nullptr;
    // The answers are fixed and do not depend on the current line. An unknown expression gives
    // undefined and not an error.
    if (expression == "a") {
      value = RemoteObject("number", "42", nullptr);
      cJSON_AddNumberToObject(value, "value", 42);
    } else if (expression == "b") {
      value = RemoteObject("number", "43", nullptr);
    } else if (expression == "obj") {
      value = RemoteObject("object", "Object", "5");
    } else {
      value = RemoteObject("undefined", nullptr, nullptr);
    }
    cJSON* result = cJSON_CreateObject();
    cJSON_AddItemToObject(result, "result", value);
    send(Reply(id, result));
  } else if (method == "Runtime.getProperties") {
    std::string objectId = param("objectId");
    cJSON* list = cJSON_CreateArray();
    // The ids match those given out above: "0" is the local scope of the top frame, "1" the global
    // scope and "5" the value of obj. Any other id gets an empty list.
    if (objectId == "0") {
      cJSON_AddItemToArray(list, Property("a", RemoteObject("number", "42", nullptr)));
      cJSON_AddItemToArray(list, Property("b", RemoteObject("number", "43", nullptr)));
      cJSON_AddItemToArray(list, Property("obj", RemoteObject("object", "Object", "5")));
      cJSON_AddItemToArray(list, Property("u", RemoteObject("undefined", nullptr, nullptr)));
    } else if (objectId == "1") {
      cJSON_AddItemToArray(list, Property("console", RemoteObject("object", "Object", "6")));
    } else if (objectId == "5") {
      cJSON_AddItemToArray(list, Property("name", RemoteObject("string", "mivo", nullptr)));
      cJSON_AddItemToArray(list, Property("size", RemoteObject("number", "3", nullptr)));
    }
    cJSON* result = cJSON_CreateObject();
    cJSON_AddItemToObject(result, "result", list);
    send(Reply(id, result));
  } else if (method == "Runtime.getHeapUsage") {
    cJSON* result = cJSON_CreateObject();
    cJSON_AddNumberToObject(result, "usedSize", 1234567.5);
    cJSON_AddNumberToObject(result, "totalSize", 4194304);
    send(Reply(id, result));
  } else if (method == "HeapProfiler.takeHeapSnapshot" || method == "HeapProfiler.stopTrackingHeapObjects") {
    // Stopping the tracking sends one more object id event and then the same snapshot as a plain
    // request.
    if (method == "HeapProfiler.stopTrackingHeapObjects") {
      send(LastSeenObjectId(connection.lastSeenObjectId++));
    }
    // The cuts fall inside arrays, so no chunk parses alone; joined in order they form one object
    // whose nodes are 0, 1, 2 and 3.
    send(Chunk("{\"snapshot\":\n{\"meta\":{},\"node_count\":2,\"edge_count\":0}\n,\"nodes\":[0,1\n"));
    send(Chunk(",2,3]\n,\"edges\":[],\"strings\":[\"mivo\"\n"));
    send(Chunk("]\n}\n"));
    cJSON* progress = cJSON_CreateObject();
    cJSON_AddNumberToObject(progress, "done", 2);
    cJSON_AddNumberToObject(progress, "total", 2);
    cJSON_AddBoolToObject(progress, "finished", 1);
    send(Event("HeapProfiler.reportHeapSnapshotProgress", progress));
    // The reply comes last, so a client that has it also has every chunk.
    send(Reply(id, nullptr));
  } else if (method == "HeapProfiler.startTrackingHeapObjects") {
    send(Reply(id, nullptr));
    send(LastSeenObjectId(connection.lastSeenObjectId++));
  } else if (method == "HeapProfiler.stopSampling") {
    cJSON* result = cJSON_CreateObject();
    cJSON* profile = cJSON_AddObjectToObject(result, "profile");
    cJSON* head = ProfileNode(1, "(root)");
    cJSON_AddNumberToObject(head, "selfSize", 0);
    cJSON_AddArrayToObject(head, "children");
    cJSON_AddItemToObject(profile, "head", head);
    cJSON_AddArrayToObject(profile, "samples");
    send(Reply(id, result));
  } else if (method == "Profiler.stop") {
    // A CPU profile travels in the reply itself, unlike a heap snapshot, which is sent as events.
    cJSON* result = cJSON_CreateObject();
    cJSON* profile = cJSON_AddObjectToObject(result, "profile");
    cJSON* nodes = cJSON_AddArrayToObject(profile, "nodes");
    cJSON* root = ProfileNode(1, "(root)");
    cJSON_AddNumberToObject(root, "hitCount", 1);
    cJSON_AddItemToArray(nodes, root);
    cJSON_AddNumberToObject(profile, "startTime", 0);
    cJSON_AddNumberToObject(profile, "endTime", 1000);
    cJSON_AddArrayToObject(profile, "samples");
    cJSON_AddArrayToObject(profile, "timeDeltas");
    send(Reply(id, result));
  } else if (method == "Test.fail") {
    // Built by hand because Reply adds a result, while this is the one answer that carries an
    // error.
    cJSON* reply = cJSON_CreateObject();
    cJSON_AddNumberToObject(reply, "id", id);
    cJSON* error = cJSON_AddObjectToObject(reply, "error");
    cJSON_AddNumberToObject(error, "code", 1);
    cJSON_AddStringToObject(error, "message", "Test.fail");
    send(Print(reply));
  } else {
    // enable, disable, start, setSamplingInterval, collectGarbage, ...
    send(Reply(id, nullptr));
  }
  // params points into this tree, so the param helper must not be used after this.
  cJSON_Delete(request);
}

std::vector<std::string> FakeDebuggerServer::Received() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

bool FakeDebuggerServer::WaitForText(const std::function<bool(const std::string&)>& match,
                                     std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout,
                           [&] { return std::any_of(received_.begin(), received_.end(), match); });
}

std::vector<std::string> FakeDebuggerServer::Pongs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pongs_;
}

bool FakeDebuggerServer::WaitForPong(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !pongs_.empty(); });
}

int FakeDebuggerServer::AcceptedCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return accepted_;
}

bool FakeDebuggerServer::WaitForConnections(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Accepted connections only add up, so this asks for at least count, whereas the wait for open
  // ones needs the exact number because that can fall again.
  return changed_.wait_for(lock, timeout, [&] { return accepted_ >= count; });
}

bool FakeDebuggerServer::WaitForOpenConnections(int count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return c->open; }) == count;
  });
}

std::shared_ptr<FakeDebuggerServer::Connection> FakeDebuggerServer::Newest() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Searches from the back, where the latest connections are. The returned reference keeps the
  // connection alive while the caller sends, even if Stop empties the list meanwhile.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    if ((*it)->open) {
      return *it;
    }
  }
  return nullptr;
}

bool FakeDebuggerServer::SendText(const std::string& text) { return SendRaw(TextFrame(text)); }

bool FakeDebuggerServer::SendPing(const std::string& payload) { return SendRaw(TextFrame(payload, 0x9)); }

bool FakeDebuggerServer::SendClose(uint16_t code) {
  std::string payload;
  // The status code goes out high byte first: 1000 becomes 0x03 0xe8.
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xff));
  return SendRaw(TextFrame(payload, 0x8));
}

bool FakeDebuggerServer::SendRaw(const std::string& bytes) {
  // The bytes go out as given, with no frame added, so a test can also send broken or partial
  // frames. A failed write gives false, just as a missing connection does.
  auto connection = Newest();
  return connection != nullptr && connection->Send(bytes);
}

}  // namespace DebuggerServer
}  // namespace MIVO

// media_http_server --root DIR [--rate BYTES_PER_S] [--stall-after N]
//                   [--drop-after N] [--live] [--log FILE]
// Serves the files under DIR on 127.0.0.1 at a free port, printed first as
// "port N". GET with Range (206), 404 for anything else; paths stay inside
// DIR. --rate throttles each response, --stall-after stops sending after N
// body bytes (the connection stays open), --drop-after closes it there,
// --live serves media playlists without #EXT-X-ENDLIST (a live stream over a
// VOD one). Each request is logged as "GET <path> <first byte>".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Options {
  std::string root;
  long rate = 0;  // bytes per second, 0: unthrottled
  // Both limits use -1 for off, because 0 is a usable value: it stops the response before its
  // first body byte.
  long stall_after = -1;
  long drop_after = -1;
  bool live = false;
  FILE* log = stderr;
};

// Each connection thread has its own copy of Options, but the FILE pointer in them is the same, so
// logging is serialized here.
std::mutex g_log_mutex;

// MSG_NOSIGNAL turns a write to a connection the client has closed into an error return; the
// default SIGPIPE would end the whole server.
void Send(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }

// The request path as a file under the root, or empty when it would leave it.
std::string Resolve(const Options& options, std::string path) {
  // The query is cut off before the checks and the file lookup, so "/a.ts?x=1" opens a.ts under
  // the root.
  size_t query = path.find('?');
  if (query != std::string::npos) path.resize(query);
  // Any ".." is refused, even inside a name such as "a..b". The empty result makes Handle answer
  // 404.
  if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos || path.find('\0') != std::string::npos)
    return "";
  return options.root + path;
}

void Handle(const Options& options, int fd) {
  std::string request;
  char c;
  // Reading stops at the blank line that ends the headers, at 16384 bytes, or when the client
  // closes or fails. One byte per call means nothing after the blank line is consumed.
  while (request.size() < 16384 && request.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1)
    request += c;
  size_t space = request.find(' ');
  // The path lies between the first two spaces of the request line; without a second space the
  // request gets a 400.
  size_t end = space == std::string::npos ? std::string::npos : request.find(' ', space + 1);
  if (request.compare(0, 4, "GET ") != 0 || end == std::string::npos) {
    Send(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(fd);
    return;
  }
  std::string path = request.substr(space + 1, end - space - 1);
  long from = 0;
  size_t range = request.find("Range: bytes=");
  // 13 is the length of "Range: bytes=". strtol stops at the dash, so "bytes=100-199" gives 100
  // and the end is ignored; "bytes=-500" gives -500, which the bounds check below turns into 0.
  if (range != std::string::npos) from = std::strtol(request.c_str() + range + 13, nullptr, 10);
  {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // Logs the path with its query and the offset as requested, before it is checked against the
    // file size, so failed requests show up too.
    std::fprintf(options.log, "GET %s %ld\n", path.c_str(), from);
    std::fflush(options.log);
  }
  std::string file = Resolve(options, path);
  std::ifstream in(file, std::ios::binary);
  if (file.empty() || !in) {
    Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    close(fd);
    return;
  }
  std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The playlist is edited before the range is applied, so the offset and Content-Length refer to
  // the edited text. The size test keeps the subtraction from wrapping on short paths.
  if (options.live && path.size() > 5 && path.compare(path.size() - 5, 5, ".m3u8") == 0) {
    size_t endlist = body.find("#EXT-X-ENDLIST");
    if (endlist != std::string::npos) body.erase(endlist, body.find('\n', endlist) - endlist + 1);
    size_t type = body.find("#EXT-X-PLAYLIST-TYPE:VOD");
    if (type != std::string::npos) body.erase(type, body.find('\n', type) - type + 1);
  }
  // An offset past the end falls back to the whole file with status 200. An offset equal to the
  // size is kept and gives a 206 with an empty body.
  if (from < 0 || static_cast<size_t>(from) > body.size()) from = 0;
  std::string status = from > 0 ? "206 Partial Content" : "200 OK";
  Send(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size() - from) +
               "\r\nConnection: close\r\n\r\n");
  size_t sent = 0;
  size_t left = body.size() - from;
  // A throttled response sends a twentieth of the rate and then sleeps 50 ms: 100000 bytes per
  // second becomes 5000 bytes per step. The minimum of 1 keeps rates below 20 from giving empty
  // chunks, which would end the loop.
  const size_t chunk = options.rate > 0 ? std::max<size_t>(1, options.rate / 20) : 65536;
  while (left > 0) {
    size_t take = std::min(chunk, left);
    // The limit counts body bytes of this response, not file offsets. With a limit of 100000 and
    // chunks of 65536, the second chunk is cut to 34464 and the third to 0, which leaves the loop.
    if (options.stall_after >= 0 && sent + take > static_cast<size_t>(options.stall_after))
      take = options.stall_after - sent;
    if (options.drop_after >= 0 && sent + take > static_cast<size_t>(options.drop_after))
      take = options.drop_after - sent;
    if (take == 0) break;
    if (send(fd, body.data() + from + sent, take, MSG_NOSIGNAL) <= 0) break;
    sent += take;
    left -= take;
    if (options.rate > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // With both limits set, the smaller one decides: the connection is held when the stall limit is
  // reached, and closed when the drop limit comes first. A body that ends exactly at the limit has
  // nothing left and closes normally.
  if (left > 0 && options.stall_after >= 0 && sent == static_cast<size_t>(options.stall_after)) {
    // keep the connection open until the client gives up
    while (recv(fd, &c, 1, 0) > 0) {
    }
  }
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and moves i past it. At the end of the list it gives null, so the
    // option matches no branch and ends in the error below.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--root" && (v = value())) {
      options.root = v;
    } else if (arg == "--rate" && (v = value())) {
      options.rate = std::strtol(v, nullptr, 10);
    } else if (arg == "--stall-after" && (v = value())) {
      options.stall_after = std::strtol(v, nullptr, 10);
    } else if (arg == "--drop-after" && (v = value())) {
      options.drop_after = std::strtol(v, nullptr, 10);
    } else if (arg == "--live") {
      options.live = true;
    } else if (arg == "--log" && (v = value())) {
      // Append mode keeps the lines of earlier runs.
      options.log = std::fopen(v, "a");
      if (options.log == nullptr) {
        std::fprintf(stderr, "media_http_server: cannot open %s\n", v);
        return 2;
      }
    } else {
      std::fprintf(stderr, "media_http_server: unknown or incomplete option %s\n", arg.c_str());
      return 2;
    }
  }
  if (options.root.empty()) {
    std::fprintf(stderr, "usage: media_http_server --root DIR [--rate N] [--stall-after N] [--drop-after N] "
                         "[--live] [--log FILE]\n");
    return 2;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still 0, which lets the system choose a free one; getsockname then
  // writes the chosen port back for printing.
  socklen_t length = sizeof(address);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(listener, 64) != 0) {
    std::perror("media_http_server");
    return 1;
  }
  std::printf("port %d\n", ntohs(address.sin_port));
  // Piped stdout is buffered, so without the flush a parent process would wait for the port line.
  // The socket is already listening, so a client may connect as soon as it reads it.
  std::fflush(stdout);
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The thread is detached and outlives this iteration, so options and fd are captured by value;
    // Handle closes fd. A stalled response blocks its own thread and not the accept loop.
    std::thread([options, fd] { Handle(options, fd); }).detach();
  }
}

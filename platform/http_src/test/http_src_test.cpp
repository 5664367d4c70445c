// mivohttpsrc against a scripted HTTP server on 127.0.0.1: whole bodies,
// range reconnects, bad responses, the reconnection time-out and exit-block.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gst_test_env.h"

namespace MIVO {
namespace Media {
namespace {

// Runs a pipeline of the HTTP source and a fakesink against an in-process server whose reply
// depends on the request path. A pad probe on the sink appends every buffer to a byte vector, and
// the tests compare that vector, the bus outcome and the server's request log with what the path
// should produce. Handler threads, the streaming thread and the test thread run side by side, so
// the vector and the log each have a mutex. TearDown stops the pipeline before the members that
// its probe writes to are destroyed.
constexpr size_t kBodySize = 100000;

// A byte depends only on its position, so a resumed range can start anywhere and still be checked.
// As 7 is odd, the pattern repeats only after 256 bytes; position 37 gives 259 & 0xFF = 3.
uint8_t BodyByte(size_t i) { return static_cast<uint8_t>((i * 7) & 0xFF); }

// Paths: /ok (Range honoured), /missing (404), /garbage (no HTTP), /drop
// (1000 bytes, then every connection is closed at once), /stall (10 bytes,
// then nothing).
class HttpServer {
 public:
  HttpServer() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    // The port was left at 0, so bind let the kernel pick a free one; this reads it back for
    // Uri().
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listen_fd_, 16);
    // Started in the constructor body, when the members declared after thread_ exist too, because
    // Serve() uses them.
    thread_ = std::thread([this] { Serve(); });
  }
  ~HttpServer() {
    // The flag is set first so that /stall handlers can end; the shutdown then wakes a blocked
    // accept4. The accept thread is joined before the handlers because it is the one that appends
    // to handlers_.
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    close(listen_fd_);
    thread_.join();
    for (auto& t : handlers_) t.join();
  }
  std::string Uri(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    while (!stop_) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) break;
      // One thread per connection, so a stalled reply does not hold up the next accept.
      handlers_.emplace_back([this, fd] { Handle(fd); });
    }
  }
  void Handle(int fd) {
    std::string request;
    char c;
    while (request.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1) request += c;
    // The 4 skips "GET ". In "GET /ok HTTP/1.1" the next space is at 7, so 7 - 4 = 3 characters
    // give "/ok".
    std::string path = request.substr(4, request.find(' ', 4) - 4);
    size_t from = 0;
    size_t range = request.find("Range: bytes=");
    // 13 is the length of the searched text, and stoul stops at the dash: "bytes=1000-" gives
    // 1000.
    if (range != std::string::npos) from = std::stoul(request.substr(range + 13));
    {
      // Logged before the reply is sent, so a request whose answer has reached the client is
      // already in the list.
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(path + "@" + std::to_string(from));
    }
    if (path == "/missing") {
      Send(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/garbage") {
      Send(fd, "SSH-2.0-nonsense\r\n\r\n");
    } else if (path == "/drop") {
      // exchange returns the old value, so exactly one connection gets the header and 1000 bytes;
      // later ones go straight to close().
      if (!dropped_.exchange(true)) {
        // Announces 100000 bytes although 1000 follow, which lets the client tell the close from
        // the end of the body.
        Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n");
        SendBody(fd, 0, 1000);
      }
    } else if (path == "/stall") {
      Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBodySize) + "\r\n\r\n");
      SendBody(fd, 0, 10);
      while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else {
      std::string status = from > 0 ? "206 Partial Content" : "200 OK";
      // The length is that of the remainder: from 1000 the reply is a 206 with 99000 bytes.
      Send(fd, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(kBodySize - from) + "\r\n\r\n");
      SendBody(fd, from, kBodySize);
    }
    close(fd);
  }
  // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and end the test
  // process.
  static void Send(int fd, const std::string& text) { send(fd, text.data(), text.size(), MSG_NOSIGNAL); }
  static void SendBody(int fd, size_t from, size_t to) {
    std::vector<uint8_t> bytes;
    for (size_t i = from; i < to; ++i) bytes.push_back(BodyByte(i));
    send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  // Belongs to the server, and each test has its own fixture and server, so the first /drop of a
  // test is always the partial one.
  std::atomic<bool> dropped_{false};
  std::thread thread_;
  std::vector<std::thread> handlers_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

struct Received {
  std::mutex mutex;
  std::vector<uint8_t> bytes;
};

// Runs on the streaming thread before the buffer enters the sink. Appending in arrival order makes
// the vector index equal the body offset as long as the source neither skips nor repeats data.
GstPadProbeReturn Collect(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* received = static_cast<Received*>(data);
  GstMapInfo map;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  gst_buffer_map(buffer, &map, GST_MAP_READ);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->bytes.insert(received->bytes.end(), map.data, map.data + map.size);
  gst_buffer_unmap(buffer, &map);
  return GST_PAD_PROBE_OK;
}

class HttpSrcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::InitGstOnce(); }
  void TearDown() override {
    if (pipeline_) {
      // The change to NULL ends streaming, so the probe no longer touches received_ afterwards.
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }
  // uri ! fakesink, bytes collected; returns the source.
  GstElement* Start(const std::string& uri, guint timeout_us = 3000000) {
    pipeline_ = gst_pipeline_new(nullptr);
    GstElement* src = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
    EXPECT_NE(src, nullptr);
    if (src == nullptr) return nullptr;
    // The element is chosen by URI scheme, so another installed HTTP source could be picked; the
    // name check rules that out.
    EXPECT_STREQ(GST_OBJECT_NAME(gst_element_get_factory(src)), "mivohttpsrc");
    g_object_set(src, "reconnection-timeout", timeout_us, nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes over both elements, so the returned source is borrowed and valid until
    // TearDown.
    gst_bin_add_many(GST_BIN(pipeline_), src, sink, nullptr);
    gst_element_link(src, sink);
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    // Attached before PLAYING, otherwise the first buffers could pass uncounted.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, Collect, &received_, nullptr);
    gst_object_unref(pad);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    return src;
  }
  // The next EOS or error within `seconds` ("eos", "error: ...", "none").
  std::string Outcome(int seconds) {
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Messages of other types are dropped while waiting. With 0 seconds it only looks at what is
    // already queued.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, seconds * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    gst_object_unref(bus);
    if (message == nullptr) return "none";
    std::string outcome = "eos";
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      outcome = std::string("error: ") + error->message;
      g_clear_error(&error);
    }
    gst_message_unref(message);
    return outcome;
  }
  size_t ReceivedSize() {
    std::lock_guard<std::mutex> lock(received_.mutex);
    return received_.bytes.size();
  }

  HttpServer server_;
  GstElement* pipeline_ = nullptr;
  Received received_;
};

TEST_F(HttpSrcTest, ReadsTheWholeBody) {
  Start(server_.Uri("/ok"));
  ASSERT_EQ(Outcome(10), "eos");
  std::lock_guard<std::mutex> lock(received_.mutex);
  // A fatal check, so the loop below cannot index past the end of a short body.
  ASSERT_EQ(received_.bytes.size(), kBodySize);
  for (size_t i = 0; i < kBodySize; ++i) ASSERT_EQ(received_.bytes[i], BodyByte(i)) << i;
}

TEST_F(HttpSrcTest, BadResponsesAreElementErrors) {
  struct Case {
    const char* path;
    const char* error;
  } cases[] = {{"/missing", "HTTP error 404"}, {"/garbage", "Bad HTTP response"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Does nothing in the first round; later it removes the previous pipeline before Start()
    // overwrites the pointer.
    TearDown();
    Start(server_.Uri(c.path));
    EXPECT_EQ(Outcome(10), std::string("error: ") + c.error);
  }
}

TEST_F(HttpSrcTest, DroppedConnectionRetriesFromTheOffsetThenTimesOutQuietly) {
  testing::DebugLogCapture log("basesrc", GST_LEVEL_DEBUG);
  auto start = std::chrono::steady_clock::now();
  Start(server_.Uri("/drop"), 300000);  // 0.3 s
  // The source pauses without an error or EOS.
  for (int i = 0; i < 300 && log.Matching("reconnection timeout, pausing task").empty(); ++i) g_usleep(10000);
  EXPECT_EQ(log.Matching("reconnection timeout, pausing task").size(), 1u);
  // The clock started before the pipeline did, so the elapsed time must include the whole 0.3 s
  // time-out.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(Outcome(0), "none");
  EXPECT_EQ(ReceivedSize(), 1000u);
  std::vector<std::string> requests = server_.Requests();
  // Fatal because the next lines index two entries; the number of further retries depends on
  // timing.
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0], "/drop@0");
  EXPECT_EQ(requests[1], "/drop@1000");  // resumed at the offset
}

TEST_F(HttpSrcTest, ExitBlockEndsABlockedRead) {
  GstElement* src = Start(server_.Uri("/stall"));
  // Polls for up to 300 * 10 ms = 3 s. Once the 10 bytes are in, the server sends nothing more, so
  // the next read has to wait.
  for (int i = 0; i < 300 && ReceivedSize() < 10; ++i) g_usleep(10000);
  ASSERT_EQ(ReceivedSize(), 10u);
  g_object_set(src, "state-change", 3, "exit-block", 1, nullptr);
  int state_change = 0;
  int exit_block = 0;
  g_object_get(src, "state-change", &state_change, "exit-block", &exit_block, nullptr);
  EXPECT_EQ(state_change, 3);
  EXPECT_EQ(exit_block, 1);
  GstPad* pad = gst_element_get_static_pad(src, "src");
  // The server stays silent until its destructor, so a paused task shows that the source left the
  // read by itself.
  for (int i = 0; i < 300 && gst_pad_get_task_state(pad) != GST_TASK_PAUSED; ++i) g_usleep(10000);
  EXPECT_EQ(gst_pad_get_task_state(pad), GST_TASK_PAUSED);
  gst_object_unref(pad);
  EXPECT_EQ(Outcome(0), "none");
}

}  // namespace
}  // namespace Media
}  // namespace MIVO

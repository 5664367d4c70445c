// mivohttpsrc against a server on 127.0.0.1 that answers every request with
// the input bytes: bad status lines, headers and bodies must end in an
// element error or EOS, never a crash or a hang.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = [] {
    gst_init(nullptr, nullptr);
    return true;
  }();
  (void)initialised;
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(listener, 4) != 0) {
    close(listener);
    return 0;
  }
  std::string response(reinterpret_cast<const char*>(data), size);
  // One answer per connection; a reconnect gets a closed socket.
  std::thread server([listener, &response] {
    for (int served = 0; served < 3; ++served) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      char request[4096];
      (void)!recv(fd, request, sizeof(request), 0);
      if (served == 0) send(fd, response.data(), response.size(), MSG_NOSIGNAL);
      close(fd);
    }
  });

  std::string uri = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/fuzz";
  GstElement* pipeline = gst_pipeline_new(nullptr);
  GstElement* src = gst_element_make_from_uri(GST_URI_SRC, uri.c_str(), nullptr, nullptr);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  if (src != nullptr && sink != nullptr) {
    g_object_set(src, "reconnection-timeout", 100000u, nullptr);  // 0.1 s
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), src, sink, nullptr);
    gst_element_link(src, sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // EOS, an error, or the quiet reconnection time-out (nothing posted)
    GstMessage* message = gst_bus_timed_pop_filtered(bus, GST_SECOND / 2,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
  } else {
    if (src) gst_object_unref(src);
    if (sink) gst_object_unref(sink);
  }
  gst_object_unref(pipeline);
  shutdown(listener, SHUT_RDWR);
  close(listener);
  server.join();
  return 0;
}

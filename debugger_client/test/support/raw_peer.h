// A raw loopback TCP peer for transport tests: it accepts one client and
// lets the test read and write bytes exactly, with its own frame helpers.
#ifndef MIVO_LUMO_INSPECTOR_TEST_RAW_PEER_H
#define MIVO_LUMO_INSPECTOR_TEST_RAW_PEER_H

#include <cstdint>
#include <string>

namespace MIVO {
namespace LumoCompiler {
namespace Toolchain {
namespace testing {

class RawPeer {
 public:
  RawPeer();  // listens on 127.0.0.1, port chosen by the kernel
  ~RawPeer();
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;

  int port() const { return port_; }
  // Accepts the pending client (waits up to 10 s).
  bool Accept();
  // Reads the client's request up to its blank line.
  std::string ReadRequest();
  bool Write(const std::string& bytes);
  // Reads exactly n bytes (waits up to 10 s).
  std::string Read(size_t n);
  // Reads one client frame: returns header byte 0 in *byte0, the unmasked
  // payload, and whether the frame was masked in *masked.
  std::string ReadFrame(uint8_t* byte0, bool* masked);
  void CloseClient();

  // An unmasked server frame with the 7-, 16- or 64-bit length form.
  static std::string Frame(uint8_t byte0, const std::string& payload, bool masked = false);
  // A 101 answer for the client library's fixed key.
  static std::string GoodResponse();

 private:
  int listenFd_ = -1;
  int clientFd_ = -1;
  int port_ = 0;
};

}  // namespace testing
}  // namespace Toolchain
}  // namespace LumoCompiler
}  // namespace MIVO

#endif  // MIVO_LUMO_INSPECTOR_TEST_RAW_PEER_H

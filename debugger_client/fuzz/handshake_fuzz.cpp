// The upgrade response parser and check, and the server-side request
// parser, on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lumo_inspector/websocket.h"

using namespace MIVO::LumoCompiler::Toolchain;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  HttpResponse response;
  if (HttpResponse::Decode(text, response)) {
    WebSocketClient::ValidateServerHandShake(response);
  }
  HttpRequest request;
  HttpRequest::Decode(text, request);
  unsigned char accept[WebSocketKeyEncoder::ENCODED_KEY_LEN + 1];
  WebSocketKeyEncoder::EncodeKey(std::string_view(request.secWebSocketKey), accept);
  return 0;
}

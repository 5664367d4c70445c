// The proxy splitter on arbitrary text, against the three-field rule: the
// fields and the TABs between them give back the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "get_proxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string host;
    std::string port;
    std::string list = "\x01unchanged";
    MIVO::Request::SysNetProxyManager::GetHttpProxy(text, host, port, list);
    size_t tabs = 0;
    for (char c : text) {
        tabs += c == '\t' ? 1 : 0;
    }
    std::string rebuilt = tabs == 0 ? host : tabs == 1 ? host + "\t" + port : host + "\t" + port + "\t" + list;
    if (rebuilt != text || host.find('\t') != std::string::npos || port.find('\t') != std::string::npos ||
        (tabs < 2 && list != "\x01unchanged") || (tabs == 0 && !port.empty())) {
        abort();
    }
    return 0;
}

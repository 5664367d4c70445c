// `kit_driver verify`: a chain (leaf first) verified for a host with the
// kit's verifier, as the network stack asks it.
#ifndef MIVO_WEB_VIEW_KIT_DRIVER_CERT_VERIFY_H
#define MIVO_WEB_VIEW_KIT_DRIVER_CERT_VERIFY_H

#include <string>

namespace kit_driver {

// One line with the status bits and the net error; 0 only when the chain
// verifies, 2 when the file holds no chain.
int VerifyChain(const std::string& host, const std::string& chain_file, const std::string& roots_file);

}  // namespace kit_driver

#endif

// A page's security level from the connection its document came over, in
// the framework's numbering.
#ifndef CEF_KIT_PAGE_SECURITY_H_
#define CEF_KIT_PAGE_SECURITY_H_

#include <string>

namespace cef_kit {

enum SecurityLevel {
    kSecurityNone = 0,
    kSecuritySecure = 3,
    // A certificate a policy installed: the kit installs none, so never given.
    kSecuritySecureWithPolicyCertificate = 4,
    kSecurityDangerous = 5,
    kSecurityWarning = 6,
};

// url: the document's; tls: it came over TLS (the browser gave the
// connection's details); certificate_error: its certificate failed and the
// client went on past it. HTTPS is secure, or dangerous past a certificate
// error, or none without a connection (a response the kit made itself);
// plain HTTP is a warning except on this machine; other schemes none.
SecurityLevel SecurityLevelOf(const std::string& url, bool tls, bool certificate_error);

}  // namespace cef_kit

#endif

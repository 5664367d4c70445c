// Public-key pins the platform supplies per host, in place of the kit's.
#include <memory>

#include "base/logging.h"
#include "cert_mgr_adapter.h"
#include "mivo_adapter_helper.h"
#include "port/net/cert/cert_verify_proc_mivo.h"

namespace net {

// One matching pin is enough. With pins present, an empty hash list or one without a match returns
// false.
bool CheckPublicKeyPinsMivo(const std::string& host, const std::vector<HashValue>& hashes)
{
    std::unique_ptr<MIVO::Pexa::CertManagerAdapter> adapter =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetRootCertDataAdapter();
    if (!adapter) return true;
    std::vector<std::string> pins;
    // With no pins for the host there is nothing to enforce, so the check passes, as it does
    // without an adapter.
    if (!adapter->GetPublicKeyPinsForHost(host, pins) || pins.empty()) return true;
    static const std::string kHashPrefix = "sha256/";
    static const std::string kPinPrefix = "sha256//";
    for (const HashValue& hash : hashes) {
        std::string text = hash.ToString();
        if (text.compare(0, kHashPrefix.size(), kHashPrefix) != 0) continue;
        std::string base64 = text.substr(kHashPrefix.size());
        for (const std::string& pin : pins) {
            // The two sides spell the prefix differently: hash "sha256/abc=" matches pin
            // "sha256//abc=", because only the text after each prefix is compared.
            if (pin.compare(0, kPinPrefix.size(), kPinPrefix) == 0 && pin.compare(kPinPrefix.size(), std::string::npos, base64) == 0) {
                return true;
            }
        }
    }
    LOG(INFO) << "CheckPublicKeyPinsMivo ssl pinning PKPStatus::VIOLATED";
    return false;
}

}  // namespace net

// The account kit: the distributed account signed in on the device.
#ifndef MIVO_PLATFORM_MIVO_ACCOUNT_KITS_H
#define MIVO_PLATFORM_MIVO_ACCOUNT_KITS_H

#include <atomic>
#include <string>
#include <utility>

namespace MIVO {
namespace AccountSA {

struct MivoAccountInfo {
    std::string name_;
    std::string uid_;
};

class MivoAccountKits {
public:
    static MivoAccountKits& GetInstance();
    // The account signed in: true and its name and uid. This stand-in
    // answers "anonymous" and "anonymous-uid"; MIVO_ACCOUNT_KIT=fail makes
    // it answer false and MIVO_ACCOUNT_KIT=empty empty strings (read at
    // load, or SetModeForTest).
    std::pair<bool, MivoAccountInfo> QueryMivoAccountInfo();

    enum class Mode { NORMAL, FAIL, EMPTY };
    void SetModeForTest(Mode mode);

private:
    MivoAccountKits();
    std::atomic<Mode> mode_{Mode::NORMAL};
};

}  // namespace AccountSA
}  // namespace MIVO

#endif

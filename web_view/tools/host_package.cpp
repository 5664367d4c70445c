// The application package of this tree's engine hosts (tests, benchmarks,
// pexa_host), made at build time. An engine stops at start-up without a
// script snapshot, so a host carries its package as an installed
// application does; MIVO_WEB_PACKAGE, when set, names another.
#include <cstdlib>

namespace {

struct UseHostPackage {
    UseHostPackage() { setenv("MIVO_WEB_PACKAGE", MIVO_HOST_PACKAGE, 0); }
} g_use_host_package;

}  // namespace

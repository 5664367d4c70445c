// A renderer as the engine's launch sees one: the child main's bootstrap
// takes the three descriptors from the platform, then the stub writes
// "ipc", "shared" and "crash" into the descriptors under keys 2, 3 and 0
// and its arguments into the file MIVO_WEB_RENDERER_STUB_OUT names.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "base/posix/global_descriptors.h"
#include "port/content/app/renderer_bootstrap_mivo.h"

int main(int argc, char** argv)
{
    std::string type;
    bool for_test = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--type=", 7) == 0) type = argv[i] + 7;
        if (std::strcmp(argv[i], "--for-test") == 0) for_test = true;
    }
    if (!content::RunRendererBootstrap(type, for_test)) return -1;
    const char* out = std::getenv("MIVO_WEB_RENDERER_STUB_OUT");
    if (!out) return 2;
    std::ofstream file(out);
    for (int i = 0; i < argc; ++i) file << argv[i] << "\n";
    base::GlobalDescriptors* table = base::GlobalDescriptors::GetInstance();
    int ipc = table->MaybeGet(content::kIpcDescriptorKey);
    int shared = table->MaybeGet(content::kSharedDescriptorKey);
    int crash = table->MaybeGet(content::kCrashDescriptorKey);
    file << "keys " << (ipc >= 0) << " " << (shared >= 0) << " " << (crash >= 0) << "\n";
    file.flush();
    bool ok = ipc >= 0 && shared >= 0 && crash >= 0 && write(ipc, "ipc", 3) == 3 && write(shared, "shared", 6) == 6 &&
              write(crash, "crash", 5) == 5;
    return ok ? 0 : 3;
}

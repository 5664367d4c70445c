// Arbitrary bytes as a user root certificate file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mivo_adapter_helper.h"
#include "mivo_testing/temp_dir.h"

namespace {

// Writes each input to user/root.crt in a temporary certificate directory and has an adapter count
// and load the user roots. The directory is made once, on the first call, and put in
// MIVO_WEB_CERT_DIR before an adapter is asked for.
const std::string& CertDirectory()
{
    // Removed at exit.
    static const MIVO::testing::TempDir dir("pem_der_root_fuzz");
    static const std::string directory = [] {
        const std::string& root = dir.path();
        mkdir((root + "/user").c_str(), 0700);
        setenv("MIVO_WEB_CERT_DIR", root.c_str(), 1);
        return root;
    }();
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = CertDirectory() + "/user/root.crt";
    {
        // The inner scope closes the stream, so the bytes are in the file before the adapter reads
        // it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    auto adapter = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetRootCertDataAdapter();
    if (adapter == nullptr) {
        return 0;
    }
    std::vector<uint8_t> buffer(adapter->GetCertBufferSize());
    uint32_t count = adapter->GetUserRootCertCount();
    // Runs one index past the end: a count of 1 asks for 0 and 1.
    for (uint32_t i = 0; i <= count; ++i) {
        adapter->GetUserRootCertAt(i, buffer.data());
    }
    unlink(path.c_str());
    return 0;
}

// The key session served by sa_host: the module handed out over IPC, its
// decryption with the buffers' descriptors crossing to the service, and the
// refusals coming back as results.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drm_key_session_sa.h"
#include "iservice_registry.h"
#include "media_key_session_service.h"
#include "mivo_testing/child_process.h"
#include "mivo_testing/wait_until.h"

namespace MIVO {
namespace DrmStandard {
namespace {

using MIVO::testing::SpawnChild;
using MIVO::testing::StopChild;
using MIVO::testing::WaitUntil;
using Bytes = std::vector<uint8_t>;

// These must match the valid line written to the key file in SetUpTestSuite, or the service will
// not find the key.
const Bytes kKeyId(16, 0x21);
const Bytes kKey(16, 0x5C);
const Bytes kIv(16, 0x07);

// The proxy's creator, as the player library registers it.
const BrokerDelegator<MediaKeySessionServiceProxy> g_delegator;

class DrmKeySessionIpcTest : public ::testing::Test {
 protected:
  // Starts the registry and then the service host, once for all tests of the suite. Both variables
  // are set before the children are spawned, so that the children can inherit them.
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/drm_key_session_XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("MIVO_IPC_DIR", dir_.c_str(), 1);
    std::ofstream(dir_ + "/keys") << "2121212121212121212121212121212121 # too long: skipped\n"
                                  << "21212121212121212121212121212121 5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c5c\n";
    setenv("MIVO_DRM_KEY_TABLE", (dir_ + "/keys").c_str(), 1);
    registry_ = SpawnChild({IPC_REGISTRYD_PATH});
    // The host is started only after the registry's file has appeared.
    ASSERT_TRUE(WaitUntil([] { return access((dir_ + "/registry").c_str(), F_OK) == 0; }));
    host_ = SpawnChild({SA_HOST_PATH, DRM_KEY_SESSION_SA_PATH});
    // Spawning returns before the service is published, so the tests wait until a lookup finds it.
    ASSERT_TRUE(WaitUntil([] { return Remote() != nullptr; }));
  }
  // Stops the host before the registry, and removes the directory only when both have been told to
  // stop.
  static void TearDownTestSuite() {
    StopChild(host_, SIGTERM);
    StopChild(registry_, SIGTERM);
    std::filesystem::remove_all(dir_);
  }
  // Looks the service up anew on each call; null while it is not registered.
  static sptr<IRemoteObject> Remote() {
    auto registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    return registry != nullptr ? registry->GetSystemAbility(kDrmKeySessionSaId) : nullptr;
  }
  // Returns an anonymous memory file holding bytes, which the caller closes. The write moves the
  // file position, but mapping and Read use absolute offsets.
  static int Shared(const Bytes& bytes) {
    int fd = memfd_create("drm_ipc_test", 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
  }
  static Bytes Read(int fd, size_t size) {
    Bytes bytes(size);
    EXPECT_EQ(pread(fd, bytes.data(), size, 0), static_cast<ssize_t>(size));
    return bytes;
  }
  static std::string dir_;
  static pid_t registry_;
  static pid_t host_;
};
std::string DrmKeySessionIpcTest::dir_;
pid_t DrmKeySessionIpcTest::registry_ = -1;
pid_t DrmKeySessionIpcTest::host_ = -1;

TEST_F(DrmKeySessionIpcTest, RemoteModuleDecryptsSharedMemoryInTheService) {
  sptr<IMediaKeySessionService> session = iface_cast<IMediaKeySessionService>(Remote());
  ASSERT_NE(session, nullptr);
  // The proxy type shows that the session lives in another process; a local stub would fail this
  // cast.
  ASSERT_NE(dynamic_cast<MediaKeySessionServiceProxy*>(session.GetRefPtr()), nullptr);
  sptr<IMediaDecryptModuleService> module;
  ASSERT_EQ(session->GetMediaDecryptModule(module), 0);
  ASSERT_NE(dynamic_cast<MediaDecryptModuleServiceProxy*>(module.GetRefPtr()), nullptr);

  Bytes clear(96);
  // The factor 5 is odd, so no two of the 96 bytes are equal and a misplaced block would show up.
  for (size_t i = 0; i < clear.size(); i++) clear[i] = static_cast<uint8_t>(i * 5 + 1);
  // 16 clear bytes, then 80 encrypted with AES-128-CTR.
  Bytes encrypted = clear;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_128_ctr(), nullptr, kKey.data(), kIv.data());
  // Encrypts in place from byte 16, with the counter starting at the payload, just as Decrypt
  // starts it after the clear header.
  EVP_EncryptUpdate(ctx, encrypted.data() + 16, &n, encrypted.data() + 16, 80);
  EVP_CIPHER_CTX_free(ctx);
  int in = Shared(encrypted);
  // Starts as zeros, so the expected bytes can only come from the service writing into the shared
  // memory.
  int out = Shared(Bytes(clear.size(), 0));

  CryptInfo info;
  info.type = ALGTYPE_AES_CTR;
  info.keyId = kKeyId;
  info.iv = kIv;
  // 16 clear and 80 encrypted bytes cover all 96, leaving no tail.
  info.subSample = {{16, 80}};
  DrmBuffer src{0, in, 96, 96, 0};
  DrmBuffer dst{0, out, 96, 96, 0};
  EXPECT_EQ(module->DecryptMediaData(false, info, src, dst), 0);
  EXPECT_EQ(Read(out, 96), clear);

  // Refusals of the module come back as its result; a request the proxy
  // cannot send (no descriptor) fails before it leaves.
  struct Case {
    const char* name;
    CryptInfo info;
    DrmBuffer src;
    DrmBuffer dst;
  };
  CryptInfo unknownKey = info;
  // Has the valid length but is not in the key file, so the lookup is what fails.
  unknownKey.keyId = Bytes(16, 0x22);
  CryptInfo tooMany = info;
  // 65 entries of one clear byte add up to 65, which fits in 96, so the count and not the total
  // length is the cause of the refusal.
  tooMany.subSample.assign(kMaxDrmSubsamples + 1, {1, 0});
  // Each case changes one aspect of the request that succeeded above. The 4096-byte case names
  // descriptors backed by only 96 bytes, which Mapping detects from the file size.
  const Case cases[] = {
      {"unknown key", unknownKey, src, dst},
      {"offset not zero", info, src, {0, out, 96, 96, 8}},
      {"length past the memory", info, {0, in, 4096, 4096, 0}, {0, out, 4096, 4096, 0}},
      {"65 subsamples", tooMany, src, dst},
      {"no descriptor", info, {0, -1, 96, 96, 0}, dst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a nonzero result is required, as refusals by the proxy and by the module look alike to
    // the caller.
    EXPECT_NE(module->DecryptMediaData(false, c.info, c.src, c.dst), 0);
  }
  close(in);
  close(out);
}

TEST_F(DrmKeySessionIpcTest, LocalStubsAnswerAsThemselves) {
  sptr<MediaKeySession> local(new MediaKeySession(new MediaDecryptModule(DrmKeyTable())));
  sptr<IMediaKeySessionService> session = iface_cast<IMediaKeySessionService>(local->AsObject());
  // Within one process the cast must yield the stub itself, not a proxy wrapped around it.
  EXPECT_EQ(session.GetRefPtr(), static_cast<IMediaKeySessionService*>(local.GetRefPtr()));
}

}  // namespace
}  // namespace DrmStandard
}  // namespace MIVO

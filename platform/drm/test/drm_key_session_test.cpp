// The decrypt module of the DRM stand-in: each cipher mode with subsamples
// and patterns against OpenSSL's encryption, through shared memory, and
// its refusals.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <numeric>

#include "media_key_session_service.h"

namespace MIVO {
namespace DrmStandard {
namespace {

const std::vector<uint8_t> kKeyId(16, 0x11);
const std::vector<uint8_t> kKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const std::vector<uint8_t> kIv(16, 0x42);

const EVP_CIPHER* Cipher(CryptAlgorithmType type) {
  switch (type) {
    case ALGTYPE_AES_CTR: return EVP_aes_128_ctr();
    case ALGTYPE_AES_CBC: return EVP_aes_128_cbc();
    case ALGTYPE_SM4_CBC: return EVP_sm4_cbc();
    case ALGTYPE_SM4_CTR: return EVP_sm4_ctr();
    default: return nullptr;
  }
}

// Encrypts `bytes` region by region as the module decrypts them.
std::vector<uint8_t> Encrypt(const CryptInfo& info, std::vector<uint8_t> bytes) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, Cipher(info.type), nullptr, kKey.data(), kIv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  bool ctr = info.type == ALGTYPE_AES_CTR || info.type == ALGTYPE_SM4_CTR;
  size_t pos = 0;
  int n = 0;
  for (const auto& s : info.subSample) {
    pos += s.clearHeaderLen;
    if (ctr) {
      EVP_EncryptUpdate(ctx, bytes.data() + pos, &n, bytes.data() + pos, s.payLoadLen);
      pos += s.payLoadLen;
      continue;
    }
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, kIv.data());
    size_t remaining = s.payLoadLen;
    size_t crypt = info.pattern.encryptBlocks == 0 ? SIZE_MAX : info.pattern.encryptBlocks * 16;
    size_t skip = info.pattern.encryptBlocks == 0 ? 0 : info.pattern.skipBlocks * 16;
    while (remaining >= 16) {
      size_t c = std::min(crypt, remaining - remaining % 16);
      EVP_EncryptUpdate(ctx, bytes.data() + pos, &n, bytes.data() + pos, static_cast<int>(c));
      pos += c;
      remaining -= c;
      size_t k = std::min(skip, remaining);
      pos += k;
      remaining -= k;
    }
    pos += remaining;
  }
  EVP_CIPHER_CTX_free(ctx);
  return bytes;
}

struct SharedBuffer {
  explicit SharedBuffer(const std::vector<uint8_t>& bytes) : size(bytes.size()) {
    fd = memfd_create("drm_test", 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    void* addr = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    std::memcpy(addr, bytes.data(), size);
    munmap(addr, size);
  }
  ~SharedBuffer() { close(fd); }
  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> bytes(size);
    void* addr = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    std::memcpy(bytes.data(), addr, size);
    munmap(addr, size);
    return bytes;
  }
  DrmBuffer Drm() const {
    DrmBuffer buffer;
    buffer.fd = fd;
    buffer.bufferLength = static_cast<uint32_t>(size);
    buffer.filledLength = static_cast<uint32_t>(size);
    return buffer;
  }
  int fd;
  size_t size;
};

sptr<IMediaKeySessionService> Session() {
  DrmKeyTable keys = DrmKeyTable::FromText("# test key\n" + std::string(32, '1') + " 000102030405060708090a0b0c0d0e0f\n");
  EXPECT_EQ(keys.Size(), 1u);
  sptr<IMediaDecryptModuleService> module(new MediaDecryptModule(keys));
  return sptr<IMediaKeySessionService>(new MediaKeySession(module));
}

TEST(DrmKeySessionTest, EachModeDecryptsWhatOpenSslEncrypted) {
  struct Case {
    const char* name;
    CryptAlgorithmType type;
    Pattern pattern;
    std::vector<SubSample> subsamples;
  };
  const Case cases[] = {
      {"AES-CTR, two subsamples", ALGTYPE_AES_CTR, {}, {{5, 100}, {7, 300}}},
      {"AES-CBC, whole blocks and a clear tail", ALGTYPE_AES_CBC, {}, {{10, 200}, {3, 250}}},
      {"AES-CBC, pattern 1:9", ALGTYPE_AES_CBC, {1, 9}, {{16, 400}}},
      {"SM4-CBC", ALGTYPE_SM4_CBC, {}, {{0, 160}}},
      {"SM4-CTR", ALGTYPE_SM4_CTR, {}, {{4, 77}}},
  };
  auto session = Session();
  sptr<IMediaDecryptModuleService> module;
  ASSERT_EQ(session->GetMediaDecryptModule(module), 0);
  ASSERT_NE(module, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CryptInfo info;
    info.type = c.type;
    info.keyId = kKeyId;
    info.iv = kIv;
    info.pattern = c.pattern;
    info.subSample = c.subsamples;
    size_t length = 0;
    for (const auto& s : c.subsamples) {
      length += s.clearHeaderLen + s.payLoadLen;
    }
    std::vector<uint8_t> clear(length + 9);  // bytes after the subsamples stay as they are
    std::iota(clear.begin(), clear.end(), 3);
    std::vector<uint8_t> encrypted = Encrypt(info, clear);
    EXPECT_NE(encrypted, clear);
    SharedBuffer src(encrypted);
    SharedBuffer dst(std::vector<uint8_t>(clear.size(), 0));
    ASSERT_EQ(module->DecryptMediaData(false, info, src.Drm(), dst.Drm()), 0);
    EXPECT_EQ(dst.Read(), clear);
  }
}

TEST(DrmKeySessionTest, Refusals) {
  auto session = Session();
  sptr<IMediaDecryptModuleService> module;
  ASSERT_EQ(session->GetMediaDecryptModule(module), 0);
  std::vector<uint8_t> bytes(64, 7);
  SharedBuffer src(bytes);
  SharedBuffer dst(bytes);
  CryptInfo info;
  info.type = ALGTYPE_AES_CTR;
  info.keyId = kKeyId;
  info.iv = kIv;
  info.subSample = {{0, 64}};
  CryptInfo unknownKey = info;
  unknownKey.keyId.assign(16, 0x22);
  EXPECT_NE(module->DecryptMediaData(false, unknownKey, src.Drm(), dst.Drm()), 0);
  CryptInfo shortIv = info;
  shortIv.iv.resize(8);
  EXPECT_NE(module->DecryptMediaData(false, shortIv, src.Drm(), dst.Drm()), 0);
  CryptInfo tooLong = info;
  tooLong.subSample = {{10, 60}};
  EXPECT_NE(module->DecryptMediaData(false, tooLong, src.Drm(), dst.Drm()), 0);
  DrmBuffer otherType = src.Drm();
  otherType.bufferType = 1;
  EXPECT_NE(module->DecryptMediaData(false, info, otherType, dst.Drm()), 0);
  // A caller's lengths are not trusted: more filled than mapped is refused,
  // not read past the mapping.
  SharedBuffer large(std::vector<uint8_t>(1 << 20, 7));
  DrmBuffer overfilled = src.Drm();
  overfilled.bufferLength = 16;
  overfilled.filledLength = 1 << 20;
  CryptInfo whole = info;
  whole.subSample = {{0, 1 << 20}};
  EXPECT_NE(module->DecryptMediaData(false, whole, overfilled, large.Drm()), 0);
  EXPECT_EQ(dst.Read(), bytes);  // nothing written by a refusal

  sptr<IMediaKeySessionService> empty(new MediaKeySession(nullptr));
  sptr<IMediaDecryptModuleService> none;
  EXPECT_NE(empty->GetMediaDecryptModule(none), 0);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace DrmStandard
}  // namespace MIVO

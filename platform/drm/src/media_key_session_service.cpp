/*
 * Decrypts media between two shared-memory buffers with keys looked up by key id. DrmKeyTable is
 * filled from text and copied into MediaDecryptModule, whose DecryptMediaData checks the buffer
 * descriptions, maps both regions and passes a copy of the input to Decrypt. Decrypt works on
 * plain memory and walks the subsamples, copying clear bytes and running the cipher over the rest.
 * MediaKeySession only hands out the module it was given. Failures are reported as -1.
 */
#include "media_key_session_service.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace MIVO {
namespace DrmStandard {
namespace {
// Cipher block size in bytes, used as well for the required length of key ids, keys and IVs.
constexpr size_t kBlock = 16;
constexpr int32_t kDecryptFailed = -1;

// Turns each pair of digits into one byte: "5c21" gives 0x5C, 0x21. On failure bytes may hold the
// pairs parsed so far.
bool ParseHex(const std::string& text, std::vector<uint8_t>& bytes) {
  if (text.size() % 2 != 0) {
    return false;
  }
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    char* end = nullptr;
    std::string pair = text.substr(i, 2);
    unsigned long value = std::strtoul(pair.c_str(), &end, 16);
    // strtoul stops at the first character it cannot use, so a pair such as "5g" leaves end on the
    // g and is refused.
    if (end == nullptr || *end != '\0') {
      return false;
    }
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return true;
}

// Null means the mode cannot be decrypted: ALGTYPE_AES_WV, an unknown value, or the SM4 modes when
// OpenSSL is built without them.
const EVP_CIPHER* CipherOf(CryptAlgorithmType type) {
  switch (type) {
    case ALGTYPE_AES_CTR: return EVP_aes_128_ctr();
    case ALGTYPE_AES_CBC: return EVP_aes_128_cbc();
#ifndef OPENSSL_NO_SM4
    case ALGTYPE_SM4_CBC: return EVP_sm4_cbc();
    case ALGTYPE_SM4_CTR: return EVP_sm4_ctr();
#endif
    default: return nullptr;
  }
}

bool IsCtr(CryptAlgorithmType type) { return type == ALGTYPE_AES_CTR || type == ALGTYPE_SM4_CTR; }

// One cipher run over `length` bytes (a multiple of the block for CBC).
bool Run(EVP_CIPHER_CTX* ctx, const uint8_t* in, uint8_t* out, size_t length) {
  // Requires as many bytes out as went in; a cipher that held back a block would leave a gap in
  // the output.
  int produced = 0;
  return EVP_DecryptUpdate(ctx, out, &produced, in, static_cast<int>(length)) == 1 &&
         static_cast<size_t>(produced) == length;
}

// Owns one shared mapping for its scope. data() is null when nothing was mapped, including for a
// zero length.
class Mapping {
 public:
  // Maps only when the memory behind `fd` holds `length` bytes: touching a
  // page past its end would kill the process.
  Mapping(int fd, size_t length, int prot) : length_(length) {
    struct stat st = {};
    if (fd >= 0 && length > 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= length) {
      void* addr = mmap(nullptr, length, prot, MAP_SHARED, fd, 0);
      // MAP_FAILED is not a null pointer, so it is converted to let callers and the destructor
      // test for null alone.
      addr_ = addr == MAP_FAILED ? nullptr : static_cast<uint8_t*>(addr);
    }
  }
  ~Mapping() {
    if (addr_ != nullptr) {
      munmap(addr_, length_);
    }
  }
  uint8_t* data() const { return addr_; }

 private:
  uint8_t* addr_ = nullptr;
  size_t length_;
};
}  // namespace

// Lines that do not hold a 16-byte id and a 16-byte key in hex are skipped without an error. When
// an id appears twice, the later line wins.
DrmKeyTable DrmKeyTable::FromText(const std::string& text) {
  DrmKeyTable table;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos) {
      line.resize(hash);
    }
    std::istringstream words(line);
    std::string id;
    std::string key;
    std::vector<uint8_t> idBytes;
    std::vector<uint8_t> keyBytes;
    if (words >> id >> key && ParseHex(id, idBytes) && ParseHex(key, keyBytes) && idBytes.size() == kBlock &&
        keyBytes.size() == kBlock) {
      table.Add(idBytes, keyBytes);
    }
  }
  return table;
}

// An unset variable or a file that cannot be opened gives an empty table, with which every
// encrypted request fails for want of a key.
DrmKeyTable DrmKeyTable::FromEnvironment() {
  const char* path = getenv("MIVO_DRM_KEY_TABLE");
  if (path == nullptr) {
    return DrmKeyTable();
  }
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return FromText(text.str());
}

void DrmKeyTable::Add(const std::vector<uint8_t>& keyId, const std::vector<uint8_t>& key) { keys_[keyId] = key; }

bool DrmKeyTable::Find(const std::vector<uint8_t>& keyId, std::vector<uint8_t>& key) const {
  auto it = keys_.find(keyId);
  if (it == keys_.end()) {
    return false;
  }
  key = it->second;
  return true;
}

// The caller provides length bytes at both in and out. On failure out may already be partly
// written.
int32_t MediaDecryptModule::Decrypt(const CryptInfo& info, const uint8_t* in, uint8_t* out, size_t length) const {
  if (info.type == ALGTYPE_UNENCRYPTED) {
    std::memmove(out, in, length);
    return 0;
  }
  const EVP_CIPHER* cipher = CipherOf(info.type);
  std::vector<uint8_t> key;
  if (cipher == nullptr || info.iv.size() != kBlock || !keys_.Find(info.keyId, key)) {
    return kDecryptFailed;
  }
  // Without subsamples the whole buffer is one encrypted run.
  std::vector<SubSample> subsamples = info.subSample;
  if (subsamples.empty()) {
    subsamples.push_back({0, static_cast<uint32_t>(length)});
  }
  // Summed in 64 bits, since the two 32-bit lengths of a single subsample could already wrap
  // around.
  uint64_t total = 0;
  for (const auto& s : subsamples) {
    total += static_cast<uint64_t>(s.clearHeaderLen) + s.payLoadLen;
  }
  if (total > length) {
    return kDecryptFailed;
  }
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) {
    return kDecryptFailed;
  }
  bool ok = EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), info.iv.data()) == 1;
  // Padding has to be off before the first update; otherwise CBC decryption holds back the last
  // block and Run sees too few bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  size_t pos = 0;
  for (const auto& s : subsamples) {
    if (!ok) {
      break;
    }
    std::memmove(out + pos, in + pos, s.clearHeaderLen);
    pos += s.clearHeaderLen;
    size_t remaining = s.payLoadLen;
    if (IsCtr(info.type)) {
      // The counter runs on across subsamples.
      ok = Run(ctx, in + pos, out + pos, remaining);
      pos += remaining;
      continue;
    }
    // CBC restarts from the IV in each subsample; a pattern decrypts
    // `encryptBlocks` blocks and leaves `skipBlocks` clear, in turn; a
    // trailing partial block stays clear.
    ok = EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, info.iv.data()) == 1;
    // No encryptBlocks means no pattern: SIZE_MAX lets the first pass take all whole blocks.
    size_t crypt = info.pattern.encryptBlocks == 0 ? SIZE_MAX : info.pattern.encryptBlocks * kBlock;
    size_t skip = info.pattern.encryptBlocks == 0 ? 0 : info.pattern.skipBlocks * kBlock;
    while (ok && remaining >= kBlock) {
      // With 1 block encrypted, 2 skipped and a 70-byte payload: decrypt 16, copy 32, decrypt 16,
      // copy the last 6. The context is not reset between runs, so CBC chains from one encrypted
      // run to the next over the skipped blocks.
      size_t n = std::min(crypt, remaining - remaining % kBlock);
      ok = Run(ctx, in + pos, out + pos, n);
      pos += n;
      remaining -= n;
      size_t m = std::min(skip, remaining);
      std::memmove(out + pos, in + pos, m);
      pos += m;
      remaining -= m;
    }
    std::memmove(out + pos, in + pos, remaining);
    pos += remaining;
  }
  if (ok) {
    // Bytes beyond the last subsample are copied as clear data.
    std::memmove(out + pos, in + pos, length - pos);
  }
  EVP_CIPHER_CTX_free(ctx);
  return ok ? 0 : kDecryptFailed;
}

MediaDecryptModule::MediaDecryptModule(const DrmKeyTable& keys) : keys_(keys) {
  (void)OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
}

int32_t MediaDecryptModule::DecryptMediaData(bool secureDecodrtState, const CryptInfo& cryptInfo,
                                             const DrmBuffer& srcBuffer, const DrmBuffer& dstBuffer) {
  (void)secureDecodrtState;  // no secure memory here: both paths decrypt in place
  // The destination must have room for the source's filledLength; its own filledLength is not
  // looked at.
  if (srcBuffer.bufferType != 0 || dstBuffer.bufferType != 0 || srcBuffer.offset != 0 || dstBuffer.offset != 0 ||
      srcBuffer.bufferLength < srcBuffer.filledLength || dstBuffer.bufferLength < srcBuffer.filledLength) {
    return kDecryptFailed;
  }
  size_t length = srcBuffer.filledLength;
  // The whole bufferLength is mapped, so a descriptor with less memory than that is refused even
  // if filledLength would fit.
  Mapping src(srcBuffer.fd, srcBuffer.bufferLength, PROT_READ);
  Mapping dst(dstBuffer.fd, dstBuffer.bufferLength, PROT_READ | PROT_WRITE);
  if (length > 0 && (src.data() == nullptr || dst.data() == nullptr)) {
    return kDecryptFailed;
  }
  // The same region may be source and destination: decrypt from a copy.
  std::vector<uint8_t> input(src.data(), src.data() + length);
  return Decrypt(cryptInfo, input.data(), dst.data(), length);
}

int32_t MediaKeySession::GetMediaDecryptModule(sptr<IMediaDecryptModuleService>& decryptModule) {
  if (module_ == nullptr) {
    return kDecryptFailed;
  }
  decryptModule = module_;
  return 0;
}

}  // namespace DrmStandard
}  // namespace MIVO

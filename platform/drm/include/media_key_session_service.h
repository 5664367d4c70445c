// The DRM framework's key session as its clients see it: the session hands
// out its media decrypt module, which decrypts protected media held in
// shared memory.
#ifndef MIVO_PLATFORM_DRM_MEDIA_KEY_SESSION_SERVICE_H
#define MIVO_PLATFORM_DRM_MEDIA_KEY_SESSION_SERVICE_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "iremote_broker.h"
#include "iremote_proxy.h"
#include "iremote_stub.h"
#include "message_option.h"
#include "message_parcel.h"
#include "refbase.h"

namespace MIVO {
namespace DrmStandard {

// Cipher modes of a decryption request.
enum CryptAlgorithmType : int32_t {
  ALGTYPE_UNENCRYPTED = 0,
  ALGTYPE_AES_CTR = 1,
  ALGTYPE_AES_WV = 2,
  ALGTYPE_AES_CBC = 3,
  ALGTYPE_SM4_CBC = 4,
  ALGTYPE_SM4_CTR = 5,
};

struct SubSample {
  uint32_t clearHeaderLen = 0;
  uint32_t payLoadLen = 0;
};

struct Pattern {
  uint32_t encryptBlocks = 0;
  uint32_t skipBlocks = 0;
};

struct CryptInfo {
  CryptAlgorithmType type = ALGTYPE_UNENCRYPTED;
  std::vector<uint8_t> keyId;
  std::vector<uint8_t> iv;
  Pattern pattern;
  std::vector<SubSample> subSample;
};

// Type 0: shared memory named by a file descriptor.
struct DrmBuffer {
  uint32_t bufferType = 0;
  int32_t fd = -1;
  uint32_t bufferLength = 0;
  uint32_t filledLength = 0;
  uint32_t offset = 0;
};

class IMediaDecryptModuleService : public IRemoteBroker {
 public:
  DECLARE_INTERFACE_DESCRIPTOR(u"IMediaDecryptModuleService");
  ~IMediaDecryptModuleService() override = default;
  // 0 on success.
  virtual int32_t DecryptMediaData(bool secureDecodrtState, const CryptInfo& cryptInfo, const DrmBuffer& srcBuffer,
                                   const DrmBuffer& dstBuffer) = 0;
};

class IMediaKeySessionService : public IRemoteBroker {
 public:
  DECLARE_INTERFACE_DESCRIPTOR(u"IMediaKeySessionService");
  ~IMediaKeySessionService() override = default;
  // 0 and a module on success.
  virtual int32_t GetMediaDecryptModule(sptr<IMediaDecryptModuleService>& decryptModule) = 0;
};

// Keys by key id: from the file MIVO_DRM_KEY_TABLE, one "KEYID-HEX KEY-HEX"
// pair a line ('#' comments), 16-byte ids and keys.
class DrmKeyTable {
 public:
  static DrmKeyTable FromEnvironment();
  static DrmKeyTable FromText(const std::string& text);
  void Add(const std::vector<uint8_t>& keyId, const std::vector<uint8_t>& key);
  bool Find(const std::vector<uint8_t>& keyId, std::vector<uint8_t>& key) const;
  size_t Size() const { return keys_.size(); }

 private:
  std::map<std::vector<uint8_t>, std::vector<uint8_t>> keys_;
};

// Request codes of the two interfaces over IPC (layout in platform/drm/README.md).
enum DrmRequestCode : uint32_t {
  GET_MEDIA_DECRYPT_MODULE = 1,
  DECRYPT_MEDIA_DATA = 1,
};
// At most this many subsamples cross in one request.
constexpr uint32_t kMaxDrmSubsamples = 64;

// The decrypt module of the stand-in: AES-128 CTR (1) and CBC (3), SM4 CBC
// (4) and CTR (5) through OpenSSL, subsamples and cbcs-style patterns,
// shared memory mapped from the descriptors. In the process or, as the stub
// it is, for a remote proxy.
class MediaDecryptModule : public IRemoteStub<IMediaDecryptModuleService> {
 public:
  // Starts OpenSSL on the creating thread: started by the first decryption
  // on a streaming thread, it would leave that thread's start-up state.
  explicit MediaDecryptModule(const DrmKeyTable& keys);
  int32_t DecryptMediaData(bool secureDecodrtState, const CryptInfo& cryptInfo, const DrmBuffer& srcBuffer,
                           const DrmBuffer& dstBuffer) override;
  int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;
  // The decryption itself, on plain memory: `out` receives `in`'s length.
  int32_t Decrypt(const CryptInfo& cryptInfo, const uint8_t* in, uint8_t* out, size_t length) const;

 private:
  DrmKeyTable keys_;
};

class MediaKeySession : public IRemoteStub<IMediaKeySessionService> {
 public:
  explicit MediaKeySession(const sptr<IMediaDecryptModuleService>& module) : module_(module) {}
  int32_t GetMediaDecryptModule(sptr<IMediaDecryptModuleService>& decryptModule) override;
  int OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply, MessageOption& option) override;

 private:
  sptr<IMediaDecryptModuleService> module_;
};

// The decrypt module of another process: each request sends the buffers'
// descriptors along (the memory itself stays shared).
class MediaDecryptModuleServiceProxy : public IRemoteProxy<IMediaDecryptModuleService> {
 public:
  explicit MediaDecryptModuleServiceProxy(const sptr<IRemoteObject>& object)
      : IRemoteProxy<IMediaDecryptModuleService>(object) {}
  // -1 when the request cannot be sent or its answer read.
  int32_t DecryptMediaData(bool secureDecodrtState, const CryptInfo& cryptInfo, const DrmBuffer& srcBuffer,
                           const DrmBuffer& dstBuffer) override;
};

// The key session of another process; its module comes back as a
// MediaDecryptModuleServiceProxy.
class MediaKeySessionServiceProxy : public IRemoteProxy<IMediaKeySessionService> {
 public:
  explicit MediaKeySessionServiceProxy(const sptr<IRemoteObject>& object)
      : IRemoteProxy<IMediaKeySessionService>(object) {}
  int32_t GetMediaDecryptModule(sptr<IMediaDecryptModuleService>& decryptModule) override;
};

}  // namespace DrmStandard
}  // namespace MIVO

#endif

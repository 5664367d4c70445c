// The two interfaces over IPC: the stubs' request handling and the proxies.
#include <unistd.h>

#include "ipc_types.h"
#include "media_key_session_service.h"

namespace MIVO {
namespace DrmStandard {
namespace {
constexpr int32_t kRequestFailed = -1;

// The field order is the wire layout and must stay in step with ReadBuffer.
bool WriteBuffer(MessageParcel& data, const DrmBuffer& buffer) {
  return data.WriteUint32(buffer.bufferType) && data.WriteFileDescriptor(buffer.fd) &&
         data.WriteUint32(buffer.bufferLength) && data.WriteUint32(buffer.filledLength) &&
         data.WriteUint32(buffer.offset);
}

// The descriptor read is the caller's to close (-1 when none came).
bool ReadBuffer(MessageParcel& data, DrmBuffer& buffer) {
  buffer.bufferType = data.ReadUint32();
  buffer.fd = data.ReadFileDescriptor();
  return buffer.fd >= 0 && data.ReadUint32(buffer.bufferLength) && data.ReadUint32(buffer.filledLength) &&
         data.ReadUint32(buffer.offset);
}

// Refuses more than kMaxDrmSubsamples before writing anything, matching the limit ReadCryptInfo
// applies. The count goes ahead of the entries so that the reader knows how many pairs follow.
bool WriteCryptInfo(MessageParcel& data, const CryptInfo& info) {
  if (info.subSample.size() > kMaxDrmSubsamples) {
    return false;
  }
  bool ok = data.WriteInt32(info.type) && data.WriteUInt8Vector(info.keyId) && data.WriteUInt8Vector(info.iv) &&
            data.WriteUint32(info.pattern.encryptBlocks) && data.WriteUint32(info.pattern.skipBlocks) &&
            data.WriteUint32(static_cast<uint32_t>(info.subSample.size()));
  for (const auto& s : info.subSample) {
    ok = ok && data.WriteUint32(s.clearHeaderLen) && data.WriteUint32(s.payLoadLen);
  }
  return ok;
}

bool ReadCryptInfo(MessageParcel& data, CryptInfo& info) {
  int32_t type = 0;
  uint32_t count = 0;
  // The count is checked before the resize below, so a request cannot make this side allocate more
  // than 64 entries.
  if (!data.ReadInt32(type) || !data.ReadUInt8Vector(&info.keyId) || !data.ReadUInt8Vector(&info.iv) ||
      !data.ReadUint32(info.pattern.encryptBlocks) || !data.ReadUint32(info.pattern.skipBlocks) ||
      !data.ReadUint32(count) || count > kMaxDrmSubsamples) {
    return false;
  }
  // Any integer is accepted here; a value without a cipher is turned down later, when Decrypt gets
  // null from CipherOf.
  info.type = static_cast<CryptAlgorithmType>(type);
  info.subSample.resize(count);
  for (auto& s : info.subSample) {
    if (!data.ReadUint32(s.clearHeaderLen) || !data.ReadUint32(s.payLoadLen)) {
      return false;
    }
  }
  return true;
}
}  // namespace

// Answers on two levels: a malformed request gives ERR_INVALID_DATA, while a refused decryption is
// a normal reply carrying a nonzero result.
int MediaDecryptModule::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                        MessageOption& option) {
  if (code != DECRYPT_MEDIA_DATA) {
    return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
  }
  // The proxy writes the token first, so it has to be read before any other field.
  if (data.ReadInterfaceToken() != GetDescriptor()) {
    return ERR_INVALID_DATA;
  }
  bool secure = false;
  CryptInfo info;
  DrmBuffer src;
  DrmBuffer dst;
  // Reads in the order the proxy wrote and stops at the first failure; a descriptor not reached
  // keeps its default of -1.
  bool ok = data.ReadBool(secure) && ReadCryptInfo(data, info) && ReadBuffer(data, src) && ReadBuffer(data, dst);
  int32_t result = ok ? DecryptMediaData(secure, info, src, dst) : kRequestFailed;
  // Runs after failed reads too: if the source arrived but the destination did not, the source
  // descriptor is still closed. DecryptMediaData has dropped its mappings by now.
  for (int fd : {src.fd, dst.fd}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (!ok) {
    return ERR_INVALID_DATA;
  }
  return reply.WriteInt32(result) ? ERR_NONE : ERR_INVALID_DATA;
}

int MediaKeySession::OnRemoteRequest(uint32_t code, MessageParcel& data, MessageParcel& reply,
                                     MessageOption& option) {
  if (code != GET_MEDIA_DECRYPT_MODULE) {
    return IPCObjectStub::OnRemoteRequest(code, data, reply, option);
  }
  if (data.ReadInterfaceToken() != GetDescriptor()) {
    return ERR_INVALID_DATA;
  }
  sptr<IMediaDecryptModuleService> module;
  int32_t result = GetMediaDecryptModule(module);
  // Success without a module, or with one that has no remote object, becomes a failure, because a
  // 0 in the reply promises that an object follows.
  if (result == 0 && (module == nullptr || module->AsObject() == nullptr)) {
    result = kRequestFailed;
  }
  // The object is written only after a 0 result; on failure the reply holds the result alone.
  bool ok = reply.WriteInt32(result) && (result != 0 || reply.WriteRemoteObject(module->AsObject()));
  return ok ? ERR_NONE : ERR_INVALID_DATA;
}

// Writes token, secure flag, crypt info, source and destination, the order the stub reads them in.
// A transport failure and a refusal by MediaDecryptModule both come back as -1, so callers cannot
// tell them apart.
int32_t MediaDecryptModuleServiceProxy::DecryptMediaData(bool secureDecodrtState, const CryptInfo& cryptInfo,
                                                         const DrmBuffer& srcBuffer, const DrmBuffer& dstBuffer) {
  MessageParcel data;
  MessageParcel reply;
  MessageOption option;
  if (Remote() == nullptr || !data.WriteInterfaceToken(GetDescriptor()) || !data.WriteBool(secureDecodrtState) ||
      !WriteCryptInfo(data, cryptInfo) || !WriteBuffer(data, srcBuffer) || !WriteBuffer(data, dstBuffer)) {
    return kRequestFailed;
  }
  int32_t result = kRequestFailed;
  if (Remote()->SendRequest(DECRYPT_MEDIA_DATA, data, reply, option) != ERR_NONE || !reply.ReadInt32(result)) {
    return kRequestFailed;
  }
  return result;
}

// Sets decryptModule only on the paths that return 0; on failure the caller's pointer is left as
// it was.
int32_t MediaKeySessionServiceProxy::GetMediaDecryptModule(sptr<IMediaDecryptModuleService>& decryptModule) {
  MessageParcel data;
  MessageParcel reply;
  MessageOption option;
  if (Remote() == nullptr || !data.WriteInterfaceToken(GetDescriptor()) ||
      Remote()->SendRequest(GET_MEDIA_DECRYPT_MODULE, data, reply, option) != ERR_NONE) {
    return kRequestFailed;
  }
  int32_t result = kRequestFailed;
  if (!reply.ReadInt32(result) || result != 0) {
    // Reached when the read failed or the service refused. A failed read that left 0 in result
    // must not pass for success, so it becomes -1.
    return result == 0 ? kRequestFailed : result;
  }
  sptr<IRemoteObject> object = reply.ReadRemoteObject();
  if (object == nullptr) {
    return kRequestFailed;
  }
  // A module living in this process answers as itself.
  sptr<IRemoteBroker> local = object->AsInterface();
  if (local != nullptr) {
    decryptModule = sptr<IMediaDecryptModuleService>(static_cast<IMediaDecryptModuleService*>(local.GetRefPtr()));
  } else {
    decryptModule = new MediaDecryptModuleServiceProxy(object);
  }
  return 0;
}

}  // namespace DrmStandard
}  // namespace MIVO

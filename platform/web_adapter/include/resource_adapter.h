// Files of the application package (a zip; layout in FORMAT.md).
#ifndef MIVO_PEXA_RESOURCE_ADAPTER_H
#define MIVO_PEXA_RESOURCE_ADAPTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace MIVO {
namespace Pexa {

// One package entry. A stored entry is mapped in place; a deflated one is
// given as its compressed bytes, and Decompress inflates it.
class MivoFileMapper {
public:
    virtual ~MivoFileMapper() = default;
    virtual int32_t GetFd() = 0;
    virtual int32_t GetOffset() = 0;
    virtual std::string GetFileName() = 0;
    virtual bool IsCompressed() = 0;
    virtual void* GetDataPtr() = 0;
    virtual size_t GetDataLen() = 0;
    // Fills dest with the inflated bytes (new allocation) and len with their
    // size; false when the entry is not compressed or does not inflate.
    virtual bool UnzipData(std::unique_ptr<uint8_t[]>& dest, size_t& len) = 0;
    void* DataPointer() { return GetDataPtr(); }
    size_t DataLength() { return GetDataLen(); }
    bool Decompress(std::unique_ptr<uint8_t[]>& dest, size_t& len) { return UnzipData(dest, len); }
};

class ResourceAdapter {
public:
    virtual ~ResourceAdapter() = default;
    // The whole entry at path into a new array; false when it is missing or
    // unreadable (outputs untouched).
    virtual bool GetRawFileData(const std::string& rawFile, size_t& len, std::unique_ptr<uint8_t[]>& dest,
                                bool isSys = false) = 0;
    // A mapper of the entry at path; false when missing.
    virtual bool GetRawFileMapper(const std::string& rawFile, std::unique_ptr<MivoFileMapper>& dest,
                                  bool isSys = false) = 0;
    bool MapRawFile(const std::string& rawFile, std::unique_ptr<MivoFileMapper>& dest, bool isSys = false)
    {
        return GetRawFileMapper(rawFile, dest, isSys);
    }
    virtual bool IsRawFileExist(const std::string& rawFile, bool isSys = false) = 0;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_RESOURCE_ADAPTER_H

#ifndef MIVO_PEXA_SRC_RESOURCE_ADAPTER_IMPL_H
#define MIVO_PEXA_SRC_RESOURCE_ADAPTER_IMPL_H

#include <minizip/unzip.h>

#include <map>
#include <mutex>

#include "resource_adapter.h"

namespace MIVO {
namespace Pexa {

// The package file mapped read-only for the life of every mapper made
// from it.
struct PackageMapping {
    PackageMapping(int fd, void* base, size_t size) : fd(fd), base(base), size(size) {}
    ~PackageMapping();
    PackageMapping(const PackageMapping&) = delete;
    PackageMapping& operator=(const PackageMapping&) = delete;
    const int fd;
    void* const base;
    const size_t size;
};

class ResourceAdapterImpl : public ResourceAdapter {
public:
    // Null when the file is not a readable zip.
    static std::unique_ptr<ResourceAdapterImpl> Open(const std::string& packagePath);
    ~ResourceAdapterImpl() override;
    ResourceAdapterImpl(const ResourceAdapterImpl&) = delete;
    ResourceAdapterImpl& operator=(const ResourceAdapterImpl&) = delete;
    bool GetRawFileData(const std::string& rawFile, size_t& len, std::unique_ptr<uint8_t[]>& dest,
                        bool isSys = false) override;
    bool GetRawFileMapper(const std::string& rawFile, std::unique_ptr<MivoFileMapper>& dest,
                          bool isSys = false) override;
    bool IsRawFileExist(const std::string& rawFile, bool isSys = false) override;

private:
    // One entry of the central directory, with where its data lies once
    // that was asked.
    struct Entry {
        unz64_file_pos position {};
        unz_file_info64 info {};
        int64_t dataOffset = -1;
        bool crcChecked = false;
    };
    // What every adapter of one package file shares: the open zip, its
    // mapping and index (the platform's resource manager keeps a package
    // open while the application runs; a few packages stay open here).
    struct PackageState {
        ~PackageState();
        std::mutex mutex;
        unzFile zip = nullptr;
        std::shared_ptr<PackageMapping> mapping;
        std::map<std::string, Entry> index;
    };
    explicit ResourceAdapterImpl(std::shared_ptr<PackageState> state);
    void BuildIndex();
    // The entry of the path, positioned as the zip's current file; null
    // when it is missing.
    Entry* Locate(const std::string& rawFile);
    // The data offset of the current entry inside the mapping, checked
    // against the mapping's size; false when it lies outside.
    bool DataOffset(Entry& entry);

    std::shared_ptr<PackageState> state_;
};

// Most bytes one entry may inflate to: a larger claim is refused rather
// than allocated.
constexpr uint64_t MAX_RAW_FILE_SIZE = 1ULL << 30;

}  // namespace Pexa
}  // namespace MIVO

#endif

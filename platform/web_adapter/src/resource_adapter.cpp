#include "resource_adapter_impl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include "hooks.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

std::string EntryName(const std::string& rawFile)
{
    size_t start = rawFile.find_first_not_of('/');
    return start == std::string::npos ? std::string() : rawFile.substr(start);
}

bool Inflate(const uint8_t* data, size_t size, uint64_t expected, uint32_t crc, std::unique_ptr<uint8_t[]>& dest,
             size_t& len)
{
    if (expected > MAX_RAW_FILE_SIZE) {
        return false;
    }
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[expected == 0 ? 1 : expected]);
    if (out == nullptr) {
        return false;
    }
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(expected);
    int status = inflate(&stream, Z_FINISH);
    uint64_t produced = stream.total_out;
    inflateEnd(&stream);
    if (status != Z_STREAM_END || produced != expected ||
        crc32(0L, out.get(), static_cast<uInt>(expected)) != crc) {
        return false;
    }
    dest = std::move(out);
    len = static_cast<size_t>(expected);
    return true;
}

class MivoFileMapperImpl : public MivoFileMapper {
public:
    MivoFileMapperImpl(std::shared_ptr<PackageMapping> mapping, std::string name, size_t offset, size_t length,
                       bool compressed, uint64_t uncompressed, uint32_t crc)
        : mapping_(std::move(mapping)), name_(std::move(name)), offset_(offset), length_(length),
          compressed_(compressed), uncompressed_(uncompressed), crc_(crc)
    {
    }
    int32_t GetFd() override { return mapping_->fd; }
    int32_t GetOffset() override { return static_cast<int32_t>(offset_); }
    std::string GetFileName() override { return name_; }
    bool IsCompressed() override { return compressed_; }
    void* GetDataPtr() override { return static_cast<uint8_t*>(mapping_->base) + offset_; }
    size_t GetDataLen() override { return length_; }
    bool UnzipData(std::unique_ptr<uint8_t[]>& dest, size_t& len) override
    {
        if (!compressed_) {
            return false;
        }
        return Inflate(static_cast<const uint8_t*>(GetDataPtr()), length_, uncompressed_, crc_, dest, len);
    }

private:
    std::shared_ptr<PackageMapping> mapping_;
    const std::string name_;
    const size_t offset_;
    const size_t length_;
    const bool compressed_;
    const uint64_t uncompressed_;
    const uint32_t crc_;
};

}  // namespace

PackageMapping::~PackageMapping()
{
    if (base != MAP_FAILED && base != nullptr) {
        munmap(base, size);
    }
    close(fd);
}

std::unique_ptr<ResourceAdapterImpl> ResourceAdapterImpl::Open(const std::string& packagePath)
{
    int fd = open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "package %{public}s cannot be opened",
                               packagePath.c_str());
        return nullptr;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        close(fd);
        return nullptr;
    }
    size_t size = static_cast<size_t>(status.st_size);
    void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto mapping = std::make_shared<PackageMapping>(fd, base, size);
    unzFile zip = unzOpen64(packagePath.c_str());
    if (zip == nullptr) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "package %{public}s is not a zip", packagePath.c_str());
        return nullptr;
    }
    return std::unique_ptr<ResourceAdapterImpl>(new ResourceAdapterImpl(zip, std::move(mapping)));
}

ResourceAdapterImpl::ResourceAdapterImpl(unzFile zip, std::shared_ptr<PackageMapping> mapping)
    : zip_(zip), mapping_(std::move(mapping))
{
    BuildIndex();
}

ResourceAdapterImpl::~ResourceAdapterImpl()
{
    unzClose(zip_);
}

void ResourceAdapterImpl::BuildIndex()
{
    char name[1024];
    for (int status = unzGoToFirstFile(zip_); status == UNZ_OK; status = unzGoToNextFile(zip_)) {
        Entry entry;
        if (unzGetCurrentFileInfo64(zip_, &entry.info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(zip_, &entry.position) != UNZ_OK) {
            break;
        }
        // The first of repeated names wins, as a lookup from the start would.
        index_.emplace(std::string(name, strnlen(name, sizeof(name))), entry);
    }
}

ResourceAdapterImpl::Entry* ResourceAdapterImpl::Locate(const std::string& rawFile)
{
    auto it = index_.find(EntryName(rawFile));
    if (it == index_.end() || unzGoToFilePos64(zip_, &it->second.position) != UNZ_OK) {
        return nullptr;
    }
    return &it->second;
}

bool ResourceAdapterImpl::DataOffset(Entry& entry)
{
    if (entry.dataOffset < 0) {
        int method = 0;
        int level = 0;
        if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) {
            return false;
        }
        entry.dataOffset = static_cast<int64_t>(unzGetCurrentFileZStreamPos64(zip_));
        unzCloseCurrentFile(zip_);
    }
    uint64_t offset = static_cast<uint64_t>(entry.dataOffset);
    return offset <= mapping_->size && entry.info.compressed_size <= mapping_->size - offset;
}

bool ResourceAdapterImpl::IsRawFileExist(const std::string& rawFile, bool)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return index_.count(EntryName(rawFile)) != 0;
}

bool ResourceAdapterImpl::GetRawFileData(const std::string& rawFile, size_t& len, std::unique_ptr<uint8_t[]>& dest,
                                         bool)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Locate(rawFile);
    if (entry == nullptr || entry->info.uncompressed_size > MAX_RAW_FILE_SIZE) {
        return false;
    }
    const unz_file_info64& info = entry->info;
    size_t size = static_cast<size_t>(info.uncompressed_size);
    if (info.compression_method == 0) {
        // Stored: copied straight out of the mapping; the CRC is checked on
        // the first read of the entry.
        if (info.compressed_size != info.uncompressed_size || !DataOffset(*entry)) {
            return false;
        }
        const uint8_t* data = static_cast<const uint8_t*>(mapping_->base) + entry->dataOffset;
        if (!entry->crcChecked) {
            if (crc32(0L, data, static_cast<uInt>(size)) != info.crc) {
                VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "raw file %{public}s is damaged", rawFile.c_str());
                return false;
            }
            entry->crcChecked = true;
        }
        std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[size == 0 ? 1 : size]);
        if (out == nullptr) {
            return false;
        }
        std::memcpy(out.get(), data, size);
        dest = std::move(out);
        len = size;
        return true;
    }
    if (info.compression_method != Z_DEFLATED || !DataOffset(*entry)) {
        return false;
    }
    std::unique_ptr<uint8_t[]> out;
    size_t outLen = 0;
    if (!Inflate(static_cast<const uint8_t*>(mapping_->base) + entry->dataOffset,
                 static_cast<size_t>(info.compressed_size), info.uncompressed_size, static_cast<uint32_t>(info.crc), out,
                 outLen)) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "raw file %{public}s is damaged", rawFile.c_str());
        return false;
    }
    dest = std::move(out);
    len = outLen;
    return true;
}

bool ResourceAdapterImpl::GetRawFileMapper(const std::string& rawFile, std::unique_ptr<MivoFileMapper>& dest, bool)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Entry* entry = Locate(rawFile);
    if (entry == nullptr) {
        return false;
    }
    const unz_file_info64& info = entry->info;
    bool compressed = info.compression_method == Z_DEFLATED;
    if ((!compressed && info.compression_method != 0) || !DataOffset(*entry) ||
        (!compressed && info.compressed_size != info.uncompressed_size)) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "raw file %{public}s cannot be mapped", rawFile.c_str());
        return false;
    }
    dest = std::make_unique<MivoFileMapperImpl>(mapping_, EntryName(rawFile), static_cast<size_t>(entry->dataOffset),
                                                static_cast<size_t>(info.compressed_size), compressed,
                                                info.uncompressed_size, static_cast<uint32_t>(info.crc));
    return true;
}

}  // namespace Pexa
}  // namespace MIVO

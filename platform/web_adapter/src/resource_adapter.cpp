/*
 * Serves files out of zip packages that stay open and mapped. Open indexes a package once and
 * shares that state between adapters through a small cache. A read goes from the name through
 * Locate to an index entry, then DataOffset finds and bounds-checks its bytes in the mapping, and
 * these are copied, inflated or handed out as a mapper. The zip handle has one current position,
 * so the lookups and reads hold the state's mutex from start to end.
 */
#include "resource_adapter_impl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <list>

#include "hooks.h"
#include "log_adapter.h"

namespace MIVO {
namespace Pexa {
namespace {

constexpr const char* TAG = "WebAdapter";

// Drops leading slashes only: "//a/b.html" becomes "a/b.html", and a name of nothing but slashes
// becomes empty.
std::string EntryName(const std::string& rawFile)
{
    size_t start = rawFile.find_first_not_of('/');
    return start == std::string::npos ? std::string() : rawFile.substr(start);
}

// Unpacks into a buffer of exactly the declared size. dest and len are set only after the stream
// end, length and CRC have all been confirmed, so a failure leaves them untouched.
bool Inflate(const uint8_t* data, size_t size, uint64_t expected, uint32_t crc, std::unique_ptr<uint8_t[]>& dest,
             size_t& len)
{
    if (expected > MAX_RAW_FILE_SIZE) {
        return false;
    }
    // An empty entry still gets one byte, so success always comes with a real pointer.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[expected == 0 ? 1 : expected]);
    if (out == nullptr) {
        return false;
    }
    z_stream stream {};
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer, and
    // the default setting would reject them.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return false;
    }
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.get();
    stream.avail_out = static_cast<uInt>(expected);
    // One call must finish the whole stream. With 100 bytes expected, a stream holding 120 runs
    // out of room before Z_STREAM_END, and one holding 80 ends with the wrong count; both are
    // refused.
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

// A view of one entry's bytes inside the package. It keeps the mapping alive by itself, so it can
// outlast the adapter and the cached state. For a compressed entry the pointer and length describe
// the deflated bytes, and UnzipData gives the content.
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
        // A stored entry has nothing to unpack; its content is read straight from GetDataPtr.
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

// Owns the descriptor as well as the mapped range, so a descriptor obtained through GetFd is valid
// only while some holder keeps the mapping.
PackageMapping::~PackageMapping()
{
    if (base != MAP_FAILED && base != nullptr) {
        munmap(base, size);
    }
    close(fd);
}

namespace {

// Which file a cached package is: the path and the file's identity, so a
// package replaced on disk is opened afresh.
struct PackageKey {
    std::string path;
    dev_t dev;
    ino_t ino;
    off_t size;
    int64_t mtimeNs;
    bool operator==(const PackageKey& o) const
    {
        return path == o.path && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};
constexpr size_t MAX_OPEN_PACKAGES = 4;

}  // namespace

ResourceAdapterImpl::PackageState::~PackageState()
{
    if (zip != nullptr) {
        unzClose(zip);
    }
}

std::unique_ptr<ResourceAdapterImpl> ResourceAdapterImpl::Open(const std::string& packagePath)
{
    static std::mutex cacheMutex;
    // Allocated and never destroyed, so no destructor runs on it at process exit while other
    // threads may still use it.
    static auto* cache = new std::list<std::pair<PackageKey, std::shared_ptr<PackageState>>>();
    int fd = open(packagePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "package %{public}s cannot be opened",
                               packagePath.c_str());
        return nullptr;
    }
    struct stat status {};
    // Only a regular file with content goes on; mmap refuses a length of zero.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) {
        close(fd);
        return nullptr;
    }
    // Seconds and nanoseconds join into one number: 5 s and 20 ns give 5000000020.
    PackageKey key {packagePath, status.st_dev, status.st_ino, status.st_size,
                    static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
    {
        std::lock_guard<std::mutex> lock(cacheMutex);
        for (auto it = cache->begin(); it != cache->end(); ++it) {
            if (it->first == key) {
                // The new descriptor served only to identify the file; the cached state has its
                // own.
                close(fd);
                // Moves the hit to the front without copying it, which keeps the list in order of
                // last use and makes front() the entry to return.
                cache->splice(cache->begin(), *cache, it);
                return std::unique_ptr<ResourceAdapterImpl>(new ResourceAdapterImpl(cache->front().second));
            }
        }
    }
    size_t size = static_cast<size_t>(status.st_size);
    void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (base == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto state = std::make_shared<PackageState>();
    // From here the mapping owns the descriptor and the range, so the failure return below needs
    // no cleanup of its own.
    state->mapping = std::make_shared<PackageMapping>(fd, base, size);
    state->zip = unzOpen64(packagePath.c_str());
    if (state->zip == nullptr) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "package %{public}s is not a zip", packagePath.c_str());
        return nullptr;
    }
    auto adapter = std::unique_ptr<ResourceAdapterImpl>(new ResourceAdapterImpl(state));
    // Done before the state enters the cache. No other thread can see it yet, which is why the
    // index is filled without the state's mutex.
    adapter->BuildIndex();
    std::lock_guard<std::mutex> lock(cacheMutex);
    // Also settles a race: two threads may both miss and build a state for the same path, and the
    // later one replaces the earlier. Adapters already using a removed state keep it through their
    // shared_ptr.
    for (auto it = cache->begin(); it != cache->end();) {
        it = it->first.path == packagePath ? cache->erase(it) : std::next(it);  // a replaced file's old state
    }
    cache->emplace_front(key, state);
    // Each call adds one entry, so one removal restores the limit; a fifth package pushes out the
    // least recently used.
    if (cache->size() > MAX_OPEN_PACKAGES) {
        cache->pop_back();
    }
    return adapter;
}

ResourceAdapterImpl::ResourceAdapterImpl(std::shared_ptr<PackageState> state) : state_(std::move(state)) {}

ResourceAdapterImpl::~ResourceAdapterImpl() = default;

void ResourceAdapterImpl::BuildIndex()
{
    char name[1024];
    for (int status = unzGoToFirstFile(state_->zip); status == UNZ_OK; status = unzGoToNextFile(state_->zip)) {
        Entry entry;
        if (unzGetCurrentFileInfo64(state_->zip, &entry.info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(state_->zip, &entry.position) != UNZ_OK) {
            // Stops at the first unreadable record; the entries gathered so far stay usable.
            break;
        }
        // The first of repeated names wins, as a lookup from the start would.
        state_->index.emplace(std::string(name, strnlen(name, sizeof(name))), entry);
    }
}

// Besides finding the entry, this moves the zip handle to it, and DataOffset relies on that
// position. The caller must hold the state's mutex and keep it while it uses the returned pointer.
ResourceAdapterImpl::Entry* ResourceAdapterImpl::Locate(const std::string& rawFile)
{
    auto it = state_->index.find(EntryName(rawFile));
    if (it == state_->index.end() || unzGoToFilePos64(state_->zip, &it->second.position) != UNZ_OK) {
        return nullptr;
    }
    return &it->second;
}

// Finds where the entry's data starts, once; a negative dataOffset means not yet known. Locate
// must have just selected this entry, since the open below acts on the handle's current file.
bool ResourceAdapterImpl::DataOffset(Entry& entry)
{
    if (entry.dataOffset < 0) {
        int method = 0;
        int level = 0;
        // The last argument asks for raw mode, so the entry is opened without setting up
        // decompression; only its data position is wanted.
        if (unzOpenCurrentFile2(state_->zip, &method, &level, 1) != UNZ_OK) {
            return false;
        }
        entry.dataOffset = static_cast<int64_t>(unzGetCurrentFileZStreamPos64(state_->zip));
        unzCloseCurrentFile(state_->zip);
    }
    uint64_t offset = static_cast<uint64_t>(entry.dataOffset);
    // Written as a subtraction so that huge sizes cannot wrap around. In a mapping of 1000 bytes,
    // an entry at 900 may have 100 bytes, not 101.
    return offset <= state_->mapping->size && entry.info.compressed_size <= state_->mapping->size - offset;
}

// Answers from the index alone and leaves the zip handle where it was.
bool ResourceAdapterImpl::IsRawFileExist(const std::string& rawFile, bool)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->index.count(EntryName(rawFile)) != 0;
}

bool ResourceAdapterImpl::GetRawFileData(const std::string& rawFile, size_t& len, std::unique_ptr<uint8_t[]>& dest,
                                         bool)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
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
        const uint8_t* data = static_cast<const uint8_t*>(state_->mapping->base) + entry->dataOffset;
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
    // Unlike the stored case, the CRC is checked on each read, since the output is made anew each
    // time.
    if (!Inflate(static_cast<const uint8_t*>(state_->mapping->base) + entry->dataOffset,
                 static_cast<size_t>(info.compressed_size), info.uncompressed_size, static_cast<uint32_t>(info.crc), out,
                 outLen)) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "raw file %{public}s is damaged", rawFile.c_str());
        return false;
    }
    dest = std::move(out);
    len = outLen;
    return true;
}

// Unpacks nothing: for a deflated entry, the size limit and the CRC come into play only when
// UnzipData is called on the mapper.
bool ResourceAdapterImpl::GetRawFileMapper(const std::string& rawFile, std::unique_ptr<MivoFileMapper>& dest, bool)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    Entry* entry = Locate(rawFile);
    if (entry == nullptr) {
        return false;
    }
    const unz_file_info64& info = entry->info;
    bool compressed = info.compression_method == Z_DEFLATED;
    // Only stored and deflated entries pass, and the data must lie wholly inside the mapping,
    // because the mapper gives out a bare pointer and length.
    if ((!compressed && info.compression_method != 0) || !DataOffset(*entry) ||
        (!compressed && info.compressed_size != info.uncompressed_size)) {
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, TAG, "raw file %{public}s cannot be mapped", rawFile.c_str());
        return false;
    }
    dest = std::make_unique<MivoFileMapperImpl>(state_->mapping, EntryName(rawFile), static_cast<size_t>(entry->dataOffset),
                                                static_cast<size_t>(info.compressed_size), compressed,
                                                info.uncompressed_size, static_cast<uint32_t>(info.crc));
    return true;
}

}  // namespace Pexa
}  // namespace MIVO

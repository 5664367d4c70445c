/*
 * Loads packs of numbered byte strings, looks entries up and writes new packs. A path, a buffer or
 * a mapped file all end in Parse, with gzip input inflated before it; Parse checks the whole table
 * and stores offsets into view_, through which GetStringPiece later copies bytes out. view_
 * borrows from data_ or mapped_, so whichever holds the bytes must stay unchanged while the pack
 * is in use. Failed loads leave their reason in one process-wide value. ResourceBundle keeps the
 * loaded packs in order and asks each in turn until one has the id.
 */
#include "ui/base/resource/data_pack.h"

#include <sys/stat.h>
#include <zlib.h>

#include <atomic>

#include <fstream>
#include <sstream>

#include "base/logging.h"

namespace ui {
namespace {

// Limit on inflated output, 256 MiB. It is tested after each chunk is appended, so the string can
// pass it by less than one 64 KiB buffer before Gunzip gives up.
constexpr size_t kMaxUnzipped = 256u << 20;

// Little-endian, so the bytes 34 12 (hex) give 0x1234. The casts through uint8_t stop a char of
// 0x80 or more from being sign-extended into the high bits. There is no bounds check: callers
// compare sizes first.
uint16_t Get16(std::string_view d, size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(d[at]) | static_cast<uint8_t>(d[at + 1]) << 8);
}

uint32_t Get32(std::string_view d, size_t at)
{
    return static_cast<uint32_t>(Get16(d, at)) | static_cast<uint32_t>(Get16(d, at + 2)) << 16;
}

void Put16(std::string& d, uint16_t v)
{
    d.push_back(static_cast<char>(v & 0xff));
    d.push_back(static_cast<char>(v >> 8));
}

// Low half first, the order Get32 reads back.
void Put32(std::string& d, uint32_t v)
{
    Put16(d, static_cast<uint16_t>(v & 0xffff));
    Put16(d, static_cast<uint16_t>(v >> 16));
}

// Appends the inflated bytes to out and succeeds only when the end of the gzip stream is reached.
// After a failure out may hold partial output, so callers drop it.
bool Gunzip(std::string_view in, std::string* out)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // zlib wrapper.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buf[65536];
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof(buf);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out->append(buf, sizeof(buf) - z.avail_out);
        if (out->size() > kMaxUnzipped) {
            rc = Z_MEM_ERROR;
            break;
        }
        // Input used up with room left in buf means inflate has nothing more to give, yet no end
        // was seen. If buf is full, output may still be pending, so the loop goes round again.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_DATA_ERROR;  // truncated stream
            break;
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

std::atomic<DataPack::MissingFileRoute> g_missing_file_route{nullptr};
// Written by failed loads; a successful load leaves the earlier error in place.
std::atomic<int> g_last_load_error{0};

bool IsGzip(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1f && static_cast<uint8_t>(bytes[1]) == 0x8b;
}

}  // namespace

void DataPack::SetMissingFileRoute(MissingFileRoute route) { g_missing_file_route.store(route); }

DataPack::LoadError DataPack::last_load_error() { return static_cast<LoadError>(g_last_load_error.load()); }

void DataPack::RecordLoadError(LoadError error) { g_last_load_error.store(static_cast<int>(error)); }

bool DataPack::LoadFromMappedFile(std::unique_ptr<base::MemoryMappedFile> file, const std::string& name)
{
    if (!file || !file->IsValid()) {
        RecordLoadError(LoadError::kOpenFailed);
        return false;
    }
    // This view stays good after file is moved into mapped_, because moving the unique_ptr does
    // not move the mapped object.
    std::string_view bytes(reinterpret_cast<const char*>(file->data()), file->length());
    if (IsGzip(bytes)) {
        std::string unzipped;
        if (!Gunzip(bytes, &unzipped)) {
            LOG(ERROR) << "Failed to unzip compressed datapack: " << name;
            RecordLoadError(LoadError::kUnzipFailed);
            return false;
        }
        // The mapping is released on return, as the unzipped copy is all the pack needs.
        // LoadFromBuffer records a parse error itself.
        return LoadFromBuffer(std::move(unzipped));
    }
    mapped_ = std::move(file);
    data_.clear();
    view_ = bytes;
    if (!Parse()) {
        mapped_.reset();
        view_ = {};
        resources_.clear();
        RecordLoadError(LoadError::kParseFailed);
        LOG(ERROR) << "malformed data pack " << name;
        return false;
    }
    return true;
}

bool DataPack::LoadFromPath(const std::string& path)
{
    // Read once into a local, so the pointer tested is the pointer called even if another thread
    // installs a route meanwhile.
    MissingFileRoute route = g_missing_file_route.load();
    struct stat st;
    // The route's answer is returned as it is. A file that exists but cannot be opened does not
    // come here; it fails below.
    if (route && (path.empty() || ::stat(path.c_str(), &st) != 0)) return route(this, path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LOG(ERROR) << "cannot open data pack " << path;
        RecordLoadError(LoadError::kOpenFailed);
        return false;
    }
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    if (IsGzip(bytes)) {
        std::string unzipped;
        if (!Gunzip(bytes, &unzipped)) {
            LOG(ERROR) << "Failed to unzip compressed datapack: " << path;
            RecordLoadError(LoadError::kUnzipFailed);
            return false;
        }
        bytes.swap(unzipped);
    }
    if (!LoadFromBuffer(std::move(bytes))) {
        LOG(ERROR) << "malformed data pack " << path;
        return false;
    }
    return true;
}

bool DataPack::LoadFromBuffer(std::string bytes)
{
    mapped_.reset();
    data_ = std::move(bytes);
    // Taken after the move, not before: a short string keeps its characters inside the object, so
    // a view of bytes would not follow them into data_.
    view_ = data_;
    if (!Parse()) {
        data_.clear();
        view_ = {};
        resources_.clear();
        aliases_.clear();
        RecordLoadError(LoadError::kParseFailed);
        return false;
    }
    return true;
}

// Checks everything before lookups rely on it. The table has count + 1 entries of 6 bytes (16-bit
// id, 32-bit offset), the extra one marking the end of the last resource; 4-byte aliases follow,
// then the data. A version 5 pack with 2 resources and 1 alias has its table at 12, aliases at 12
// + 18 = 30 and data from 34.
bool DataPack::Parse()
{
    resources_.clear();
    aliases_.clear();
    std::string_view d = view_;
    if (d.size() < 9) return false;
    uint32_t version = Get32(d, 0);
    size_t count, alias_count = 0, table;
    if (version == 4) {
        count = Get32(d, 4);
        table = 9;
    } else if (version == 5) {
        if (d.size() < 12) return false;
        count = Get16(d, 8);
        alias_count = Get16(d, 10);
        table = 12;
    } else {
        return false;
    }
    // Ids are 16-bit and strictly rising, so more than 65536 entries cannot be valid. The limit
    // also keeps the size sums below small.
    if (count > 65536) return false;
    size_t aliases_at = table + 6 * (count + 1);
    size_t data_at = aliases_at + 4 * alias_count;
    if (d.size() < data_at) return false;
    for (size_t i = 0; i < count; ++i) {
        uint16_t id = Get16(d, table + 6 * i);
        uint32_t begin = Get32(d, table + 6 * i + 2), end = Get32(d, table + 6 * (i + 1) + 2);
        // Strictly rising ids are what the binary search in GetStringPiece needs; this refuses
        // duplicates too.
        if (i > 0 && id <= resources_.back().id) return false;
        // Testing end against begin keeps the unsigned length below from wrapping.
        if (begin < data_at || end < begin || end > d.size()) return false;
        resources_.push_back({id, begin, end - begin});
    }
    for (size_t i = 0; i < alias_count; ++i) {
        uint16_t id = Get16(d, aliases_at + 4 * i), index = Get16(d, aliases_at + 4 * i + 2);
        // An alias holds a position in the resource table, not an id. Its own id must not repeat a
        // resource or an earlier alias.
        if (index >= count || HasResource(id) || !aliases_.emplace(id, index).second) return false;
    }
    return true;
}

// Does the full lookup, so aliases count as present and the bytes are copied into a scratch
// string.
bool DataPack::HasResource(uint16_t id) const
{
    std::string ignored;
    return GetStringPiece(id, &ignored);
}

// Finds the first entry whose id is not below the wanted one, then falls back to the aliases. With
// ids 3, 7, 9 and a search for 7, the range goes from [0,3) to [0,1) to [1,1), and entry 1
// matches. out is left alone when the id is missing.
bool DataPack::GetStringPiece(uint16_t id, std::string* out) const
{
    size_t lo = 0, hi = resources_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (resources_[mid].id < id) lo = mid + 1; else hi = mid;
    }
    size_t index;
    if (lo < resources_.size() && resources_[lo].id == id) {
        index = lo;
    } else {
        auto it = aliases_.find(id);
        if (it == aliases_.end()) return false;
        index = it->second;
    }
    out->assign(view_.data() + resources_[index].offset, resources_[index].length);
    return true;
}

// Offsets are worked out before any data is written. Resources 1 = "ab" and 2 = "c" with no
// aliases start at 12 + 18 = 30, giving offsets 30 and 32 and an end mark of 33. The map's key
// order supplies the rising ids Parse demands. An alias value is the target's position in that
// order.
std::string DataPack::Build(const std::map<uint16_t, std::string>& resources, const std::map<uint16_t, uint16_t>& aliases)
{
    std::string out;
    Put32(out, 5);
    out.push_back(1);
    out.append(3, '\0');
    Put16(out, static_cast<uint16_t>(resources.size()));
    Put16(out, static_cast<uint16_t>(aliases.size()));
    uint32_t offset = static_cast<uint32_t>(12 + 6 * (resources.size() + 1) + 4 * aliases.size());
    for (const auto& r : resources) {
        Put16(out, r.first);
        Put32(out, offset);
        offset += static_cast<uint32_t>(r.second.size());
    }
    // Closing entry: Parse uses only its offset, as the end of the last resource.
    Put16(out, 0);
    Put32(out, offset);
    for (const auto& a : aliases) {
        Put16(out, a.first);
        Put16(out, a.second);
    }
    for (const auto& r : resources) out += r.second;
    return out;
}

ResourceBundle& ResourceBundle::GetSharedInstance()
{
    static ResourceBundle* shared = new ResourceBundle();  // never destroyed: packs are read until exit
    return *shared;
}

bool ResourceBundle::AddDataPackFromPath(const std::string& path, int scale_factor)
{
    auto pack = std::make_unique<DataPack>(scale_factor);
    // A pack that fails to load is dropped here and never joins the search.
    if (!pack->LoadFromPath(path)) return false;
    packs_.push_back(std::move(pack));
    return true;
}

bool ResourceBundle::AddDataPackFromBuffer(std::string bytes, int scale_factor)
{
    auto pack = std::make_unique<DataPack>(scale_factor);
    if (!pack->LoadFromBuffer(std::move(bytes))) return false;
    packs_.push_back(std::move(pack));
    return true;
}

// The order of adding decides and scale factors are not compared. An empty result can also mean
// that the resource itself is empty.
std::string ResourceBundle::GetRawDataResource(uint16_t id) const
{
    std::string out;
    for (const auto& pack : packs_) {
        if (pack->GetStringPiece(id, &out)) return out;
    }
    return "";
}

}  // namespace ui

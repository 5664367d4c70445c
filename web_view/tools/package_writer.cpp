// package_writer OUT NAME=FILE...: writes an application package (a zip)
// whose entries are stored, each one's data starting on a 16-byte boundary
// (padding in the local extra field, as Android's zipalign does), so that a
// mapped package hands ICU's common data out aligned as ICU requires. Used
// at build time for the hosts' package.
#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kAlignment = 16;
constexpr unsigned kLocalHeaderSize = 30;
constexpr uint16_t kAlignmentExtraId = 0xD935;

struct Entry {
    std::string name;
    std::string data;
    uint64_t data_offset;
};

bool Read(const std::string& path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The extra field that moves an entry's data, which would start at offset,
// onto the next boundary: empty, or at least its 4-byte header.
std::string Padding(uint64_t offset)
{
    unsigned pad = (kAlignment - offset % kAlignment) % kAlignment;
    if (pad == 0) return "";
    if (pad < 4) pad += kAlignment;
    std::string extra(pad, '\0');
    extra[0] = static_cast<char>(kAlignmentExtraId & 0xff);
    extra[1] = static_cast<char>(kAlignmentExtraId >> 8);
    extra[2] = static_cast<char>((pad - 4) & 0xff);
    extra[3] = static_cast<char>((pad - 4) >> 8);
    return extra;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: package_writer OUT NAME=FILE...\n");
        return 2;
    }
    std::vector<Entry> entries;
    for (int i = 2; i < argc; ++i) {
        std::string item = argv[i];
        size_t eq = item.find('=');
        Entry entry;
        if (eq == std::string::npos || eq == 0 || !Read(item.substr(eq + 1), &entry.data)) {
            std::fprintf(stderr, "package_writer: not NAME=FILE, or unreadable: %s\n", argv[i]);
            return 2;
        }
        entry.name = item.substr(0, eq);
        entries.push_back(std::move(entry));
    }
    std::remove(argv[1]);
    zipFile zip = zipOpen64(argv[1], APPEND_STATUS_CREATE);
    if (!zip) {
        std::fprintf(stderr, "package_writer: cannot create %s\n", argv[1]);
        return 1;
    }
    uint64_t offset = 0;
    for (Entry& entry : entries) {
        std::string extra = Padding(offset + kLocalHeaderSize + entry.name.size());
        entry.data_offset = offset + kLocalHeaderSize + entry.name.size() + extra.size();
        zip_fileinfo info{};
        bool ok = zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, extra.data(), static_cast<uInt>(extra.size()),
                                        nullptr, 0, nullptr, 0, 0, 0) == ZIP_OK &&
                  zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size())) == ZIP_OK &&
                  zipCloseFileInZip(zip) == ZIP_OK;
        if (!ok) {
            std::fprintf(stderr, "package_writer: cannot write %s\n", entry.name.c_str());
            zipClose(zip, nullptr);
            return 1;
        }
        offset = entry.data_offset + entry.data.size();
    }
    if (zipClose(zip, nullptr) != ZIP_OK) return 1;
    // The layout is minizip's: check that every entry's data is where the
    // padding put it.
    unzFile unzip = unzOpen64(argv[1]);
    if (!unzip) return 1;
    int failures = 0;
    for (const Entry& entry : entries) {
        if (unzLocateFile(unzip, entry.name.c_str(), 1) != UNZ_OK || unzOpenCurrentFile(unzip) != UNZ_OK) {
            ++failures;
            continue;
        }
        uint64_t at = unzGetCurrentFileZStreamPos64(unzip);
        unzCloseCurrentFile(unzip);
        if (at != entry.data_offset || at % kAlignment != 0) {
            std::fprintf(stderr, "package_writer: %s starts at %llu\n", entry.name.c_str(),
                         static_cast<unsigned long long>(at));
            ++failures;
        }
    }
    unzClose(unzip);
    return failures == 0 ? 0 : 1;
}

// Resource packs (.pak): a table of 16-bit ids to byte strings, loaded from
// a file (gzip-compressed or not) or a buffer. Format in FORMAT.md.
#ifndef ENGINE_KIT_UI_BASE_RESOURCE_DATA_PACK_H
#define ENGINE_KIT_UI_BASE_RESOURCE_DATA_PACK_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/memory_mapped_file.h"

namespace ui {

class DataPack {
public:
    explicit DataPack(int scale_factor = 0) : scale_factor_(scale_factor) {}
    DataPack(const DataPack&) = delete;
    DataPack& operator=(const DataPack&) = delete;

    enum class LoadError { kNone = 0, kOpenFailed = 1, kUnzipFailed = 2, kParseFailed = 3 };

    // False (logged) when the file cannot be read, does not unzip or is not
    // a well-formed pack. A path that is empty or not on disk goes to the
    // platform's route when one is installed.
    bool LoadFromPath(const std::string& path);
    bool LoadFromBuffer(std::string bytes);
    // Parses the file's bytes in place (a gzip pack is unzipped into a copy
    // first); the pack keeps the file for its lifetime.
    bool LoadFromMappedFile(std::unique_ptr<base::MemoryMappedFile> file, const std::string& name);

    // Where a pack that is not on disk is looked for (a platform's package).
    using MissingFileRoute = bool (*)(DataPack* pack, const std::string& path);
    static void SetMissingFileRoute(MissingFileRoute route);
    // The error of the latest failed load on any pack (tests, statistics).
    static LoadError last_load_error();
    static void RecordLoadError(LoadError error);
    // The bytes of a resource (an alias gives its target's); false when the
    // pack has no such id.
    bool GetStringPiece(uint16_t id, std::string* out) const;
    bool HasResource(uint16_t id) const;
    int scale_factor() const { return scale_factor_; }
    size_t resource_count() const { return resources_.size(); }

    // Writes a version 5 pack (for tests and tools).
    static std::string Build(const std::map<uint16_t, std::string>& resources,
                             const std::map<uint16_t, uint16_t>& aliases = {});

private:
    struct Entry {
        uint16_t id;
        uint32_t offset;
        uint32_t length;
    };
    bool Parse();
    int scale_factor_;
    std::string data_;
    std::unique_ptr<base::MemoryMappedFile> mapped_;
    std::string_view view_;  // data_ or the mapped file's bytes
    std::vector<Entry> resources_;  // sorted by id
    std::map<uint16_t, size_t> aliases_;
};

// Packs searched in the order they were added.
class ResourceBundle {
public:
    ResourceBundle() = default;
    ResourceBundle(const ResourceBundle&) = delete;
    ResourceBundle& operator=(const ResourceBundle&) = delete;

    // The process's bundle: filled once by the main delegate's start-up
    // (CefInitialize) and read-only after it.
    static ResourceBundle& GetSharedInstance();

    bool AddDataPackFromPath(const std::string& path, int scale_factor);
    bool AddDataPackFromBuffer(std::string bytes, int scale_factor);
    // The first pack holding id answers; empty when none does.
    std::string GetRawDataResource(uint16_t id) const;
    size_t pack_count() const { return packs_.size(); }

private:
    std::vector<std::unique_ptr<DataPack>> packs_;
};

}  // namespace ui

#endif

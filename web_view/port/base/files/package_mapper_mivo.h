// The platform's package mapper under the kit's mapped-file interface.
#ifndef MIVO_PEXA_PORT_PACKAGE_MAPPER_MIVO_H
#define MIVO_PEXA_PORT_PACKAGE_MAPPER_MIVO_H

#include <memory>
#include <string>

#include "base/files/memory_mapped_file.h"
#include "resource_adapter.h"

namespace base {

class PackageMapperMivo : public PackageMapper {
public:
    explicit PackageMapperMivo(std::unique_ptr<MIVO::Pexa::MivoFileMapper> mapper) : mapper_(std::move(mapper)) {}
    bool IsCompressed() override { return mapper_->IsCompressed(); }
    const uint8_t* DataPointer() override { return static_cast<const uint8_t*>(mapper_->DataPointer()); }
    size_t DataLength() override { return mapper_->DataLength(); }
    bool Decompress(std::vector<uint8_t>* out) override;

private:
    std::unique_ptr<MIVO::Pexa::MivoFileMapper> mapper_;
};

// Maps a file of the current application's package ("resources/rawfile/...")
// into file. On success logs "<label><length>" at INFO first (label is the
// caller's line text). False when the package has no such file.
bool MapFromPackage(const std::string& package_path, const std::string& label, MemoryMappedFile* file);

}  // namespace base

#endif  // MIVO_PEXA_PORT_PACKAGE_MAPPER_MIVO_H

/*
 * Opens a raw file of the package through the resource adapter and hands its mapper, wrapped in
 * PackageMapperMivo, to the kit's MemoryMappedFile.
 */
#include "port/base/files/package_mapper_mivo.h"

#include <cstring>

#include "base/logging.h"
#include "mivo_adapter_helper.h"

namespace base {

bool PackageMapperMivo::Decompress(std::vector<uint8_t>* out)
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t length = 0;
    if (!mapper_->Decompress(bytes, length)) return false;
    // Copies the data, as bytes frees its buffer on return; a failed decompression leaves out
    // unchanged.
    out->assign(bytes.get(), bytes.get() + length);
    return true;
}

bool MapFromPackage(const std::string& package_path, const std::string& label, MemoryMappedFile* file)
{
    std::unique_ptr<MIVO::Pexa::ResourceAdapter> resource = MIVO::Pexa::MivoAdapterHelper::GetInstance()->GetResourceAdapter("");
    std::unique_ptr<MIVO::Pexa::MivoFileMapper> mapper;
    if (!resource || !resource->MapRawFile(package_path, mapper, true) || !mapper) return false;
    // Must precede the std::move below, which empties mapper.
    if (!label.empty()) LOG(INFO) << label << mapper->DataLength();
    return file->InitializeFromMapper(std::make_unique<PackageMapperMivo>(std::move(mapper)));
}

}  // namespace base

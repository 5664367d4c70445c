/*
 * Loads the HEVC parser library at run time, looks up its two factory functions and passes calls
 * on to the single parser they make. Create runs CreateFrom, LoadPluginFile and CheckSymbol in
 * turn, and a failure in one step comes out as a null manager. The finished manager owns both the
 * library handle and the parser, and gives them back in UnLoadPluginFile, which the destructor
 * also calls.
 */
#include "hevc_parser_manager.h"

#include <dlfcn.h>

#include "demuxer_log.h"

namespace MIVO {
namespace MediaAVCodec {
namespace Plugin {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = DemuxerLogLabel("HevcParserManager");
const std::string kHevcParserLibrary = "libhevc_stream_parser.so";
constexpr const char kCreateFuncName[] = "CreateHevcParser";
constexpr const char kDestroyFuncName[] = "DestroyHevcParser";
}  // namespace

std::shared_ptr<HevcParserManager> HevcParserManager::Create()
{
    return CreateFrom(kHevcParserLibrary);
}

std::shared_ptr<HevcParserManager> HevcParserManager::CreateFrom(const std::string& libraryName)
{
    if (libraryName.empty()) {
        return nullptr;
    }
    return CheckSymbol(LoadPluginFile(libraryName));
}

void* HevcParserManager::LoadPluginFile(const std::string& path)
{
    // RTLD_NOW resolves all symbols at load, so a library with an unmet dependency fails here and
    // not later in the middle of a call.
    void* handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle == nullptr) {
        // dlerror clears its message once read, so it is called a single time and the result kept
        // for both uses below.
        const char* reason = dlerror();
        DEMUXER_LOGE("dlopen failed due to %{public}s", reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    return handle;
}

std::shared_ptr<HevcParserManager> HevcParserManager::CheckSymbol(void* libHandle)
{
    if (libHandle == nullptr) {
        return nullptr;
    }
    auto create = reinterpret_cast<CreateFunc>(dlsym(libHandle, kCreateFuncName));
    auto destroy = reinterpret_cast<DestroyFunc>(dlsym(libHandle, kDestroyFuncName));
    if (create == nullptr || destroy == nullptr) {
        // This function takes over the handle: without a manager no destructor would close it.
        dlclose(libHandle);
        return nullptr;
    }
    DEMUXER_LOGD("CheckSymbol:  createFuncName %{public}s", kCreateFuncName);
    DEMUXER_LOGD("CheckSymbol:  destroyFuncName %{public}s", kDestroyFuncName);
    auto manager = std::make_shared<HevcParserManager>(libHandle);
    manager->createFunc_ = create;
    manager->destroyFunc_ = destroy;
    // A null from create() still yields a manager; HasParser() is then false.
    manager->parser_ = create();
    return manager;
}

HevcParserManager::~HevcParserManager()
{
    UnLoadPluginFile();
}

void HevcParserManager::UnLoadPluginFile()
{
    if (libHandle_ == nullptr) {
        return;
    }
    if (parser_ != nullptr) {
        // The parser's code lives in the library, so it must be destroyed before dlclose.
        // destroyFunc_ is set whenever parser_ is, because CheckSymbol assigns it first.
        destroyFunc_(parser_);
        parser_ = nullptr;
    }
    dlclose(libHandle_);
    libHandle_ = nullptr;
}

void HevcParserManager::ParseExtraData(const uint8_t* data, int32_t size, uint8_t** out, int32_t* outSize)
{
    if (parser_ != nullptr) {
        parser_->ParseExtraData(data, size, out, outSize);
    }
}

void HevcParserManager::ConvertExtraDataToAnnexb(uint8_t* data, int32_t size)
{
    if (parser_ != nullptr) {
        parser_->ConvertExtraDataToAnnexb(data, size);
    }
}

void HevcParserManager::ConvertPacketToAnnexb(uint8_t** data, int32_t& size)
{
    if (parser_ != nullptr) {
        parser_->ConvertPacketToAnnexb(data, size);
    }
}

void HevcParserManager::ParseAnnexbExtraData(const uint8_t* data, int32_t size)
{
    if (parser_ != nullptr) {
        parser_->ParseAnnexbExtraData(data, size);
    }
}

void HevcParserManager::ResetXPSSendStatus()
{
    if (parser_ != nullptr) {
        parser_->ResetXPSSendStatus();
    }
}

bool HevcParserManager::IsHdrVivid()
{
    return parser_ != nullptr && parser_->IsHdrVivid();
}

// The name serves both as the manager's method and as the parser's. A result of 0 can therefore
// mean "no parser" as well as a value the parser reported.
#define MIVO_HEVC_FORWARD_VALUE(name) \
    int32_t HevcParserManager::name() { return parser_ != nullptr ? parser_->name() : 0; }
MIVO_HEVC_FORWARD_VALUE(GetColorRange)
MIVO_HEVC_FORWARD_VALUE(GetColorPrimaries)
MIVO_HEVC_FORWARD_VALUE(GetColorTransfer)
MIVO_HEVC_FORWARD_VALUE(GetColorMatrixCoeff)
MIVO_HEVC_FORWARD_VALUE(GetProfileIdc)
MIVO_HEVC_FORWARD_VALUE(GetLevelIdc)
MIVO_HEVC_FORWARD_VALUE(GetChromaLocation)
MIVO_HEVC_FORWARD_VALUE(GetPicWidInLumaSamples)
MIVO_HEVC_FORWARD_VALUE(GetPicHetInLumaSamples)
#undef MIVO_HEVC_FORWARD_VALUE

}  // namespace Plugin
}  // namespace MediaAVCodec
}  // namespace MIVO

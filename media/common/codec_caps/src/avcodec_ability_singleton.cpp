/*
 * Keeps one process-wide table of codec capabilities behind a mutex. GetInstance reads the
 * capability file through AVCodecXmlParser before handing out the object, and the two register
 * functions insert further records ahead of those from the file. Readers get a copy, so their work
 * needs no lock.
 */
#include "avcodec_ability_singleton.h"

#include <memory>

#include "avcodec_xml_parser.h"
#include "media_log.h"

namespace {
constexpr MIVO::VuviewDFX::VuLogLabel LABEL = MIVO::Media::MediaLogLabel("AVCodecAbilitySingleton");
}

namespace MIVO {
namespace Media {

AVCodecAbilitySingleton& AVCodecAbilitySingleton::GetInstance()
{
    // C++ runs this initialisation once even when several threads arrive together; the parse below
    // then relies on mutex_.
    static AVCodecAbilitySingleton instance;
    if (!instance.ParseCodecXml()) {
        MEDIA_LOGD("ParseCodecXml failed");
    }
    return instance;
}

AVCodecAbilitySingleton::AVCodecAbilitySingleton()
{
    MEDIA_LOG_INSTANCE_CREATE();
}

AVCodecAbilitySingleton::~AVCodecAbilitySingleton()
{
    MEDIA_LOG_INSTANCE_DESTROY();
}

bool AVCodecAbilitySingleton::ParseCodecXml()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (isParsed_) {
        return true;
    }
    auto parser = std::make_unique<AVCodecXmlParser>();
    if (!parser->LoadConfiguration()) {
        isParsed_ = false;
        MEDIA_LOGE("AVCodecList LoadConfiguration failed");
        return false;
    }
    if (!parser->Parse()) {
        isParsed_ = false;
        MEDIA_LOGE("AVCodecList Parse failed.");
        return false;
    }
    // The reader is not used again, so its records are moved out and then moved into the table,
    // without copying their strings and lists.
    std::vector<CapabilityData> records = std::move(*parser).GetCapabilityDataArray();
    // Appending keeps the order even when the file becomes readable only after hardware records
    // were registered: those stay in front.
    capabilityDataArray_.insert(capabilityDataArray_.end(), std::make_move_iterator(records.begin()),
                                std::make_move_iterator(records.end()));
    isParsed_ = true;
    return true;
}

bool AVCodecAbilitySingleton::RegisterCapability(const std::vector<CapabilityData>& capabilities)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // zoqaCount_ cannot exceed the table size, since that many records were inserted with it and
    // none are removed. With hardware records H1, H2 and a file record F, registering A gives H1,
    // H2, A, F.
    capabilityDataArray_.insert(capabilityDataArray_.begin() + zoqaCount_, capabilities.begin(), capabilities.end());
    MEDIA_LOGD("RegisterCapability success");
    return true;
}

bool AVCodecAbilitySingleton::RegisterZoqaCapability(const std::vector<CapabilityData>& capabilities)
{
    std::lock_guard<std::mutex> lock(mutex_);
    capabilityDataArray_.insert(capabilityDataArray_.begin(), capabilities.begin(), capabilities.end());
    zoqaCount_ = static_cast<int32_t>(capabilities.size());
    MEDIA_LOGD("RegisterCapability success");
    return true;
}

std::vector<CapabilityData> AVCodecAbilitySingleton::GetCapabilityDataArray()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy is finished before the lock is released, so no registration can change the table
    // halfway through.
    return capabilityDataArray_;
}

}  // namespace Media
}  // namespace MIVO

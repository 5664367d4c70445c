/*
 * Gives ICU its data file and then its default time zone. InitializeICU runs Load once; Load picks
 * the assets directory or the package as the source, and sets the zone only after ICU has accepted
 * the data. The mapping and the outcome are kept in two globals for the rest of the process.
 */
#include "port/base/i18n/icu_util_mivo.h"

#include <fcntl.h>
#include <unicode/timezone.h>
#include <unicode/udata.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "base/logging.h"
#include "base/path_service.h"
#include "mivo_adapter_helper.h"
#include "port/base/files/package_mapper_mivo.h"

namespace base {
namespace i18n {
namespace {

constexpr char kIcuDataFileName[] = "icudtl.dat";
constexpr char kIcuDataPackagePath[] = "resources/rawfile/icudtl.dat";

// Results of the load: 0 loaded, 1 and 2 no data, 3 ICU refused the data.
enum IcuLoad { kLoaded = 0, kNoPackageData = 1, kNoData = 2, kRefused = 3 };

// Set even when ICU refuses the data, so a non-null pointer does not mean success; g_icu_ok
// records that.
MemoryMappedFile* g_icu_data = nullptr;
bool g_icu_ok = false;

int LoadFromDescriptor(int fd)
{
    auto file = std::make_unique<MemoryMappedFile>();
    // The temporary ScopedFD takes over the descriptor, so the caller must not close or reuse fd.
    if (!file->Initialize(ScopedFD(fd))) return kNoData;
    UErrorCode err = U_ZERO_ERROR;
    udata_setCommonData(file->data(), &err);
    // ICU refers to this memory instead of copying it, so the mapping must outlive the function.
    g_icu_data = file.release();
    if (U_FAILURE(err)) {
        LOG(ERROR) << "Failed to initialize ICU with data file: " << u_errorName(err);
        return kRefused;
    }
    return kLoaded;
}

int LoadFromPackage()
{
    auto file = std::make_unique<MemoryMappedFile>();
    if (!MapFromPackage(kIcuDataPackagePath, "icu data file length: ", file.get())) {
        LOG(ERROR) << "Couldn't mmap icu data file by vexa: " << kIcuDataPackagePath;
        return kNoPackageData;
    }
    UErrorCode err = U_ZERO_ERROR;
    udata_setCommonData(file->data(), &err);
    // Kept for the process's life either way: ICU may hold on to it.
    g_icu_data = file.release();
    if (U_FAILURE(err)) {
        LOG(ERROR) << "Failed to initialize ICU with data file: " << u_errorName(err);
        return kRefused;
    }
    return kLoaded;
}

bool Load()
{
    int fd = -1;
    FilePath dir;
    if (!PathService::Get(DIR_ASSETS, &dir)) {
        LOG(ERROR) << "Can't find " << kIcuDataFileName;
    } else {
        FilePath path = dir.Append(kIcuDataFileName);
        if (path.empty() || ::access(path.value().c_str(), F_OK) != 0) {
            LOG(ERROR) << path.value() << " not exists.";
        } else {
            fd = ::open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
        }
    }
    // The package is used only when no descriptor was obtained: no assets directory, no file
    // there, or a failed open. Once a file is open, a failure to map it or a refusal by ICU ends
    // the load without trying the package.
    int result = fd >= 0 ? LoadFromDescriptor(fd) : LoadFromPackage();
    if (result == kNoPackageData || result == kNoData) return false;
    if (result != kLoaded) return false;
    // Has to follow the data load, because ICU looks up zone rules in that data.
    InitializeIcuTimeZone();
    return true;
}

}  // namespace

bool InitializeICU()
{
    static std::once_flag once;
    std::call_once(once, [] { g_icu_ok = Load(); });
    return g_icu_ok;
}

const MemoryMappedFile* IcuDataFileForTesting() { return g_icu_ok ? g_icu_data : nullptr; }

void InitializeIcuTimeZone()
{
    LOG(DEBUG) << "InitializeIcuTimeZone in MIVO.";
    std::unique_ptr<MIVO::Pexa::DateTimeFormatAdapter> format =
        MIVO::Pexa::MivoAdapterHelper::GetInstance()->CreateDateTimeFormatAdapter();
    if (!format) return;
    std::string zone = format->GetTimeZone();
    format.reset();
    // adoptDefault takes ownership of the new zone, so nothing is deleted here. For an identifier
    // ICU does not recognise, createTimeZone returns its unknown zone, which behaves as GMT.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
}

}  // namespace i18n
}  // namespace base

/*
 * Hands out the web adapters, each through an accessor that runs a small maker under one common
 * guard. The guard first asks the hooks whether the accessor is to yield null, then runs the maker
 * and turns an exception into a logged null, so callers must be ready for null from each accessor.
 * Accessors that return a unique_ptr give the adapter to the caller, while those that return a raw
 * pointer keep ownership on this side. The accessor's name is passed as a string that serves both
 * as the hook key and in the log line.
 */
#include "mivo_adapter_helper.h"

#include <new>

#include "event_handler_adapter_impl.h"
#include "factories.h"
#include "hooks.h"
#include "keystore_adapter_impl.h"
#include "log_adapter.h"
#include "resource_adapter_impl.h"
#include "settings.h"
#include "sysevent_adapter_impl.h"
#include "system_properties_adapter_impl.h"
#include "vsync_adapter_impl.h"
#include "web_data_base_adapter_impl.h"

namespace MIVO {
namespace Pexa {
namespace {

// Nothing may throw across the library: a failed allocation or any other
// exception inside a maker becomes a null adapter.
template <typename Maker>
auto Guarded(const char* accessor, Maker maker) -> decltype(maker())
{
    // Asked before the maker runs, so a nulled accessor creates nothing and logs nothing here.
    if (Hooks::IsNulled(accessor)) {
        return nullptr;
    }
    try {
        // Thrown inside the try block, so a simulated failure takes the same path as a real failed
        // allocation. The hook name is shared by all accessors rather than tied to one.
        if (Hooks::ShouldFail("helper.maker_throws")) {
            throw std::bad_alloc();
        }
        // The function's return type is that of the maker, which must therefore be something
        // nullptr converts to: here a unique_ptr or a raw pointer.
        return maker();
    } catch (...) {
        // The accessor name is the only detail logged; what the exception carried is dropped,
        // because catch (...) has no object to read it from.
        VuLogAdapter::PrintLog(LogLevelAdapter::ERROR, "WebAdapter", "%{public}s failed", accessor);
        return nullptr;
    }
}

}  // namespace

MivoAdapterHelper* MivoAdapterHelper::GetInstance()
{
    // One helper for the whole process, built on the first call under the language's thread-safe
    // static initialisation and never deleted, so the pointer stays valid until exit.
    static MivoAdapterHelper* instance = new MivoAdapterHelper();
    return instance;
}

// The pattern for the owning accessors: the maker from factories.h runs inside Guarded and the
// caller gets the unique_ptr. When renaming an accessor, change its string too, or the hook and
// the log will go by the old name.
std::unique_ptr<DisplayManagerAdapter> MivoAdapterHelper::CreateDisplayMgrAdapter()
{
    return Guarded("CreateDisplayMgrAdapter", [] { return MakeDisplayManagerAdapter(); });
}

std::unique_ptr<IMFAdapter> MivoAdapterHelper::CreateIMFAdapter()
{
    return Guarded("CreateIMFAdapter", [] { return MakeIMFAdapter(); });
}

std::unique_ptr<NetConnectAdapter> MivoAdapterHelper::CreateNetConnectAdapter()
{
    return Guarded("CreateNetConnectAdapter", [] { return MakeNetConnectAdapter(); });
}

std::unique_ptr<DateTimeFormatAdapter> MivoAdapterHelper::CreateDateTimeFormatAdapter()
{
    return Guarded("CreateDateTimeFormatAdapter", [] { return MakeDateTimeFormatAdapter(); });
}

std::unique_ptr<ClockboostClientAdapter> MivoAdapterHelper::CreateClockboostClientAdapter()
{
    return Guarded("CreateClockboostClientAdapter", [] { return MakeClockboostClientAdapter(); });
}

std::unique_ptr<ZODAdapter> MivoAdapterHelper::CreateZODAdapter()
{
    return Guarded("CreateZODAdapter", [] { return MakeZODAdapter(); });
}

std::unique_ptr<TessrunAdapter> MivoAdapterHelper::CreateTessrunAdapter()
{
    return Guarded("CreateTessrunAdapter", [] { return MakeTessrunAdapter(); });
}

std::unique_ptr<NativeImageAdapter> MivoAdapterHelper::CreateNativeImageAdapter()
{
    return Guarded("CreateNativeImageAdapter", [] { return MakeNativeImageAdapter(); });
}

// Each call runs the maker again, and the helper keeps no reference to the result; the adapter's
// lifetime is the caller's business.
std::unique_ptr<PlayerAdapter> MivoAdapterHelper::CreatePlayerAdapter()
{
    return Guarded("CreatePlayerAdapter", [] { return MakePlayerAdapter(); });
}

std::unique_ptr<ConsumerSurfaceAdapter> MivoAdapterHelper::CreateConsumerSurfaceAdapter()
{
    return Guarded("CreateConsumerSurfaceAdapter", [] { return MakeConsumerSurfaceAdapter(); });
}

std::unique_ptr<MediaCodecDecoderAdapter> MivoAdapterHelper::CreateMediaCodecDecoderAdapter()
{
    return Guarded("CreateMediaCodecDecoderAdapter", [] { return MakeMediaCodecDecoderAdapter(); });
}

std::unique_ptr<AudioRendererAdapter> MivoAdapterHelper::CreateAudioRendererAdapter()
{
    return Guarded("CreateAudioRendererAdapter", [] { return MakeAudioRendererAdapter(); });
}

std::unique_ptr<AudioCapturerAdapter> MivoAdapterHelper::CreateAudioCapturerAdapter()
{
    return Guarded("CreateAudioCapturerAdapter", [] { return MakeAudioCapturerAdapter(); });
}

std::unique_ptr<ScreenCaptureAdapter> MivoAdapterHelper::CreateScreenCaptureAdapter()
{
    return Guarded("CreateScreenCaptureAdapter", [] { return MakeScreenCaptureAdapter(); });
}

std::unique_ptr<BatteryMgrClientAdapter> MivoAdapterHelper::CreateBatteryClientAdapter()
{
    return Guarded("CreateBatteryClientAdapter", [] { return MakeBatteryClientAdapter(); });
}

// Returns an owned adapter despite the "Get" in its name, as do GetRootCertDataAdapter and
// GetEventHandlerAdapter.
std::unique_ptr<ResourceAdapter> MivoAdapterHelper::GetResourceAdapter(const std::string& hapPath)
{
    // Capturing hapPath by reference is fine because Guarded runs the lambda before it returns and
    // does not store it.
    return Guarded("GetResourceAdapter", [&]() -> std::unique_ptr<ResourceAdapter> {
        // An empty hapPath selects the package by the MIVO_WEB_PACKAGE setting; a path that is
        // given is used as it stands. The choice is made inside the lambda so that an exception
        // while building the strings also ends as null.
        std::string path = hapPath.empty()
                               ? Settings::Get("MIVO_WEB_PACKAGE", Settings::DevicePath("/data/storage/el1/bundle/entry.hap"))
                               : hapPath;
        return ResourceAdapterImpl::Open(path);
    });
}

std::unique_ptr<CertManagerAdapter> MivoAdapterHelper::GetRootCertDataAdapter()
{
    return Guarded("GetRootCertDataAdapter", [] { return MakeCertManagerAdapter(); });
}

std::unique_ptr<EventHandlerAdapter> MivoAdapterHelper::GetEventHandlerAdapter()
{
    // The stated return type makes Guarded return the interface pointer, since it takes its own
    // return type from the maker.
    return Guarded("GetEventHandlerAdapter",
                   []() -> std::unique_ptr<EventHandlerAdapter> { return EventHandlerAdapterImpl::Create(); });
}

// From here on the accessors return raw pointers to shared instances, which the caller must not
// delete. The guard still runs on each call, so the hook is asked again even after the instance
// exists.
VuTraceAdapter* MivoAdapterHelper::GetVuTraceAdapterInstance()
{
    return Guarded("GetVuTraceAdapterInstance", []() -> VuTraceAdapter* { return &VuTraceAdapterImpl::GetInstance(); });
}

VuSysEventAdapter* MivoAdapterHelper::GetVuSysEventAdapterInstance()
{
    return Guarded("GetVuSysEventAdapterInstance",
                   []() -> VuSysEventAdapter* { return &VuSysEventAdapterImpl::GetInstance(); });
}

SystemPropertiesAdapter* MivoAdapterHelper::GetSystemPropertiesInstance()
{
    return Guarded("GetSystemPropertiesInstance",
                   []() -> SystemPropertiesAdapter* { return &SystemPropertiesAdapterImpl::GetInstance(); });
}

VSyncAdapter* MivoAdapterHelper::GetVSyncAdapter()
{
    return Guarded("GetVSyncAdapter", []() -> VSyncAdapter* { return &VSyncAdapterImpl::GetInstance(); });
}

WindowAdapter* MivoAdapterHelper::GetWindowAdapterInstance()
{
    return Guarded("GetWindowAdapterInstance", [] { return WindowAdapterInstance(); });
}

PasteBoardClientAdapter* MivoAdapterHelper::GetPasteBoard()
{
    return Guarded("GetPasteBoard", [] { return PasteBoardInstance(); });
}

DatashareAdapter* MivoAdapterHelper::GetDatashareInstance()
{
    return Guarded("GetDatashareInstance", [] { return DatashareInstance(); });
}

KeystoreAdapter* MivoAdapterHelper::GetKeystoreAdapterInstance()
{
    return Guarded("GetKeystoreAdapterInstance",
                   []() -> KeystoreAdapter* { return &KeystoreAdapterImpl::GetInstance(); });
}

MivoWebDataBaseAdapter* MivoAdapterHelper::GetMivoWebDataBaseAdapterInstance()
{
    return Guarded("GetMivoWebDataBaseAdapterInstance",
                   []() -> MivoWebDataBaseAdapter* { return &MivoWebDataBaseAdapterImpl::GetInstance(); });
}

// The permission database has an implementation class and an instance of its own, apart from the
// one behind GetMivoWebDataBaseAdapterInstance.
WebPermissionDataBaseAdapter* MivoAdapterHelper::GetWebPermissionDataBaseInstance()
{
    return Guarded("GetWebPermissionDataBaseInstance",
                   []() -> WebPermissionDataBaseAdapter* { return &WebPermissionDataBaseAdapterImpl::GetInstance(); });
}

NetProxyAdapter* MivoAdapterHelper::GetNetProxyInstance()
{
    // The free function already returns a pointer, so the lambda needs neither the address
    // operator nor a stated return type, unlike the makers that call GetInstance on an
    // implementation class.
    return Guarded("GetNetProxyInstance", [] { return NetProxyInstance(); });
}

AccessTokenAdapter* MivoAdapterHelper::GetAccessTokenAdapterInstance()
{
    return Guarded("GetAccessTokenAdapterInstance", [] { return AccessTokenInstance(); });
}

InitWebAdapter* MivoAdapterHelper::GetInitWebAdapter()
{
    return Guarded("GetInitWebAdapter", [] { return InitWebInstance(); });
}

CameraManagerAdapter* MivoAdapterHelper::GetCameraManagerAdapter()
{
    return Guarded("GetCameraManagerAdapter", [] { return CameraManagerInstance(); });
}

PrintManagerAdapter* MivoAdapterHelper::GetPrintManagerInstance()
{
    return Guarded("GetPrintManagerInstance", [] { return PrintManagerInstance(); });
}

AudioSystemManagerAdapter* MivoAdapterHelper::GetAudioSystemManager()
{
    return Guarded("GetAudioSystemManager", [] { return AudioSystemManagerInstance(); });
}

}  // namespace Pexa
}  // namespace MIVO

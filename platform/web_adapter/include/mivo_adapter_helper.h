// The web adapter library's entry: one process-wide helper with a getter
// (shared adapter, not owned) or a factory (adapter owned by the caller)
// per platform service. Failures are results (null, false, a code); no
// call throws.
#ifndef MIVO_PEXA_MIVO_ADAPTER_HELPER_H
#define MIVO_PEXA_MIVO_ADAPTER_HELPER_H

#include <memory>
#include <string>

#include "ashmem_adapter.h"
#include "audio_capturer_adapter.h"
#include "audio_renderer_adapter.h"
#include "audio_system_manager_adapter.h"
#include "battery_mgr_client_adapter.h"
#include "camera_manager_adapter.h"
#include "cert_mgr_adapter.h"
#include "datashare_adapter.h"
#include "date_time_format_adapter.h"
#include "display_manager_adapter.h"
#include "event_handler_adapter.h"
#include "imf_adapter.h"
#include "keystore_adapter.h"
#include "location_adapter.h"
#include "log_adapter.h"
#include "media_codec_decoder_adapter.h"
#include "media_player_adapter.h"
#include "native_image_adapter.h"
#include "net_connect_adapter.h"
#include "net_proxy_adapter.h"
#include "pasteboard_client_adapter.h"
#include "print_manager_adapter.h"
#include "resource_adapter.h"
#include "screen_capture_adapter.h"
#include "service_adapters.h"
#include "sysevent_adapter.h"
#include "system_properties_adapter.h"
#include "tessrun_adapter.h"
#include "vsync_adapter.h"
#include "web_data_base_adapter.h"
#include "zentri_adapter.h"
#include "window_adapter.h"

namespace MIVO {
namespace Pexa {

class MivoAdapterHelper {
public:
    // Never released.
    static MivoAdapterHelper* GetInstance();
    MivoAdapterHelper(const MivoAdapterHelper&) = delete;
    MivoAdapterHelper& operator=(const MivoAdapterHelper&) = delete;

    // Owned by the caller; null on failure.
    std::unique_ptr<DisplayManagerAdapter> CreateDisplayMgrAdapter();
    std::unique_ptr<IMFAdapter> CreateIMFAdapter();
    std::unique_ptr<NetConnectAdapter> CreateNetConnectAdapter();
    std::unique_ptr<DateTimeFormatAdapter> CreateDateTimeFormatAdapter();
    std::unique_ptr<ClockboostClientAdapter> CreateClockboostClientAdapter();
    std::unique_ptr<ZODAdapter> CreateZODAdapter();
    std::unique_ptr<TessrunAdapter> CreateTessrunAdapter();
    std::unique_ptr<NativeImageAdapter> CreateNativeImageAdapter();
    // Null where the media framework cannot start.
    std::unique_ptr<PlayerAdapter> CreatePlayerAdapter();
    std::unique_ptr<ConsumerSurfaceAdapter> CreateConsumerSurfaceAdapter();
    std::unique_ptr<MediaCodecDecoderAdapter> CreateMediaCodecDecoderAdapter();
    std::unique_ptr<AudioRendererAdapter> CreateAudioRendererAdapter();
    std::unique_ptr<AudioCapturerAdapter> CreateAudioCapturerAdapter();
    std::unique_ptr<ScreenCaptureAdapter> CreateScreenCaptureAdapter();
    std::unique_ptr<BatteryMgrClientAdapter> CreateBatteryClientAdapter();

    // Owned by the caller although named Get*.
    // The package at path ("" : the current application's package,
    // MIVO_WEB_PACKAGE); null when it is not a readable zip.
    std::unique_ptr<ResourceAdapter> GetResourceAdapter(const std::string& hapPath = "");
    std::unique_ptr<CertManagerAdapter> GetRootCertDataAdapter();
    std::unique_ptr<EventHandlerAdapter> GetEventHandlerAdapter();

    // Process-wide; null only when the test face says so (or, for the
    // keystore and the data bases, when their storage cannot be opened).
    VuTraceAdapter* GetVuTraceAdapterInstance();
    VuSysEventAdapter* GetVuSysEventAdapterInstance();
    SystemPropertiesAdapter* GetSystemPropertiesInstance();
    VSyncAdapter* GetVSyncAdapter();
    WindowAdapter* GetWindowAdapterInstance();
    PasteBoardClientAdapter* GetPasteBoard();
    DatashareAdapter* GetDatashareInstance();
    KeystoreAdapter* GetKeystoreAdapterInstance();
    MivoWebDataBaseAdapter* GetMivoWebDataBaseAdapterInstance();
    WebPermissionDataBaseAdapter* GetWebPermissionDataBaseInstance();
    NetProxyAdapter* GetNetProxyInstance();
    AccessTokenAdapter* GetAccessTokenAdapterInstance();
    InitWebAdapter* GetInitWebAdapter();
    CameraManagerAdapter* GetCameraManagerAdapter();
    PrintManagerAdapter* GetPrintManagerInstance();
    AudioSystemManagerAdapter* GetAudioSystemManager();

private:
    MivoAdapterHelper() = default;
};

}  // namespace Pexa
}  // namespace MIVO

#endif  // MIVO_PEXA_MIVO_ADAPTER_HELPER_H

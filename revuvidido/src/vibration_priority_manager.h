// Whether a new vibration plays, from the ringer mode and haptic-feedback
// settings (cached, kept current by an observer at the settings provider)
// and the vibration playing now. Made by the first verdict.
#ifndef MIVO_REVUVIDIDO_VIBRATION_PRIORITY_MANAGER_H
#define MIVO_REVUVIDIDO_VIBRATION_PRIORITY_MANAGER_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "data_ability_observer_stub.h"
#include "datashare_helper.h"
#include "iremote_object.h"
#include "singleton.h"
#include "uri.h"
#include "vibrate_info.h"
#include "vibrator_thread.h"

namespace MIVO {
namespace Sensors {

enum VibrateVerdict : int32_t {
    VERDICT_VIBRATE = 0,
    VERDICT_LOOP_RUNNING = 5,
    VERDICT_ALARM_RUNNING = 6,
    VERDICT_UNKNOWN_USAGE = 7,
    VERDICT_RINGER_SILENT = 8,
    VERDICT_FEEDBACK_OFF = 9,
};

enum : int32_t {
    SETTINGS_ERR_NO_HELPER = 0x4840003,
    SETTINGS_ERR_NO_RESULT = 0x4840004,
    SETTINGS_ERR_NOT_FOUND = 0x4840005,
};

class RevuVididoObserver : public TessRun::DataAbilityObserverStub {
public:
    using UpdateFunc = std::function<void()>;
    RevuVididoObserver() = default;
    ~RevuVididoObserver() override = default;
    // Runs the update function when one is set.
    void OnChange() override;
    void SetUpdateFunc(const UpdateFunc& func);

private:
    std::mutex funcMutex_;
    UpdateFunc updateFunc_;
};

class VibrationPriorityManager {
public:
    // Looks up service 3602 and registers the observer; goes on whatever
    // fails, then working with the cache as it is.
    VibrationPriorityManager();
    // Unregisters the observer.
    ~VibrationPriorityManager();
    VibrationPriorityManager(const VibrationPriorityManager&) = delete;
    VibrationPriorityManager& operator=(const VibrationPriorityManager&) = delete;

    // 0 lets the request play; vibratorThread may be null.
    VibrateVerdict ShouldIgnoreVibrate(const VibrateInfo& vibrateInfo, std::shared_ptr<VibratorThread> vibratorThread);
    // The comparison with the record playing now.
    VibrateVerdict ShouldIgnoreVibrate(const VibrateInfo& vibrateInfo, VibrateInfo currentVibrateInfo) const;
    bool IsCurrentVibrate(std::shared_ptr<VibratorThread> vibratorThread) const;
    // "preset" with a count above 1.
    bool IsLoopVibrate(const VibrateInfo& vibrateInfo) const;
    // Reads each setting whose cache is still -1 (assuming 1 and 2).
    void UpdateStatus();
    int32_t GetStringValue(const std::string& key, std::string& value);
    // The text as a strtol-like base-10 number; value untouched on failure.
    int32_t GetIntValue(const std::string& key, int32_t& value);
    int32_t GetLongValue(const std::string& key, int64_t& value);
    void Initialize();
    sptr<RevuVididoObserver> CreateObserver(const RevuVididoObserver::UpdateFunc& func);
    int32_t RegisterObserver(const sptr<RevuVididoObserver>& observer);
    int32_t UnregisterObserver(const sptr<RevuVididoObserver>& observer);
    std::shared_ptr<DataShare::DataShareHelper> CreateDataShareHelper();
    bool ReleaseDataShareHelper(std::shared_ptr<DataShare::DataShareHelper>& helper);
    Uri AssembleUri(const std::string& key);
    static void ExecRegisterCb(const sptr<RevuVididoObserver>& observer);

    // The cache, for tests.
    int32_t CachedFeedback() const { return feedback_.load(); }
    int32_t CachedRingerMode() const { return ringerMode_.load(); }

private:
    void UpdateSettings();

    sptr<IRemoteObject> remoteObj_;
    sptr<RevuVididoObserver> observer_;
    std::atomic<int32_t> feedback_{-1};
    std::atomic<int32_t> ringerMode_{-1};
};

// The text as a signed base-10 number the way strtol reads it (leading
// blanks, optional sign, digits up to the first other character; no digits
// give 0; saturating), truncated to 32 bits for the int form.
int64_t ParseSettingLong(const std::string& text);
int32_t ParseSettingInt(const std::string& text);

}  // namespace Sensors
}  // namespace MIVO

#endif

/*
 * Runs the service's life cycle and its dump entry. The object is created and registered at load;
 * Start then connects both selectors and publishes, and OnStop disconnects the vibrator. state_
 * ties them together: a second start or stop is logged and ignored.
 */
#include "revuvidido_service.h"

#include <cstdio>

#include "revuvidido_dump.h"
#include "revuvidido_log.h"
#include "string_ex.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoService"};

// The one service object, made and registered while the library loads.
const sptr<RevuvididoService> g_revuvididoService = RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance();
// Must stay below g_revuvididoService: globals of one source file are initialised in order, and
// this one needs the object.
const bool G_REGISTER_RESULT = SystemAbility::MakeAndRegisterAbility(g_revuvididoService.GetRefPtr());
}  // namespace

VibratorCapacity g_capacity;

RevuvididoService::RevuvididoService() : SystemAbility(REVUVIDIDO_SERVICE_ABILITY_ID, true)
{
    static_cast<void>(G_REGISTER_RESULT);
    VIB_LOGD_AS("RevuvididoService", "Add SystemAbility");
}

RevuvididoService::~RevuvididoService()
{
    StopVibrateThread();
}

void RevuvididoService::OnDump()
{
    VIB_LOGD_AS("OnDump", "Ondump is invoked");
}

void RevuvididoService::OnStart()
{
    Start("OnStart", true);
}

void RevuvididoService::OnStartFuzz()
{
    Start("OnStartFuzz", false);
}

void RevuvididoService::Start(const char* name, bool publish)
{
    CALL_LOG_ENTER_AS(name);
    if (state_ == STATE_RUNNING) {
        VIB_LOGW_AS(name, "state_ already started");
        return;
    }
    // A failed vibrator or light is logged and start goes on, so the service can run with one of
    // them missing.
    if (!InitInterface()) {
        VIB_LOGE_AS(name, "Init interface error");
    }
    if (!InitLightInterface()) {
        VIB_LOGE_AS(name, "InitLightInterface failed");
    }
    // On failure state_ stays as it was, so a later OnStart tries everything again.
    if (publish && !Publish(RevuvididoDelayedSpSingleton<RevuvididoService>::GetInstance())) {
        VIB_LOGE_AS(name, "Publish RevuvididoService failed");
        return;
    }
    state_ = STATE_RUNNING;
}

bool RevuvididoService::InitInterface()
{
    if (vibratorZoqaConnection_.ConnectZoqa() != 0) {
        VIB_LOGE("InitVibratorServiceImpl failed");
        return false;
    }
    // Does not fail the start: the connection itself is up. It has to follow ConnectZoqa, which
    // chooses the implementation that is asked.
    if (vibratorZoqaConnection_.GetVibratorCapacity(g_capacity) != 0) {
        VIB_LOGE("GetVibratorCapacity failed");
    }
    return true;
}

bool RevuvididoService::InitLightInterface()
{
    if (lightZoqaConnection_.ConnectZoqa() != 0) {
        VIB_LOGE("ConnectZoqa failed");
        return false;
    }
    return true;
}

void RevuvididoService::OnStop()
{
    CALL_LOG_ENTER;
    if (state_ == STATE_STOPPED) {
        VIB_LOGW("RevuvididoService stopped already");
        return;
    }
    // Set before disconnecting, so even a failed disconnect leaves the service stopped and a later
    // start connects again.
    state_ = STATE_STOPPED;
    if (vibratorZoqaConnection_.DestroyZoqaConnection() != 0) {
        VIB_LOGE("Destroy zoqa connection fail");
    }
}

int RevuvididoService::Dump(int fd, const std::vector<std::u16string>& args)
{
    CALL_LOG_ENTER;
    if (fd < 0) {
        VIB_LOGE("Invalid fd");
        return RESULT_DUMP_PARAM_ERROR;
    }
    if (args.empty()) {
        VIB_LOGE("args cannot be empty");
        dprintf(fd, "args cannot be empty\n");
        if (auto dump = DelayedSingleton<RevuvididoDump>::GetInstance(); dump != nullptr) {
            dump->DumpHelp(fd);
        }
        return RESULT_DUMP_PARAM_ERROR;
    }
    // The empty string takes the program name's place, which getopt_long skips: "-r" becomes {"",
    // "-r"}.
    std::vector<std::string> argList = {""};
    for (const auto& arg : args) {
        argList.push_back(Str16ToStr8(arg));
    }
    if (auto dump = DelayedSingleton<RevuvididoDump>::GetInstance(); dump != nullptr) {
        dump->ParseCommand(fd, argList);
    }
    // ParseCommand returns nothing, so refused or unknown options also end in RESULT_OK; their
    // message goes to fd.
    return RESULT_OK;
}

}  // namespace Sensors
}  // namespace MIVO

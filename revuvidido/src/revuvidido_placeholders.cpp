// The requests behind the stub, the play thread's stop, the light list and
// the dump parser are not built yet: each logs one line and answers -1
// (an empty list, nothing for the help).
#include "revuvidido_dump.h"
#include "revuvidido_log.h"
#include "revuvidido_service.h"

namespace MIVO {
namespace Sensors {
namespace {
constexpr VuviewDFX::VuLogLabel LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoService"};
constexpr VuviewDFX::VuLogLabel DUMP_LABEL = {LOG_CORE, REVUVIDIDO_LOG_DOMAIN, "RevuvididoDump"};
}  // namespace

#define NOT_BUILT() VIB_LOGE("not available yet")

int32_t RevuvididoService::Vibrate(int32_t, int32_t, int32_t)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::PlayVibratorEffect(int32_t, const std::string&, int32_t, int32_t)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::PlayVibratorCustom(int32_t, const RawFileDescriptor&, int32_t, const VibrateParameter&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::StopVibrator(int32_t)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::StopVibrator(int32_t, const std::string&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::IsSupportEffect(const std::string&, bool&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

std::vector<LightInfoIPC> RevuvididoService::GetLightList()
{
    NOT_BUILT();
    return {};
}

bool RevuvididoService::InitLightList()
{
    NOT_BUILT();
    return false;
}

int32_t RevuvididoService::TurnOn(int32_t, const LightColor&, const LightAnimationIPC&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::TurnOff(int32_t)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::GetDelayTime(int32_t&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

int32_t RevuvididoService::PlayPattern(const VibratePattern&, int32_t, const VibrateParameter&)
{
    NOT_BUILT();
    return RESULT_ERROR;
}

void RevuvididoService::StopVibrateThread()
{
    // No play thread exists yet.
}

void RevuvididoDump::DumpHelp(int32_t fd)
{
    static_cast<void>(fd);
}

void RevuvididoDump::ParseCommand(int32_t fd, const std::vector<std::string>& args)
{
    static_cast<void>(fd);
    VuviewDFX::VuLog::Error(DUMP_LABEL, "in %{public}s not available yet, %{public}zu arguments", "ParseCommand",
                            args.size());
}

}  // namespace Sensors
}  // namespace MIVO

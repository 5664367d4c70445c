// light_hal_sim: serves the light interface 1.0 under
// "mivo.zoqa.light.v1_0.ILightInterface" from configured lights.
//
//   light_hal_sim [--lights ID:NAME:NUMBER:TYPE,...] [--log FILE]
//                 [--list-fails CODE] [--exit-after-ms N]
//
// Default lights: "1:light_sim:3:1". --log appends one line per call with
// the state of every light after it ("on" with colour and flash, "off").
// --list-fails makes GetLightInfo answer CODE. Switching an unknown light
// answers -2. "registered pid N" on stdout once registered.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "iservice_registry.h"
#include "string_ex.h"
#include "v1_0/ilight_interface.h"
#include "zoqa/zoqa_object.h"
#include "zoqa/zoqa_service_manager.h"

namespace {
using namespace MIVO;
using namespace MIVO::ZOQA;
using namespace MIVO::ZOQA::Light::V1_0;

// Simulates the light hardware in memory and offers it as a service. main parses the options,
// builds a SimLight from the configured lights, wraps it in a stub, registers that under the
// interface descriptor and then only waits. Calls take the mutex, check the light against the
// fixed list, update the map of lit lights and log the resulting state. The log has to be open
// before registration, since calls may arrive from then on.
class SimLight : public ILightInterface {
public:
    SimLight(std::vector<HdfLightInfo> lights, FILE* log, int32_t listResult)
        : lights_(std::move(lights)), log_(log), listResult_(listResult)
    {
    }

    int32_t GetLightInfo(std::vector<HdfLightInfo>& info) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Logged before the configured failure is checked, so failing calls appear too; 0 stands
        // in for a light id here.
        Log("GetLightInfo", 0);
        if (listResult_ != 0) {
            return listResult_;
        }
        info = lights_;
        return 0;
    }
    int32_t TurnOnLight(int32_t lightId, const HdfLightEffect& effect) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Known(lightId)) {
            // A refused call is logged as well, and its line shows the states unchanged.
            Log("TurnOnLight", lightId);
            return -2;
        }
        // Switching on a light that is already on replaces its effect.
        on_[lightId] = effect;
        Log("TurnOnLight", lightId);
        return 0;
    }
    int32_t TurnOffLight(int32_t lightId) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!Known(lightId)) {
            Log("TurnOffLight", lightId);
            return -2;
        }
        // Erasing a light that is already off does nothing, and the call still answers 0.
        on_.erase(lightId);
        Log("TurnOffLight", lightId);
        return 0;
    }

private:
    bool Known(int32_t lightId) const
    {
        for (const auto& light : lights_) {
            if (light.lightId == lightId) {
                return true;
            }
        }
        return false;
    }
    // The caller must hold mutex_, as this reads on_. With the default light switched on in colour
    // 5 without flashing, the line is "TurnOnLight 1: 1=on/5/0/0/0"; after switching off,
    // "TurnOffLight 1: 1=off".
    void Log(const char* call, int32_t lightId)
    {
        if (log_ == nullptr) {
            return;
        }
        std::ostringstream line;
        line << call << ' ' << lightId << ':';
        for (const auto& light : lights_) {
            auto it = on_.find(light.lightId);
            line << ' ' << light.lightId << '=';
            if (it == on_.end()) {
                line << "off";
            } else {
                line << "on/" << it->second.lightColor << '/' << it->second.flashEffect.flashMode << '/'
                     << it->second.flashEffect.onTime << '/' << it->second.flashEffect.offTime;
            }
        }
        fprintf(log_, "%s\n", line.str().c_str());
        // Flushed per line because the process ends through _exit, which discards buffered output.
        fflush(log_);
    }

    std::mutex mutex_;
    const std::vector<HdfLightInfo> lights_;
    FILE* log_;
    const int32_t listResult_;
    // Holds only lights that are on; a missing key means off. Keys are ids that passed Known.
    std::map<int32_t, HdfLightEffect> on_;
};

// Splits at commas, then colons: "1:light_sim:3:1" gives id 1, name light_sim, number 3, type 1.
// An item with fewer than four fields fails, and lights may then already hold earlier items.
// Numbers go through atoi, so text without digits becomes 0.
bool ParseLights(const std::string& text, std::vector<HdfLightInfo>& lights)
{
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::stringstream fields(item);
        std::string id, name, number, type;
        if (!std::getline(fields, id, ':') || !std::getline(fields, name, ':') || !std::getline(fields, number, ':') ||
            !std::getline(fields, type, ':') || name.empty() || name.size() > MAX_LIGHT_NAME) {
            return false;
        }
        HdfLightInfo light;
        light.lightName = name;
        light.lightId = std::atoi(id.c_str());
        light.lightNumber = std::atoi(number.c_str());
        light.lightType = std::atoi(type.c_str());
        lights.push_back(light);
    }
    return !lights.empty() && lights.size() <= MAX_LIGHT_COUNT;
}

int Usage()
{
    fprintf(stderr,
            "usage: light_hal_sim [--lights ID:NAME:NUMBER:TYPE,...] [--log FILE] [--list-fails CODE]"
            " [--exit-after-ms N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string lightText = "1:light_sim:3:1";
    std::string logPath;
    int32_t listResult = 0;
    // Negative means run until a signal; 0 exits right after registration.
    long exitAfterMs = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so an argument in last place without one is an error
        // whatever it is.
        if (i + 1 >= argc) {
            return Usage();
        }
        std::string value = argv[++i];
        if (arg == "--lights") {
            lightText = value;
        } else if (arg == "--log") {
            logPath = value;
        } else if (arg == "--list-fails") {
            listResult = static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10));
        } else if (arg == "--exit-after-ms") {
            exitAfterMs = std::strtol(value.c_str(), nullptr, 10);
        } else {
            return Usage();
        }
    }
    std::vector<HdfLightInfo> lights;
    if (!ParseLights(lightText, lights)) {
        fprintf(stderr, "light_hal_sim: bad light list %s\n", lightText.c_str());
        return 2;
    }
    FILE* log = nullptr;
    // fopen runs only when a path was given. Append mode keeps lines from earlier runs.
    if (!logPath.empty() && (log = fopen(logPath.c_str(), "a")) == nullptr) {
        fprintf(stderr, "light_hal_sim: cannot open %s\n", logPath.c_str());
        return 2;
    }
    // _exit may be called from a signal handler, unlike exit, which runs cleanup code.
    signal(SIGTERM, [](int) { _exit(0); });
    sptr<SimLight> sim(new SimLight(std::move(lights), log, listResult));
    sptr<IRemoteObject> stub = ZoqaObjCast<ILightInterface>(sptr<ILightInterface>(sim.GetRefPtr()));
    std::string name = Str16ToStr8(ILightInterface::GetDescriptor());
    int32_t added = ZoqaServiceManager::AddServiceWhenFree(name, stub);
    if (added != 0) {
        fprintf(stderr, "light_hal_sim: cannot register: %d\n", added);
        return 1;
    }
    printf("registered pid %d\n", static_cast<int>(getpid()));
    // A piped stdout is block-buffered, so without this a waiting process would not see the line.
    fflush(stdout);
    if (exitAfterMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(exitAfterMs));
        _exit(0);
    }
    // pause returns after a handled signal, hence the loop.
    for (;;) {
        pause();
    }
}

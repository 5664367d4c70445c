// Usage: PROGRAM [--token TEXT] [--repeat N] [--reply KIND] CODE FIELD...
//   FIELD: i32:N  i64:N  u32:N  str:TEXT  bool:0|1  fd:PATH  param:I,F,R
//          anim:MODE,ON,OFF  pattern:START[;TAG,TIME,DUR,INT,FREQ,IDX]...
//   KIND:  none (default)  bool  i32  lights
// light_cli also takes: list | on ID [COLOR MODE ONTIME OFFTIME] | off ID.
// vibrator_cli also takes, each with [--usage U] (default 0):
//   vibrate MS | effect NAME [--count N] | custom FILE [--intensity I]
//   [--frequency F] | stop [MODE] | support EFFECT | delay
// Each request prints "result N"; the reply fields follow on their own
// lines ("state true", "delay 10", "light lightId:1, ...").
#include "cli_common.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "iservice_registry.h"
#include "light_infos.h"
#include "message_option.h"
#include "message_parcel.h"
#include "revuvidido/i_revuvidido_service.h"
#include "string_ex.h"
#include "vibrator_infos.h"

namespace revuvidido_cli {
namespace {
using namespace MIVO;
using namespace MIVO::Sensors;

std::vector<int32_t> Numbers(const std::string& text, char separator)
{
    std::vector<int32_t> numbers;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, separator)) {
        numbers.push_back(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
    }
    return numbers;
}

bool WriteField(MessageParcel& data, const std::string& field)
{
    size_t colon = field.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    std::string kind = field.substr(0, colon);
    std::string value = field.substr(colon + 1);
    if (kind == "i32") {
        return data.WriteInt32(static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 10)));
    }
    if (kind == "i64") {
        return data.WriteInt64(std::strtoll(value.c_str(), nullptr, 10));
    }
    if (kind == "u32") {
        return data.WriteUint32(static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
    }
    if (kind == "str") {
        return data.WriteString(value);
    }
    if (kind == "bool") {
        return data.WriteBool(value == "1" || value == "true");
    }
    if (kind == "fd") {
        int fd = open(value.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            fprintf(stderr, "cannot open %s\n", value.c_str());
            return false;
        }
        bool written = data.WriteFileDescriptor(fd);
        close(fd);
        return written;
    }
    if (kind == "param") {
        std::vector<int32_t> numbers = Numbers(value, ',');
        if (numbers.size() != 3) {
            return false;
        }
        return VibrateParameter{numbers[0], numbers[1], numbers[2]}.Marshalling(data);
    }
    if (kind == "anim") {
        std::vector<int32_t> numbers = Numbers(value, ',');
        return numbers.size() == 3 && LightAnimationIPC(numbers[0], numbers[1], numbers[2]).Marshalling(data);
    }
    if (kind == "pattern") {
        std::stringstream parts(value);
        std::string part;
        VibratePattern pattern;
        std::getline(parts, part, ';');
        pattern.startTime = static_cast<int32_t>(std::strtol(part.c_str(), nullptr, 10));
        while (std::getline(parts, part, ';')) {
            std::vector<int32_t> numbers = Numbers(part, ',');
            if (numbers.size() != 6) {
                return false;
            }
            pattern.events.push_back({numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], {}});
        }
        return pattern.Marshalling(data);
    }
    return false;
}

void PrintReply(const std::string& kind, MessageParcel& reply)
{
    if (kind == "bool") {
        bool state = false;
        if (reply.ReadBool(state)) {
            printf("state %s\n", state ? "true" : "false");
        }
    } else if (kind == "i32") {
        int32_t value = 0;
        if (reply.ReadInt32(value)) {
            printf("delay %d\n", value);
        }
    } else if (kind == "lights") {
        uint32_t count = 0;
        if (!reply.ReadUint32(count)) {
            return;
        }
        printf("count %u\n", count);
        for (uint32_t i = 0; i < count; ++i) {
            std::unique_ptr<LightInfoIPC> info(LightInfoIPC::Unmarshalling(reply));
            if (info == nullptr) {
                printf("light invalid\n");
                return;
            }
            printf("light %s\n", info->ToString().c_str());
        }
    }
}

// The value after --name in args (def when absent).
std::string Option(const std::vector<std::string>& args, const std::string& name, const std::string& def)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--" + name) {
            return args[i + 1];
        }
    }
    return def;
}

// The request of a vibrator shorthand, or the arguments unchanged.
std::vector<std::string> VibratorShorthand(const std::vector<std::string>& args, std::string& replyKind)
{
    const std::string usage = "i32:" + Option(args, "usage", "0");
    const std::string& verb = args[0];
    if (verb == "vibrate" && args.size() >= 2) {
        return {"0", "i32:0", "i32:" + args[1], usage};
    }
    if (verb == "effect" && args.size() >= 2) {
        return {"1", "i32:0", "str:" + args[1], "i32:" + Option(args, "count", "1"), usage};
    }
    if (verb == "custom" && args.size() >= 2) {
        struct stat st = {};
        long long size = stat(args[1].c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
        return {"2", "i32:0", usage,
                "param:" + Option(args, "intensity", "100") + "," + Option(args, "frequency", "0") + ",0", "i64:0",
                "i64:" + std::to_string(size), "fd:" + args[1]};
    }
    if (verb == "stop") {
        if (args.size() >= 2 && args[1].rfind("--", 0) != 0) {
            return {"4", "i32:0", "str:" + args[1]};
        }
        return {"3", "i32:0"};
    }
    if (verb == "support" && args.size() >= 2) {
        replyKind = "bool";
        return {"5", "str:" + args[1]};
    }
    if (verb == "delay") {
        replyKind = "i32";
        return {"10"};
    }
    return args;
}

int Usage(const char* program)
{
    fprintf(stderr, "usage: %s [--token TEXT] [--repeat N] [--reply none|bool|i32|lights] CODE FIELD...\n", program);
    return 2;
}
}  // namespace

int Run(const char* program, const std::vector<std::string>& argsIn, bool lightShorthands)
{
    std::vector<std::string> args = argsIn;
    std::u16string token = IRevuvididoService::GetDescriptor();
    int repeat = 1;
    std::string replyKind = "none";
    size_t i = 0;
    for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
        if (args[i] == "--token") {
            token = Str8ToStr16(args[i + 1]);
        } else if (args[i] == "--repeat") {
            repeat = std::atoi(args[i + 1].c_str());
        } else if (args[i] == "--reply") {
            replyKind = args[i + 1];
        } else {
            return Usage(program);
        }
    }
    args.erase(args.begin(), args.begin() + static_cast<long>(i));
    if (args.empty()) {
        return Usage(program);
    }
    if (lightShorthands) {
        if (args[0] == "list") {
            args = {"6"};
            replyKind = "lights";
        } else if (args[0] == "on" && args.size() == 6) {
            args = {"7", "i32:" + args[1], "i32:" + args[2], "anim:" + args[3] + "," + args[4] + "," + args[5]};
        } else if (args[0] == "on" && args.size() == 2) {
            args = {"7", "i32:" + args[1], "i32:0", "anim:0,0,0"};
        } else if (args[0] == "off" && args.size() == 2) {
            args = {"8", "i32:" + args[1]};
        }
    }
    if (!lightShorthands) {
        args = VibratorShorthand(args, replyKind);
    }
    char* end = nullptr;
    uint32_t code = static_cast<uint32_t>(std::strtoul(args[0].c_str(), &end, 10));
    if (end == args[0].c_str() || *end != '\0') {
        return Usage(program);
    }
    sptr<ISystemAbilityManager> registry = SystemAbilityManagerClient::GetInstance().GetSystemAbilityManager();
    sptr<IRemoteObject> service = registry == nullptr ? nullptr : registry->GetSystemAbility(REVUVIDIDO_SERVICE_ABILITY_ID);
    if (service == nullptr) {
        fprintf(stderr, "%s: service %d not found\n", program, REVUVIDIDO_SERVICE_ABILITY_ID);
        return 1;
    }
    for (int n = 0; n < repeat; ++n) {
        MessageParcel data;
        MessageParcel reply;
        MessageOption option;
        data.WriteInterfaceToken(token);
        for (size_t f = 1; f < args.size(); ++f) {
            if (!WriteField(data, args[f])) {
                fprintf(stderr, "%s: bad field %s\n", program, args[f].c_str());
                return 2;
            }
        }
        int result = service->SendRequest(code, data, reply, option);
        printf("result %d\n", result);
        if (result == 0) {
            PrintReply(replyKind, reply);
        }
    }
    fflush(stdout);
    return 0;
}

}  // namespace revuvidido_cli

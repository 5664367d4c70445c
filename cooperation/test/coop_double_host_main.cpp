// coop_double_host for the tests: the device-status host serving this
// build's plug-in parts directly, with the recording double of the state
// machine (coop_host loads the plug-in itself). Client requests become
// event-manager and hot-area records; scenario steps from coop_ctl drive
// the plug-in's reports and queries.
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "coop_host.h"
#include "coordination_device_manager.h"
#include "coordination_event_manager.h"
#include "coordination_hot_area.h"
#include "pointer_event.h"

namespace {

using namespace MIVO;
using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;
using EventInfo = CoordinationEventManager::EventInfo;

constexpr int32_t BAD_REQUEST = -22;

bool ParseInt(const std::string& text, int32_t& value)
{
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

std::string Join(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words) {
        text += (text.empty() ? "" : " ") + word;
    }
    return text;
}

class CooperationGlue : public IHostPlugin {
public:
    void Start(HostContext& context) override
    {
        context_ = &context;
        CooEvent->SetIContext(&context);
        CooDevMgr->Init();
    }

    int32_t OnRequest(const std::shared_ptr<StreamSession>& session, NetPacket& request, std::string& text) override
    {
        switch (request.GetMsgId()) {
            case MessageId::MSG_REGISTER_COORDINATION_LISTENER:
            case MessageId::MSG_UNREGISTER_COORDINATION_LISTENER: {
                sptr<EventInfo> event = new EventInfo();
                event->session = session;
                if (request.GetMsgId() == MessageId::MSG_REGISTER_COORDINATION_LISTENER) {
                    event->messageId = MessageId::MSG_COORDINATION_LISTENER;
                    CooEvent->AddCoordinationEvent(event);
                } else {
                    CooEvent->RemoveCoordinationEvent(event);
                }
                return 0;
            }
            case MessageId::MSG_COORDINATION_REQUEST: {
                int32_t type = 0;
                int32_t userData = 0;
                request >> type >> userData;
                if (request.ChkRWError() || type < CoordinationEventManager::EVENT_ENABLE ||
                    type > CoordinationEventManager::EVENT_STATE) {
                    text = "error: bad request";
                    return BAD_REQUEST;
                }
                sptr<EventInfo> event = new EventInfo();
                event->type = static_cast<CoordinationEventManager::EventType>(type);
                event->session = session;
                event->messageId = type == CoordinationEventManager::EVENT_STATE ? MessageId::MSG_COORDINATION_STATE
                                                                                : MessageId::MSG_COORDINATION_RESULT;
                event->userData = userData;
                CooEvent->AddCoordinationEvent(event);
                return 0;
            }
            case MessageId::MSG_REGISTER_HOT_AREA_LISTENER:
            case MessageId::MSG_UNREGISTER_HOT_AREA_LISTENER: {
                sptr<CoordinationHotArea::HotAreaInfo> info = new CoordinationHotArea::HotAreaInfo();
                info->session = session;
                info->messageId = MessageId::MSG_HOT_AREA;
                if (request.GetMsgId() == MessageId::MSG_REGISTER_HOT_AREA_LISTENER) {
                    HotAreaMgr->AddHotAreaListener(info);
                } else {
                    HotAreaMgr->RemoveHotAreaListener(info);
                }
                return 0;
            }
            case MessageId::MSG_CTL_COMMAND: {
                // Every step answers with a text: a query's value, else the
                // step's result.
                bool hasText = false;
                int32_t result = Command(request, text, hasText);
                if (!hasText && text.rfind("error: ", 0) != 0) {
                    text = std::to_string(result);
                }
                return result;
            }
            default:
                text = "error: unknown message " + std::to_string(static_cast<int32_t>(request.GetMsgId()));
                return BAD_REQUEST;
        }
    }

    void OnSessionLost(const std::shared_ptr<StreamSession>& session) override
    {
        sptr<EventInfo> event = new EventInfo();
        event->session = session;
        CooEvent->RemoveCoordinationEvent(event);
        sptr<CoordinationHotArea::HotAreaInfo> info = new CoordinationHotArea::HotAreaInfo();
        info->session = session;
        HotAreaMgr->RemoveHotAreaListener(info);
    }

private:
    int32_t Command(NetPacket& request, std::string& text, bool& hasText)
    {
        uint32_t count = 0;
        request >> count;
        std::vector<std::string> words;
        for (uint32_t i = 0; i < count && i < 16 && !request.ChkRWError(); ++i) {
            std::string word;
            request >> word;
            words.push_back(word);
        }
        if (request.ChkRWError() || words.empty() || words.size() != count) {
            text = "error: malformed step";
            return BAD_REQUEST;
        }
        const std::string& step = words[0];
        std::vector<int32_t> numbers;
        for (size_t i = 1; i < words.size(); ++i) {
            int32_t value = 0;
            if (ParseInt(words[i], value)) {
                numbers.push_back(value);
            }
        }
        auto device = CooDevMgr;
        auto events = CooEvent;
        bool allNumbers = numbers.size() == words.size() - 1;
        auto netId = [&words](size_t at) { return words.size() > at ? words[at] : std::string(); };
        if (step == "dhid" && words.size() == 2 && allNumbers) {
            text = device->GetDhid(numbers[0]);
            hasText = true;
            return 0;
        }
        if (step == "dhids" && words.size() == 2 && allNumbers) {
            text = Join(device->GetCoordinationDhids(numbers[0]));
            hasText = true;
            return 0;
        }
        if (step == "origin" && words.size() == 2 && allNumbers) {
            text = device->GetOriginNetworkId(numbers[0]);
            hasText = true;
            return 0;
        }
        if (step == "origin-dhid" && words.size() == 2) {
            text = device->GetOriginNetworkId(words[1]);
            hasText = true;
            return 0;
        }
        if (step == "remote" && words.size() == 2 && allNumbers) {
            text = device->IsRemote(numbers[0]) ? "true" : "false";
            hasText = true;
            return 0;
        }
        if (step == "has-local-pointer" && words.size() == 1) {
            text = device->HasLocalPointerDevice() ? "true" : "false";
            hasText = true;
            return 0;
        }
        if (step == "message" && (words.size() == 2 || words.size() == 3) && !numbers.empty() &&
            ParseInt(words[1], numbers[0])) {
            return events->OnCoordinationMessage(static_cast<CoordinationMessage>(numbers[0]), netId(2));
        }
        if ((step == "start" || step == "stop" || step == "enable") && (words.size() == 2 || words.size() == 3) &&
            !numbers.empty() && ParseInt(words[1], numbers[0])) {
            auto msg = static_cast<CoordinationMessage>(numbers[0]);
            if (step == "start") {
                events->OnStart(msg, netId(2));
            } else if (step == "stop") {
                events->OnStop(msg, netId(2));
            } else {
                events->OnEnable(msg, netId(2));
            }
            return 0;
        }
        if (step == "state" && words.size() == 2 && (words[1] == "true" || words[1] == "false")) {
            events->OnGetCrossingSwitchState(words[1] == "true");
            return 0;
        }
        if (step == "error" && words.size() == 3 && allNumbers && numbers[0] >= CoordinationEventManager::EVENT_ENABLE &&
            numbers[0] <= CoordinationEventManager::EVENT_STATE) {
            events->OnErrorMessage(static_cast<CoordinationEventManager::EventType>(numbers[0]),
                                   static_cast<CoordinationMessage>(numbers[1]));
            return 0;
        }
        if (step == "size" && words.size() == 3 && allNumbers) {
            HotAreaMgr->SetWidth(numbers[0]);
            HotAreaMgr->SetHeight(numbers[1]);
            return 0;
        }
        if (step == "pointer" && words.size() == 5 && allNumbers) {
            return Pointer(numbers[0], numbers[1], numbers[2], numbers[3], text);
        }
        text = "error: unknown step \"" + Join(words) + "\"";
        return BAD_REQUEST;
    }

    // Hot-area processing runs on the host's delegate-task thread, as the
    // state machine posts it; the step waits for its result.
    int32_t Pointer(int32_t x, int32_t y, int32_t dx, int32_t dy, std::string& text)
    {
        auto event = MIVO::ZOD::PointerEvent::Create();
        MIVO::ZOD::PointerEvent::PointerItem item;
        item.SetDisplayX(x);
        item.SetDisplayY(y);
        item.SetRawDx(dx);
        item.SetRawDy(dy);
        event->AddPointerItem(item);
        event->SetSourceType(MIVO::ZOD::PointerEvent::SOURCE_TYPE_MOUSE);
        auto result = std::make_shared<std::promise<int32_t>>();
        std::future<int32_t> done = result->get_future();
        int32_t posted = context_->GetDelegateTasks().PostAsyncTask([event, result] {
            int32_t ret = HotAreaMgr->ProcessData(event);
            result->set_value(ret);
            return ret;
        });
        if (posted != 0 || done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            text = "error: the hot-area task did not run";
            return -1;
        }
        return done.get();
    }

    HostContext* context_ = nullptr;
};

}  // namespace

int main()
{
    static CooperationGlue glue;
    return RunCoopHost(glue);
}

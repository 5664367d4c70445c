/*
 * Drives the event manager with session pairs and reads back what each client end received.
 * Listeners stay registered and get each message until they are removed, while start, stop, enable
 * and state requests wait in a slot per type that the next answer empties. Where an outcome sends
 * no packet, the captured log is what tells it apart, so several tests take the log before the
 * step they want to judge.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coordination_event_manager.h"
#include "session_pair.h"
#include "vulog/testing/log_capture.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;
using MIVO::sptr;
using MIVO::testing::SessionPair;
using EventInfo = CoordinationEventManager::EventInfo;

namespace {

// The id comes from the packet header; the other three members stand in the order in which they
// are read from the payload.
struct Message {
    MessageId id;
    int32_t userData;
    std::string networkId;
    int32_t message;
};

std::vector<Message> Messages(SessionPair& pair)
{
    // Drain hands over what has arrived since the last call, so calling this again without new
    // traffic gives an empty list. The tests use that to show that a session was left out.
    std::vector<Message> out;
    for (auto& packet : pair.Drain()) {
        Message m{packet.GetMsgId(), 0, "", 0};
        // The order of these reads is the packet layout. A shorter or differently laid out packet
        // shows up as a read error on the next line.
        packet >> m.userData >> m.networkId >> m.message;
        EXPECT_FALSE(packet.ChkRWError());
        out.push_back(m);
    }
    return out;
}

sptr<EventInfo> Event(CoordinationEventManager::EventType type, SessionPair* pair, MessageId id, int32_t userData)
{
    // Each call makes a fresh object, so a later removal has to match on the session and not on
    // the pointer. A null pair gives an event without a session.
    sptr<EventInfo> event = new EventInfo();
    event->type = type;
    event->session = pair == nullptr ? nullptr : pair->session;
    event->messageId = id;
    event->userData = userData;
    return event;
}

bool Logged(const std::vector<MIVO::testing::LogRecord>& records, const std::string& text)
{
    for (const auto& record : records) {
        // A substring is enough, so the expected texts can leave out whatever else the record
        // holds.
        if (record.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

TEST(CoordinationEventManager, EventInfoDefaults)
{
    sptr<EventInfo> info = new EventInfo();
    EXPECT_EQ(info->type, CoordinationEventManager::EVENT_LISTENER);
    EXPECT_EQ(info->session, nullptr);
    EXPECT_EQ(info->messageId, 0);
    EXPECT_EQ(info->userData, -1);
}

TEST(CoordinationEventManager, ListenersGetMessagesInRegistrationOrderAndKeepTheirPlace)
{
    MIVO::testing::LogCapture logs;
    CoordinationEventManager manager;
    SessionPair first;
    SessionPair second;
    // With nobody registered the call returns -1 and says so in the log; with listeners present
    // the same call returns 0 further down.
    EXPECT_EQ(manager.OnCoordinationMessage(CoordinationMessage::INFO_START, "peer"), -1);
    EXPECT_TRUE(Logged(logs.Take(), "The current listener is empty"));

    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &first, MSG_COORDINATION_LISTENER, -1));
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &second, MSG_COORDINATION_LISTENER, -1));
    // The first session registers again: it is replaced in place, not moved.
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &first, MSG_COORDINATION_LISTENER, 7));
    ASSERT_EQ(manager.OnCoordinationMessage(CoordinationMessage::INFO_START, "peer-network"), 0);
    auto a = Messages(first);
    auto b = Messages(second);
    // One packet and not two shows that registering again did not add a second entry, and the 7
    // below shows that the newer event is the one in use.
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].id, MSG_COORDINATION_LISTENER);
    EXPECT_EQ(a[0].userData, 7);
    EXPECT_EQ(a[0].networkId, "peer-network");
    // INFO_START travels as its enum number, 2.
    EXPECT_EQ(a[0].message, 2);
    EXPECT_EQ(b[0].userData, -1);

    // Removal of a session that never registered changes nothing, quietly.
    SessionPair stranger;
    // Emptying the log first makes the next check see only what this one removal writes.
    logs.Take();
    manager.RemoveCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &stranger, INVALID, -1));
    EXPECT_FALSE(Logged(logs.Take(), "Remove listener failed"));
    // The event here carries INVALID as message id although the session registered with another
    // one: the session alone selects the entry.
    manager.RemoveCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &first, INVALID, -1));
    manager.OnCoordinationMessage(CoordinationMessage::SESSION_CLOSED);
    EXPECT_TRUE(Messages(first).empty());
    EXPECT_EQ(Messages(second).size(), 1u);
    manager.RemoveCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &second, INVALID, -1));
    // The previous line took out the last listener, so this removal meets an empty list. That is
    // the case that logs a failure, unlike the unknown session above, which was removed while
    // others were registered.
    manager.RemoveCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &second, INVALID, -1));
    EXPECT_TRUE(Logged(logs.Take(), "in RemoveCoordinationEvent, Remove listener failed"));
}

TEST(CoordinationEventManager, OnlyTheNewestPendingRequestIsAnsweredOnce)
{
    MIVO::testing::LogCapture logs;
    CoordinationEventManager manager;
    SessionPair older;
    SessionPair newer;
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_START, &older, MSG_COORDINATION_RESULT, 11));
    // Both requests are of the start type and share one slot: the request with 22 pushes out the
    // one with 11, whose session is never answered.
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_START, &newer, MSG_COORDINATION_RESULT, 22));
    manager.OnStart(CoordinationMessage::INFO_SUCCESS);
    // The first OnStart emptied the slot, so this one finds no request. It sends nothing and logs
    // the null info that is checked below.
    manager.OnStart(CoordinationMessage::INFO_FAIL);
    EXPECT_TRUE(Messages(older).empty());
    auto got = Messages(newer);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, MSG_COORDINATION_RESULT);
    EXPECT_EQ(got[0].userData, 22);
    EXPECT_EQ(got[0].message, 3);
    EXPECT_TRUE(Logged(logs.Take(), "in OnStart, CHKPV(info) is null"));

    // Each type has its own slot.
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_STOP, &older, MSG_COORDINATION_RESULT, 5));
    // Had stop and enable shared a slot, this request would have replaced the stop request and the
    // older session would get no reply.
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_ENABLE, &newer, MSG_COORDINATION_RESULT, 6));
    manager.OnStop(CoordinationMessage::DEACTIVATE_SUCCESS, "x");
    manager.OnEnable(CoordinationMessage::PREPARE);
    auto stop = Messages(older);
    auto enable = Messages(newer);
    ASSERT_EQ(stop.size(), 1u);
    ASSERT_EQ(enable.size(), 1u);
    EXPECT_EQ(stop[0].message, 5);
    EXPECT_EQ(stop[0].networkId, "x");
    EXPECT_EQ(enable[0].userData, 6);
}

TEST(CoordinationEventManager, ErrorMessagesCarryAnEmptyIdAndStateRepliesABool)
{
    CoordinationEventManager manager;
    SessionPair client;
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_START, &client, MSG_COORDINATION_RESULT, 9));
    // The cast pushes a plain error number through the message parameter. It must arrive
    // unchanged, with an empty network id in its usual place so that the reader's layout stays the
    // same.
    manager.OnErrorMessage(CoordinationEventManager::EVENT_START, static_cast<CoordinationMessage>(20900001));
    auto got = Messages(client);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].userData, 9);
    EXPECT_EQ(got[0].networkId, "");
    EXPECT_EQ(got[0].message, 20900001);

    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_STATE, &client, MSG_COORDINATION_STATE, 4));
    manager.OnGetCrossingSwitchState(true);
    // The state request was used up by the call before, so this false is sent to nobody and the
    // single packet carries true.
    manager.OnGetCrossingSwitchState(false);
    // A state reply holds just the user data and a bool. Messages() would try to read a string and
    // an integer after the user data, so the packet is read by hand.
    auto packets = client.Drain();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].GetMsgId(), MSG_COORDINATION_STATE);
    int32_t userData = 0;
    bool state = false;
    packets[0] >> userData >> state;
    EXPECT_EQ(userData, 4);
    EXPECT_TRUE(state);
    // Nothing may follow the bool.
    EXPECT_EQ(packets[0].UnreadSize(), 0u);
}

TEST(CoordinationEventManager, APendingRequestWithoutASessionStillClearsItsSlot)
{
    MIVO::testing::LogCapture logs;
    CoordinationEventManager manager;
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_STOP, nullptr, MSG_COORDINATION_RESULT, 1));
    manager.OnStop(CoordinationMessage::DEACTIVATE_FAIL);
    auto records = logs.Take();
    EXPECT_TRUE(Logged(records, "in NotifyCoordinationMessage, CHKPV(sess) is null"));
    // The complaint is now about the missing request and no longer about the missing session,
    // which shows that the failed notification still emptied the slot.
    manager.OnStop(CoordinationMessage::DEACTIVATE_FAIL);
    EXPECT_TRUE(Logged(logs.Take(), "in OnStop, CHKPV(info) is null"));
    manager.AddCoordinationEvent(nullptr);
    EXPECT_TRUE(Logged(logs.Take(), "in AddCoordinationEvent, CHKPV(event) is null"));
}

// A listener that stops reading fills its socket: its own sends fail, the
// others' go on, and nobody blocks.
TEST(CoordinationEventManager, AClientThatStopsReadingFailsOnlyItsOwnSends)
{
    MIVO::testing::LogCapture logs;
    CoordinationEventManager manager;
    SessionPair stalled;
    SessionPair reading;
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &stalled, MSG_COORDINATION_LISTENER, 1));
    manager.AddCoordinationEvent(Event(CoordinationEventManager::EVENT_LISTENER, &reading, MSG_COORDINATION_LISTENER, 2));
    size_t received = 0;
    // The count must exceed what the stalled session can buffer, or its sends would not fail and
    // the last checks would not hold.
    const int total = 3000;
    for (int i = 0; i < total; ++i) {
        // The result stays 0 even after sends to the stalled session have begun to fail, so it
        // does not tell callers that each listener was reached.
        ASSERT_EQ(manager.OnCoordinationMessage(CoordinationMessage::INFO_START, "n"), 0);
        // Reading in each round keeps this session's buffer from filling, so it gets all 3000
        // messages.
        received += Messages(reading).size();
    }
    EXPECT_EQ(received, static_cast<size_t>(total));
    // What was sent before the buffer filled is still there to read: more than none, fewer than
    // 3000.
    size_t stalledGot = Messages(stalled).size();
    EXPECT_GT(stalledGot, 0u);
    EXPECT_LT(stalledGot, static_cast<size_t>(total));
    EXPECT_TRUE(Logged(logs.Take(), "in NotifyCoordinationMessage, Sending failed"));
}

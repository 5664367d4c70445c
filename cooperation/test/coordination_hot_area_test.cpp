/*
 * Feeds pointer positions and raw movements to the hot area code and checks the area type and edge
 * flag, both in the packets that listeners receive and in the object's own getters. The type
 * depends on the position and the display size; the edge flag also needs movement towards that
 * border. Type and flag stay as they were when an event is not processed, which is why some tests
 * read them after a refused call.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "coordination_hot_area.h"
#include "session_pair.h"

using namespace MIVO::Kovra;
using namespace MIVO::Kovra::DeviceStatus;
using MIVO::sptr;
using MIVO::ZOD::PointerEvent;
using MIVO::testing::SessionPair;

namespace {

std::shared_ptr<PointerEvent> Event(int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0)
{
    auto event = PointerEvent::Create();
    // The event's pointer id and the item's id must agree, so that the item can be looked up as
    // the event's current pointer.
    event->SetPointerId(0);
    PointerEvent::PointerItem item;
    item.SetPointerId(0);
    item.SetDisplayX(x);
    item.SetDisplayY(y);
    item.SetRawDx(dx);
    item.SetRawDy(dy);
    event->AddPointerItem(item);
    event->SetSourceType(PointerEvent::SOURCE_TYPE_MOUSE);
    return event;
}

sptr<CoordinationHotArea::HotAreaInfo> Listener(SessionPair& pair, MessageId id = MSG_HOT_AREA)
{
    // Each call builds a new object, so adding again or removing works by session and not by
    // object identity.
    sptr<CoordinationHotArea::HotAreaInfo> info = new CoordinationHotArea::HotAreaInfo();
    info->session = pair.session;
    info->messageId = id;
    return info;
}

// The members after the id follow the order of the payload.
struct HotAreaPacket {
    MessageId id;
    int32_t x;
    int32_t y;
    int32_t type;
    bool edge;
};

std::vector<HotAreaPacket> Packets(SessionPair& pair)
{
    std::vector<HotAreaPacket> out;
    for (auto& packet : pair.Drain()) {
        HotAreaPacket p{packet.GetMsgId(), 0, 0, 0, false};
        packet >> p.x >> p.y >> p.type >> p.edge;
        EXPECT_FALSE(packet.ChkRWError());
        // Unread bytes would mean that the packet has grown beyond the four values read here.
        EXPECT_EQ(packet.UnreadSize(), 0u);
        out.push_back(p);
    }
    return out;
}

}  // namespace

TEST(CoordinationHotArea, StripsAndEdgesOfA1080By2340Display)
{
    CoordinationHotArea hotArea;
    hotArea.SetWidth(1080);
    hotArea.SetHeight(2340);
    SessionPair client;
    hotArea.AddHotAreaListener(Listener(client));
    struct Case {
        int32_t x, y, dx, dy;
        HotAreaType type;
        bool edge;
    };
    // Side strips are 100 deep, counted inclusively: x 100 is left and 101 is none. They stop 200
    // short of the corners, so y 2140 (2340 - 200) still counts, 2141 does not, and a corner such
    // as 1079,2339 is no area. The edge flag needs the outermost pixel and outward movement: 1079
    // (1080 - 1) with dx 1 is an edge, while 1078 with dx 1 or 1079 with dx 0 is not. Movement is
    // not added to the position, so x 1 with dx -3 is no edge.
    const std::vector<Case> cases = {
        {0, 1000, 0, 0, AREA_LEFT, false},      {100, 1000, 0, 0, AREA_LEFT, false},
        {101, 1000, 0, 0, AREA_NONE, false},    {0, 150, -3, 0, AREA_NONE, false},
        {0, 2140, 0, 0, AREA_LEFT, false},      {0, 2141, 0, 0, AREA_NONE, false},
        {0, 1000, -3, 0, AREA_LEFT, true},      {0, 1000, 3, 0, AREA_LEFT, false},
        {1, 1000, -3, 0, AREA_LEFT, false},     {1079, 1000, 1, 0, AREA_RIGHT, true},
        {1078, 1000, 1, 0, AREA_RIGHT, false},  {1079, 1000, 0, 0, AREA_RIGHT, false},
        {500, 0, 0, -1, AREA_TOP, true},        {500, 100, 0, -1, AREA_TOP, false},
        {500, 2339, 0, 1, AREA_BOTTOM, true},   {500, 2338, 0, 1, AREA_BOTTOM, false},
        {1079, 2339, 5, 5, AREA_NONE, false},   {199, 0, 0, -5, AREA_NONE, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(hotArea.ProcessData(Event(c.x, c.y, c.dx, c.dy)), 0);
        auto packets = Packets(client);
        // A packet is sent for AREA_NONE too, so a client also learns that the pointer is outside
        // the strips.
        ASSERT_EQ(packets.size(), 1u) << c.x << "," << c.y;
        EXPECT_EQ(packets[0].id, MSG_HOT_AREA);
        EXPECT_EQ(packets[0].x, c.x);
        EXPECT_EQ(packets[0].y, c.y);
        EXPECT_EQ(packets[0].type, c.type) << c.x << "," << c.y;
        EXPECT_EQ(packets[0].edge, c.edge) << c.x << "," << c.y << " dx " << c.dx << " dy " << c.dy;
    }
}

TEST(CoordinationHotArea, ListenersAreOnePerSessionAndWithoutThemNothingChanges)
{
    CoordinationHotArea hotArea;
    // This position would be a left edge, yet without listeners the call returns -1 and the type
    // stays AREA_NONE.
    EXPECT_EQ(hotArea.ProcessData(Event(0, 640, -3)), -1);
    EXPECT_EQ(hotArea.GetType(), AREA_NONE);
    SessionPair first;
    SessionPair second;
    hotArea.AddHotAreaListener(Listener(first, static_cast<MessageId>(40)));
    hotArea.AddHotAreaListener(Listener(second));
    // The same session again with another id: one packet with id 41 is expected, not a second one
    // with id 40.
    hotArea.AddHotAreaListener(Listener(first, static_cast<MessageId>(41)));
    hotArea.AddHotAreaListener(nullptr);
    // 720 x 1280 until a size is set.
    ASSERT_EQ(hotArea.ProcessData(Event(719, 640, 2)), 0);
    auto a = Packets(first);
    auto b = Packets(second);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].id, 41);
    EXPECT_EQ(a[0].type, AREA_RIGHT);
    EXPECT_TRUE(a[0].edge);
    EXPECT_EQ(hotArea.ProcessData(nullptr), -1);

    hotArea.RemoveHotAreaListener(Listener(first));
    hotArea.RemoveHotAreaListener(Listener(second));
    hotArea.RemoveHotAreaListener(Listener(second));
    // The last position stays that of the last processed event.
    EXPECT_EQ(hotArea.ProcessData(Event(0, 640, -3)), -1);
    // The refused event lay on the left border; AREA_RIGHT is still the result for x 719.
    EXPECT_EQ(hotArea.GetType(), AREA_RIGHT);
    EXPECT_TRUE(hotArea.IsEdge());
    EXPECT_TRUE(Packets(first).empty());
}

TEST(CoordinationHotArea, AGoneClientFailsOnlyItsOwnSend)
{
    CoordinationHotArea hotArea;
    SessionPair gone;
    SessionPair live;
    // The closed client is registered first, so a loop that stopped at the first failed send would
    // leave the live one without its packet.
    hotArea.AddHotAreaListener(Listener(gone));
    hotArea.AddHotAreaListener(Listener(live));
    gone.CloseClient();
    EXPECT_EQ(hotArea.ProcessData(Event(10, 640, -1)), 0);
    EXPECT_EQ(Packets(live).size(), 1u);
}

// Sizes at the int32 limits: the bounds are taken in 64 bits, so the
// results are those of exact arithmetic (and UBSan sees no overflow).
TEST(CoordinationHotArea, ExtremeSizesClassifyWithoutOverflow)
{
    struct Case {
        int32_t width, height, x, y, dx;
        HotAreaType type;
        bool edge;
    };
    // With a width of INT32_MIN, width - 1 does not fit in 32 bits; in exact arithmetic x 5000
    // lies beyond it and is a right edge. With INT32_MAX the last column is INT32_MAX - 1: that x
    // and the one after it are edges, and INT32_MAX - 2 is not. The last case has no movement (dy
    // stays 0), so it is in the bottom area without being an edge.
    const std::vector<Case> cases = {
        {INT32_MIN, INT32_MIN, 0, 0, 0, AREA_NONE, false},
        {INT32_MIN, 2340, 0, 1000, -1, AREA_LEFT, true},
        {INT32_MAX, INT32_MAX, INT32_MAX, 1000, 1, AREA_RIGHT, true},
        {INT32_MAX, INT32_MAX, INT32_MAX - 1, 1000, 1, AREA_RIGHT, true},
        {INT32_MAX, INT32_MAX, INT32_MAX - 2, 1000, 1, AREA_RIGHT, false},
        {INT32_MIN, 2340, INT32_MIN, 1000, -1, AREA_LEFT, true},
        {INT32_MIN, 2340, 5000, 1000, 1, AREA_RIGHT, true},
        {INT32_MAX, INT32_MIN, 500, INT32_MAX, 0, AREA_BOTTOM, false},
    };
    SessionPair client;
    for (const auto& c : cases) {
        // A fresh object for each case keeps the type and flag of the case before from passing as
        // this one's result.
        CoordinationHotArea hotArea;
        hotArea.SetWidth(c.width);
        hotArea.SetHeight(c.height);
        hotArea.AddHotAreaListener(Listener(client));
        ASSERT_EQ(hotArea.ProcessData(Event(c.x, c.y, c.dx)), 0);
        EXPECT_EQ(hotArea.GetType(), c.type) << c.width << " " << c.x;
        EXPECT_EQ(hotArea.IsEdge(), c.edge) << c.width << " " << c.x;
        client.Drain();
    }
}

TEST(CoordinationHotArea, BothInstanceRoutesGiveOneInstanceEach)
{
    auto own = CoordinationHotArea::GetInstance();
    auto held = MIVO::DelayedSingleton<CoordinationHotArea>::GetInstance();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(own, CoordinationHotArea::GetInstance());
    EXPECT_EQ(held, HotAreaMgr);
    // The two routes lead to different objects, so code that wants to meet the same instance must
    // keep to one route. HotAreaMgr is the one held by DelayedSingleton.
    EXPECT_NE(own, held);
}

/*
 * Checks the device model by calling it directly, without system calls or descriptors. Ioctl and
 * Write return what the emulated call would, zero or a byte count on success and a negative errno
 * on refusal, and hand back log text through their last argument. What the model has taken in
 * builds up in record(), which the tests read afterwards. Call order matters: a setup record has
 * to be written before create, and a write is read as setup or as events depending on whether the
 * device exists.
 */
#include "uinput_emul/device_model.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <linux/uinput.h>

#include <cerrno>
#include <cstring>

namespace MIVO {
namespace UinputEmul {
namespace {

uinput_user_dev SetupRecord(const char* name)
{
  uinput_user_dev setup;
  memset(&setup, 0, sizeof(setup));
  strncpy(setup.name, name, sizeof(setup.name));
  setup.id = {BUS_USB, 0x6006, 0x6008, 1};
  return setup;
}

// Returns the byte count or the negative errno of the write; its log lines are dropped, so callers
// can check only the result and the record.
long WriteSetup(DeviceModel& model, const uinput_user_dev& setup)
{
  std::vector<std::string> lines;
  return model.Write(&setup, sizeof(setup), &lines);
}

TEST(DeviceModelTest, IoctlsFollowTheKernelRules)
{
  struct Case {
    const char* what;
    unsigned long request;
    unsigned long arg;
    int result;
  };
  const Case cases[] = {
      {"event type", UI_SET_EVBIT, EV_KEY, 0},
      {"highest event type", UI_SET_EVBIT, EV_MAX, 0},
      {"event type above the maximum", UI_SET_EVBIT, EV_MAX + 1, -EINVAL},
      {"highest key", UI_SET_KEYBIT, KEY_MAX, 0},
      {"key above the maximum", UI_SET_KEYBIT, KEY_MAX + 1, -EINVAL},
      {"relative axis above the maximum", UI_SET_RELBIT, REL_MAX + 1, -EINVAL},
      {"absolute axis", UI_SET_ABSBIT, ABS_MAX, 0},
      {"absolute axis above the maximum", UI_SET_ABSBIT, ABS_MAX + 1, -EINVAL},
      {"misc above the maximum", UI_SET_MSCBIT, MSC_MAX + 1, -EINVAL},
      {"led", UI_SET_LEDBIT, LED_MAX, 0},
      {"force feedback above the maximum", UI_SET_FFBIT, FF_MAX + 1, -EINVAL},
      {"switch above the maximum", UI_SET_SWBIT, SW_MAX + 1, -EINVAL},
      {"property above the maximum", UI_SET_PROPBIT, INPUT_PROP_MAX + 1, -EINVAL},
      {"create before the setup record", UI_DEV_CREATE, 0, -EINVAL},
      {"destroy of a device never created", UI_DEV_DESTROY, 0, 0},
      {"an ioctl not emulated", UI_GET_VERSION, 0, -EINVAL},
  };
  for (const auto& c : cases) {
    // A fresh model per case keeps an accepted bit or a refusal from carrying over into the next
    // one, so the refusal count is exactly 0 or 1.
    DeviceModel model(1, true);
    std::string line;
    EXPECT_EQ(model.Ioctl(c.request, c.arg, &line), c.result) << c.what;
    EXPECT_FALSE(line.empty()) << c.what;
    EXPECT_EQ(model.record().refusals.size(), c.result == 0 ? 0u : 1u) << c.what;
  }
}

TEST(DeviceModelTest, CreatesAfterTheSetupRecordAndFreezesItsBits)
{
  DeviceModel model(3, true);
  std::string line;
  ASSERT_EQ(model.Ioctl(UI_SET_EVBIT, EV_KEY, &line), 0);
  ASSERT_EQ(model.Ioctl(UI_SET_KEYBIT, KEY_A, &line), 0);
  EXPECT_EQ(WriteSetup(model, SetupRecord("VSoC keyboard")), static_cast<long>(sizeof(uinput_user_dev)));
  ASSERT_EQ(model.Ioctl(UI_DEV_CREATE, 0, &line), 0);
  EXPECT_EQ(line, "device 3 UI_DEV_CREATE");
  // Bits are fixed once the device exists. This refused KEY_B is also why the record below holds
  // two bits and not three.
  EXPECT_EQ(model.Ioctl(UI_SET_KEYBIT, KEY_B, &line), -EINVAL);
  EXPECT_EQ(model.Ioctl(UI_DEV_CREATE, 0, &line), -EINVAL);

  const auto& record = model.record();
  EXPECT_EQ(record.name, "VSoC keyboard");
  EXPECT_EQ(record.bus, BUS_USB);
  EXPECT_EQ(record.vendor, 0x6006);
  EXPECT_EQ(record.product, 0x6008);
  EXPECT_EQ(record.version, 1);
  ASSERT_EQ(record.bits.size(), 2u);
  EXPECT_EQ(record.bits[1], std::make_pair(std::string("UI_SET_KEYBIT"), uint32_t{KEY_A}));
  EXPECT_TRUE(record.created);

  model.Ioctl(UI_DEV_DESTROY, 0, &line);
  EXPECT_TRUE(model.record().destroyed);
  // Destroying frees the device: a new one needs a new setup record.
  EXPECT_EQ(model.Ioctl(UI_DEV_CREATE, 0, &line), -EINVAL);
}

TEST(DeviceModelTest, WritesAreSetupRecordsBeforeCreateAndEventsAfter)
{
  DeviceModel model(1, true);
  std::vector<std::string> lines;
  // Far smaller than uinput_user_dev, so it cannot pass for a setup record.
  char small[24] = {};
  EXPECT_EQ(model.Write(small, sizeof(small), &lines), -EINVAL) << "an event before the setup record";
  EXPECT_EQ(WriteSetup(model, SetupRecord("")), -EINVAL) << "empty name";

  uinput_user_dev setup = SetupRecord("pad");
  setup.absmin[ABS_X] = 10;
  setup.absmax[ABS_X] = 5;
  std::string line;
  model.Ioctl(UI_SET_EVBIT, EV_ABS, &line);
  model.Ioctl(UI_SET_ABSBIT, ABS_X, &line);
  // The write takes the inverted range, 10 to 5, and it is create that refuses it. A second setup
  // write then replaces the first, so raising absmax to 100 lets create succeed.
  ASSERT_GT(WriteSetup(model, setup), 0);
  EXPECT_EQ(model.Ioctl(UI_DEV_CREATE, 0, &line), -EINVAL) << "minimum above maximum";
  setup.absmax[ABS_X] = 100;
  ASSERT_GT(WriteSetup(model, setup), 0);
  ASSERT_EQ(model.Ioctl(UI_DEV_CREATE, 0, &line), 0);

  input_event events[2] = {};
  events[0].type = EV_KEY;
  events[0].code = KEY_A;
  events[0].value = 1;
  events[1].type = EV_SYN;
  // Earlier writes may have added lines, and front() below has to be the key event.
  lines.clear();
  EXPECT_EQ(model.Write(events, sizeof(events), &lines), static_cast<long>(sizeof(events)));
  EXPECT_EQ(model.Write(events, 10, &lines), -EINVAL) << "shorter than one event";
  // A record with a partial event after whole ones: the whole ones count.
  char partial[sizeof(input_event) + 5] = {};
  memcpy(partial, &events[0], sizeof(input_event));
  // The 5 bytes left over are dropped, and the result counts just the one whole event.
  EXPECT_EQ(model.Write(partial, sizeof(partial), &lines), static_cast<long>(sizeof(input_event)));

  const auto& record = model.record();
  // Two events from the first write, none from the 10-byte one and one from the partial one.
  ASSERT_EQ(record.events.size(), 3u);
  EXPECT_EQ(record.events[0].code, KEY_A);
  EXPECT_EQ(record.events[0].value, 1);
  EXPECT_EQ(record.events[1].type, EV_SYN);
  EXPECT_EQ(lines.front(), "device 1 event type=1 code=30 value=1");

  // Closing a created device without UI_DEV_DESTROY marks it destroyed as well as closed.
  model.Close(&line);
  EXPECT_TRUE(model.record().destroyed);
  EXPECT_TRUE(model.record().closed);
}

}  // namespace
}  // namespace UinputEmul
}  // namespace MIVO

#include "ipc_binding/errors.h"

#include "binding_log_fixture.h"

namespace {

using MIVO::ipc_binding::IpcStatusCode;
using namespace MIVO::ipc_binding::errors;

TEST(StatusCodeTest, ParseAndTexts)
{
    struct Case {
        int32_t raw;
        IpcStatusCode code;
        const char* display;
        const char* debug;
    };
    const Case cases[] = {
        {1, IpcStatusCode::Ok, "Call Ok", "Ok"},
        {-1, IpcStatusCode::Failed, "Call Failed", "Failed"},
        {22, IpcStatusCode::Einval, "Invalid Params", "Einval"},
        {7, IpcStatusCode::ErrNullObject, "Null Obj", "ErrNullObject"},
        {-32, IpcStatusCode::ErrDeadObject, "Dead Obj", "ErrDeadObject"},
        {0, IpcStatusCode::InvalidValue, "Invalid Value", "InvalidValue"},
        {99999, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
        {2, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
        {-2, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
        {23, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
        {-33, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
        {INT32_MIN, IpcStatusCode::Unknow, "Unknow Error", "Unknow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        IpcStatusCode code = parse_status_code(c.raw);
        EXPECT_EQ(code, c.code);
        EXPECT_STREQ(display_text(code), c.display);
        EXPECT_STREQ(debug_text(code), c.debug);
    }
    // Ok is 1, not 0.
    EXPECT_EQ(static_cast<int32_t>(IpcStatusCode::Ok), 1);
    EXPECT_EQ(static_cast<int32_t>(IpcStatusCode::Unknow), 99999);
}

class StatusResultTest : public BindingLogTest {};

TEST_F(StatusResultTest, ValueOrCode)
{
    struct Case {
        int32_t raw;
        bool ok;
        IpcStatusCode error;
    };
    const Case cases[] = {
        {1, true, IpcStatusCode::Ok},
        {0, false, IpcStatusCode::InvalidValue},
        {-32, false, IpcStatusCode::ErrDeadObject},
        {100, false, IpcStatusCode::Unknow},
    };
    Lines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        IpcOutcome<int32_t> i = status_result<int32_t>(c.raw, 5);
        IpcOutcome<double> d = status_result<double>(c.raw, 2.5);
        IpcOutcome<bool> b = status_result<bool>(c.raw, true);
        IpcOutcome<void> v = status_result(c.raw);
        EXPECT_EQ(i.is_ok(), c.ok);
        EXPECT_EQ(d.is_ok(), c.ok);
        EXPECT_EQ(b.is_ok(), c.ok);
        EXPECT_EQ(v.is_ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(i.value(), 5);
            EXPECT_EQ(d.value(), 2.5);
            EXPECT_TRUE(b.value());
        } else {
            EXPECT_EQ(i.error(), c.error);
            EXPECT_EQ(d.error(), c.error);
            EXPECT_EQ(v.error(), c.error);
        }
        // One status line per call.
        EXPECT_EQ(Lines().size(), 4u);
    }
}

TEST_F(StatusResultTest, StatusLineUnderTheSwitches)
{
    struct Case {
        bool privateOn;
        bool debugOn;
        const char* line;
    };
    const Case cases[] = {
        {false, false, "3|ZelkStatus|zelk status code: 0"},
        {false, true, "3|ZelkStatus|zelk status code: 0"},
        {true, false, "3|ZelkStatus|zelk status code: <private>"},
        {true, true, "3|ZelkStatus|zelk status code: 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line) + (c.privateOn ? " private" : "") + (c.debugOn ? " debug" : ""));
        SetSwitches(c.privateOn, c.debugOn);
        Lines();
        EXPECT_EQ(status_result<int8_t>(0, 5).error(), IpcStatusCode::InvalidValue);
        EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    }
}

}  // namespace

// ParseStringToInt against its rule: optional sign, digits only, the whole
// text, within int32.
#include <gtest/gtest.h>

#include <string>

#include "zaz_utils.h"

using MIVO::ZAZ::ZazUtils;

TEST(ZazUtils, ParseStringToIntTable)
{
    struct Row {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Row rows[] = {
        {"0", true, 0},
        {"1", true, 1},
        {"-1", true, -1},
        {"+7", true, 7},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1x", false, 0},
        {"x", false, 0},
        {"0x10", false, 0},
        {"1.0", false, 0},
        {"--1", false, 0},
        {"\xd9\xa1", false, 0},  // a non-ASCII digit
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        int32_t value = 12345;
        EXPECT_EQ(ZazUtils::ParseStringToInt(row.text, value) == 0, row.ok);
        EXPECT_EQ(value, row.ok ? row.value : 12345) << "a failure leaves the value";
    }
    int32_t value = 3;
    EXPECT_NE(ZazUtils::ParseStringToInt(std::string("1\0", 2), value), 0);
}

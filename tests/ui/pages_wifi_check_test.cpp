/*
 * Runs table tests of the WiFi name and password checks. Each case checks the length rule and the
 * full rule separately, so a string can pass on length yet fail on content. Lengths count UTF-16
 * code units: a name needs 4 to 10 ASCII units, and a password needs exactly 8 ASCII decimal
 * digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/pages/wifi_input_check.h"

namespace orvx {
namespace {

struct NameCase {
    const char* what;
    std::u16string name;
    bool lengthOk;
    bool valid;
};

// "我的相机wifi" is 4 + 4 = 8 units, within range but not ASCII. "ab" plus one astral character is 2 +
// 2 = 4 units.
TEST(WifiNameCheck, AcceptsFourToTenAsciiCodeUnits) {
    const NameCase cases[] = {
        {"3 units", u"abc", false, false},
        {"4 units", u"abcd", true, true},
        {"10 units", u"abcdefghij", true, true},
        {"11 units", u"abcdefghijk", false, false},
        {"empty", u"", false, false},
        {"Chinese characters", u"我的相机wifi", true, false},
        {"Latin-1 letter", u"caf\u00e9cam", true, false},
        {"DEL is still ASCII", u"cam\u007f", true, true},
        // One astral character is two code units: counted as two.
        {"surrogate pair", u"ab\U0001F600", true, false},
    };
    // SCOPED_TRACE names the failing case in the test output.
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WifiNameLengthAcceptable(c.name), c.lengthOk);
        EXPECT_EQ(IsValidWifiName(c.name), c.valid);
    }
}

struct PasswordCase {
    const char* what;
    std::u16string password;
    bool lengthOk;
    bool valid;
};

// Fullwidth and Arabic-Indic digits are each one unit, so eight of them pass the length check but
// fail the ASCII-digit check.
TEST(WifiPasswordCheck, AcceptsExactlyEightDecimalDigits) {
    const PasswordCase cases[] = {
        {"7 digits", u"1234567", false, false},
        {"8 digits", u"12345678", true, true},
        {"9 digits", u"123456789", false, false},
        {"8 with a letter", u"1234567a", true, false},
        {"8 with a blank", u"1234 678", true, false},
        {"fullwidth digits", u"１２３４５６７８", true, false},
        {"Arabic-Indic digits", u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", true, false},
    };
    for (const PasswordCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WifiPasswordLengthAcceptable(c.password), c.lengthOk);
        EXPECT_EQ(IsValidWifiPassword(c.password), c.valid);
    }
}

}  // namespace
}  // namespace orvx

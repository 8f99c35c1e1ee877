/*
 * Checks dates and times as text against a test clock set to chosen moments, and format_date
 * against tables of inputs. The fixture closes the language before each test, so month names start
 * out as the built-in ones. The test that loads its own names closes the language again, so they
 * don't reach later tests.
 */
#include <gtest/gtest.h>

#include "common/text.h"
#include "bbs/date_format.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "tests/support/ral_file.h"
#include "tests/support/test_clock.h"
#include "tests/support/files.h"

using namespace velk;

using namespace common;
using bbs::format_date;

namespace {

class DateText : public testing::Test {
protected:
    void SetUp() override {
        test_clock::install();
        bbs::close_language();
    }
    void TearDown() override { test_clock::remove(); }
};

TEST_F(DateText, TodayAndTime) {
    test_clock::set(2026, 12, 19, 14, 5, 33, 7);
    EXPECT_EQ(today_text(), "12-19-26");
    EXPECT_EQ(time_text(false, false), "14:05");
    EXPECT_EQ(time_text(true, false), "14:05:33");
    EXPECT_EQ(time_text(true, true), "14:05:33.07");
    // The two flags work apart: the first adds seconds, the second hundredths, which here follow
    // the minutes directly.
    EXPECT_EQ(time_text(false, true), "14:05.07");
    test_clock::set(2000, 1, 2, 0, 0, 0, 0);
    EXPECT_EQ(today_text(), "01-02-00");
    EXPECT_EQ(time_text(true, true), "00:00:00.00");
    test_clock::set(1999, 10, 31, 23, 59, 59, 99);
    EXPECT_EQ(today_text(), "10-31-99");
    EXPECT_EQ(time_text(true, true), "23:59:59.99");
}

TEST_F(DateText, Formats) {
    // With the built-in names each result is nine characters: the numeric forms get one trailing
    // blank to match "19-Dec-93", and "Invalid" gets two.
    struct { const char* date; int format; const char* out; } cases[] = {
        {"12-19-93", 1, "19-12-93 "},
        {"12-19-93", 2, "12-19-93 "},
        {"12-19-93", 3, "93-12-19 "},
        {"12-19-93", 4, "19-Dec-93"},
        {"12-31-93", 1, "31-12-93 "},
        {"01-05-00", 4, "05-Jan-00"},
        {"12-19-93", 5, "19-Dec-93"},     // unknown formats are the named month
        {"12-19-93", -1, "19-Dec-93"},
        {"12-19-93 and more", 1, "19-12-93 "},  // only the first 8 characters
        {" 1- 9-93", 1, " 9- 1-93 "},          // groups are copied as written
        {"13-01-93", 1, "Invalid  "},
        {"00-01-93", 4, "Invalid  "},
        {"12-32-93", 1, "Invalid  "},
        {"12-00-93", 1, "Invalid  "},
        {"1x-19-93", 1, "Invalid  "},
        {"", 1, "Invalid  "},
        {"garbage!", 2, "Invalid  "},
    };
    for (const auto& c : cases) EXPECT_EQ(format_date(c.date, c.format), c.out) << c.date << " " << c.format;
}

// Format 0 takes the format from the session. A stored 0 or 9 then gives the named month, as an
// unknown format does.
TEST_F(DateText, FormatZeroIsTheCallersChoice) {
    struct { uint8_t choice; const char* out; } cases[] = {
        {1, "19-12-93 "}, {2, "12-19-93 "}, {3, "93-12-19 "}, {4, "19-Dec-93"}, {0, "19-Dec-93"}, {9, "19-Dec-93"},
    };
    for (const auto& c : cases) {
        bbs::session().d.DateFormat = c.choice;
        EXPECT_EQ(format_date("12-19-93", 0), c.out) << int{c.choice};
    }
}

TEST_F(DateText, MonthNamesComeFromTheLanguageFile) {
    test_support::temp_cwd here;
    std::vector<std::string> prompts(395, "");
    const char* months[] = {"Januar", "Februar", "Maerz", "April", "Mai", "Juni",
                            "Juli", "August", "September", "Oktober", "November", "Dezember"};
    // Prompts count from 1 and the vector from 0, so index 383 + m is prompt 384 + m. December
    // lands at 394, the last of the 395 entries.
    for (int m = 0; m < 12; ++m) prompts[383 + m] = months[m];
    ral_file::write("ENGLISH.RAL", ral_file::build(prompts));
    bbs::select_language();
    // The name is neither cut nor padded, so "Dezember" makes the result 14 characters long
    // instead of nine.
    EXPECT_EQ(format_date("12-19-93", 4), "19-Dezember-93");
    EXPECT_EQ(format_date("05-01-93", 4), "01-Mai-93");
    EXPECT_EQ(format_date("12-19-93", 1), "19-12-93 ");
    bbs::close_language();
}

}  // namespace

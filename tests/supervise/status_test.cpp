// The status bar's pages against the rows the sysop must see, the window
// that makes room for them, and the paging mode and hours.
#include <fstream>

#include "tests/support/supervised_call.h"
#include "bbs/date_format.h"
#include "common/text.h"
#include "pc/halt.h"

using namespace velk;

using namespace supervise;
using namespace supervise_test;

namespace {

// An 80-column row with each text starting at its column.
std::string row_of(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string r(80, ' ');
    // Each text overwrites blanks in place, so the row stays 80 characters as long as no text ends
    // past column 79. A longer one would stretch the string and fail the comparison.
    for (const auto& [col, text] : parts) r.replace(col, text.size(), text);
    return r;
}

// Expected dates go through the same formatter, so the page tests check where a date stands, not
// how format 4 spells it.
std::string date4(const char* d) { return bbs::format_date(d, 4); }

// Gives each page known values on a fixed day, so that whole rows can be compared, blanks
// included.
class Status : public SupervisedCall {
protected:
    void SetUp() override {
        // The base set-up comes first, so the values below replace whatever it put into the
        // record.
        SupervisedCall::SetUp();
        // The date fixes the age on page 2: born 07-04-10, the caller has not had the 2026
        // birthday by 15 June, so 2026 - 2010 - 1 = 15.
        platform::sim_set_date(2026, 6, 15);
        platform::sim_set_time(14, 7, 0);
        auto& d = bbs::session().d;
        d.VoicePhone.set("555-1234");
        d.DataPhone.set("555-9876");
        d.LastTime.set("12:30");
        d.LastDate.set("12-24-96");
        d.FirstCallDate.set("01-02-95");
        d.TimesCalled = 42;
        d.BirthDate.set("07-04-10");
        d.UploadKB = 1234;
        d.UploadFiles = 5;
        d.DownloadKB = 99;
        d.DownloadFiles = 3;
        // Bit 0 is the leftmost mark: 5 is bits 0 and 2 and shows as X-X-----, while 2 is bit 1
        // and shows as -X------.
        d.FlagsA = 5;
        d.FlagsB = 0;
        d.FlagsC = 255;
        d.FlagsD = 2;
        d.LastCaller.set("Bob Before");
        d.TotalCalls = 1234;
        d.EventStatus = 1;
        d.EventTime.set("03:00");
        d.EventErrorLevel = 5;
        // The blanks at both ends must be gone when page 4 shows the comment.
        d.Comment.set("  nice guy ");
        d.MsgsPosted = 17;
        d.HighRead = 300;
        d.Group = 2;
        d.NetmailCredit = 50;
        d.Handle.set("Annie");
    }

    void expect_page(int page, const std::string& a, const std::string& b) {
        // Adding 10 forces a redraw. Page 1 is already up after the set-up, and a plain 1 would
        // leave the row as it was. The page remembered is the number without the 10.
        status_draw(static_cast<uint8_t>(page + 10));
        EXPECT_EQ(status().current_page, page);
        EXPECT_EQ(screen_row(23), a) << "page " << page;
        EXPECT_EQ(screen_row(24), b) << "page " << page;
    }
};

TEST_F(Status, PagesShowWhatTheSysopMustSee) {
    struct page_case {
        int page;
        std::string a, b;
    };
    const page_case cases[] = {
        {1, row_of({{0, "Ann Caller from Oslo at 2400 bps"}, {58, "[PAGE ON]"}, {69, "[Line: 1]"}}),
         row_of({{0, "Security: 100   Time: 30 mins"}, {43, "[ANSI]"}, {69, "[F9]=Help"}})},
        {2,
         row_of({{0, "Voice#: 555-1234"},
                 {22, "Last Call    : 12:30 on " + date4("12-24-96") + "  First Call : " + date4("01-02-95")}}),
         row_of({{0, "Data #: 555-9876"}, {22, "Times Called : 42"}, {47, "Age : 15"}, {58, "Birthdate : " + date4("07-04-10")}})},
        {3, row_of({{0, "UpLoads: 1234k, 5 files"}, {32, "Downloads: 99k, 3 files"}}),
         row_of({{0, "Flags: (A):X-X-----  (B):--------  (C):XXXXXXXX  (D):-X------"}})},
        {4, row_of({{0, "Last Caller: Bob Before    Total System Calls : 1234"}, {67, "[Time:14:07]"}}),
         row_of({{0, "Next Event: 03:00, errlvl: 5, Com: nice guy"}})},
        {5, row_of({{0, "Msgs posted    : 17"}, {29, "Highread : 300"}, {67, "Group : 2"}}),
         row_of({{0, "Netmail credit : 50"}, {29, "Handle   : Annie"}})},
        {7, row_of({{0, "No IEMSI session established."}}), row_of({})},
        {8, row_of({}), row_of({})},
        {9, row_of({{0, "ALT: [C]hat [G]arbage [H]angup [L]ockOut [N]extOn [Q]uit to BBS"}}),
         row_of({{0, "     [S]ecurity [O]verride Paging  \x18-Inc Time \x19-Dec Time  [F1]-[F7]=Extra Stats"}})},
    };
    for (const auto& c : cases) expect_page(c.page, c.a, c.b);
    // Page 9 was drawn last. The bar's colour must run the full width of the row, also under the
    // blanks behind the text.
    for (int col = 0; col < 80; ++col) EXPECT_EQ(attr_at(col, 24), 0x70);
}

TEST_F(Status, PageOneMarksAndCuts) {
    auto& d = bbs::session().d;
    d.SysopNext = 1;
    term::terminal().avatar = true;
    d.SpeedSuffixOn = 1;
    bbs::config().c.SpeedSuffix.set("ARQ");
    d.EmsiSession = 1;
    bbs::session().NodeNumber = 12;
    d.Location.set("Somewhere Far Away Nowher");  // 25 characters
    // Five digits take up the room that blanks fill after a shorter level, so "Time:" still starts
    // at column 16.
    d.SecurityLevel = 65000;
    d.WantsChat = 1;
    status_draw(11);
    // With the EMSI mark at column 51, line A keeps only columns 0 to 49. The text up to "2400/"
    // is exactly 50 characters, so the "ARQ bps" behind it is lost.
    EXPECT_EQ(screen_row(23),
              row_of({{0, "Ann Caller from Somewhere Far Away Nowher at 2400/"}, {51, "[EMSI]"},
                      {58, "[PAGE ON]"}, {69, "[Line:12]"}}));
    EXPECT_EQ(screen_row(24), row_of({{0, "Security: 65000 Time: 30 mins"},
                                      {38, "[SN]"},
                                      {43, "[ANSI]"},
                                      {50, "[AVT]"},
                                      {56, "[WANTS CHAT]"},
                                      {69, "[F9]=Help"}}));
    // 0x87 is blinking light grey on black. It starts exactly at the mark, and the blank before it
    // keeps the bar's 0x70.
    EXPECT_EQ(attr_at(56, 24), 0x87);
    EXPECT_EQ(attr_at(55, 24), 0x70);

    // Without EMSI a long line A is cut at column 57 before the paging mark.
    d.EmsiSession = 0;
    // This text is exactly 57 characters, 50 up to the slash and 7 for "ARQ bps", so it just fits
    // and column 57 stays blank.
    status_draw(11);
    EXPECT_EQ(screen_row(23).substr(0, 58), "Ann Caller from Somewhere Far Away Nowher at 2400/ARQ bps ");
    // The 35-character name makes the line too long: with " from " it takes 41 columns, which
    // leaves 16 for the location.
    d.UserName.set("Maximilian Bartholomew Featherstone");
    status_draw(11);
    EXPECT_EQ(screen_row(23),
              row_of({{0, "Maximilian Bartholomew Featherstone from Somewhere Far Aw"},
                      {58, "[PAGE ON]"}, {69, "[Line:12]"}}));
}

// The last word of the software string is taken as the serial number, and everything before it is
// the program's name.
TEST_F(Status, EmsiPageSplitsOffTheSerialNumber) {
    auto& d = bbs::session().d;
    d.EmsiSession = 1;
    d.EmsiSoftware.set("Terminate 5.0 ABC123");
    d.EmsiExtra.set("XYZ");
    status_draw(17);
    EXPECT_EQ(screen_row(23), row_of({{0, "Remote is using Terminate 5.0"}}));
    EXPECT_EQ(screen_row(24), row_of({{0, "Serial number ABC123"}, {76, "XYZ"}}));
    // With no blank to split at, the whole string is the name and the serial number stays empty.
    d.EmsiSoftware.set("OneWord");
    status_draw(17);
    EXPECT_EQ(screen_row(23), row_of({{0, "Remote is using OneWord"}}));
    EXPECT_EQ(screen_row(24), row_of({{0, "Serial number"}, {76, "XYZ"}}));
}

TEST_F(Status, EventAndCommentVariants) {
    auto& d = bbs::session().d;
    // The record still holds 03:00 and error level 5. Status 0 must hide both, and a comment of
    // nothing but blanks must drop the "Com:" part as well.
    d.EventStatus = 0;
    d.Comment.set("   ");
    status_draw(14);
    EXPECT_EQ(screen_row(24), row_of({{0, "Next Event: none, errlvl: 0"}}));
}

TEST_F(Status, SameOrUnknownPageNumbers) {
    // The scribble shows whether a call redrew the row: it survives as long as nothing is drawn.
    platform::write_at(0, 23, "scribble", platform::text_attr());
    status_draw(1);  // shown already: nothing
    EXPECT_EQ(screen_row(23).substr(0, 8), "scribble");
    // 0 and 21 lie just outside the accepted numbers and must change neither the page nor the
    // screen.
    status_draw(0);
    status_draw(21);
    EXPECT_EQ(status().current_page, 1);
    EXPECT_EQ(screen_row(23).substr(0, 8), "scribble");
    status_draw(11);
    EXPECT_EQ(screen_row(23).substr(0, 10), "Ann Caller");
}

TEST_F(Status, WindowShrinksAndGrowsWithTheBar) {
    EXPECT_EQ(platform::console.win_y2, 23);
    status_draw(3);
    platform::crt_goto_xy(12, 20);
    // Page 10 is the bar switched off: both rows are blanked in colour 7 and go back to the
    // window, and the cursor must not move.
    status_draw(10);
    EXPECT_EQ(screen_row(23), std::string(80, ' '));
    EXPECT_EQ(screen_row(24), std::string(80, ' '));
    EXPECT_EQ(attr_at(0, 23), 7);
    EXPECT_EQ(platform::console.win_y2, 25);
    EXPECT_EQ(platform::crt_where_x(), 12);
    EXPECT_EQ(platform::crt_where_y(), 20);

    platform::crt_goto_xy(33, 25);
    status_draw(2);
    EXPECT_EQ(platform::console.win_y2, 23);
    EXPECT_EQ(platform::crt_where_x(), 33);
    EXPECT_EQ(platform::crt_where_y(), 23);
    EXPECT_EQ(platform::console.attr, 7);  // the door's own colour is kept
}

TEST_F(Status, BarIsNeverSentToTheCaller) {
    // 11 to 20 forces a real redraw of all ten pages, so none is skipped for being shown already.
    for (int p = 11; p <= 20; ++p) status_draw(static_cast<uint8_t>(p));
    EXPECT_EQ(platform::sim_take_sent(), "");
}

class Paging : public SupervisedCall {
protected:
    void hours(const char* start, const char* end) {
        // All seven days get the same hours, so the result does not hang on the weekday of the
        // simulated date.
        for (int d = 0; d < 7; ++d) {
            bbs::config().c.PagingStart[d].set(start);
            bbs::config().c.PagingEnd[d].set(end);
        }
    }
    void page_stat_file(const std::string& content) {
        // Binary mode keeps the line ends exactly as given. The temporary stream closes at the end
        // of the statement, so the file is complete before it is read.
        std::ofstream(dir / "PageStat.RA", std::ios::binary) << content;
    }
};

TEST_F(Paging, HoursOnTheSameDayAndPastMidnight) {
    struct hours_case {
        const char* start;
        const char* end;
        int hour, minute;
        uint8_t on;
    };
    // Both ends are exclusive: 08:00 and 22:00 are off, 08:01 and 21:59 are on. When the start is
    // later than the end the hours run over midnight, so 23:00 and 05:59 are on but noon is off.
    const hours_case cases[] = {
        {"08:00", "22:00", 8, 0, 0},  {"08:00", "22:00", 8, 1, 1},  {"08:00", "22:00", 21, 59, 1},
        {"08:00", "22:00", 22, 0, 0}, {"08:00", "22:00", 3, 0, 0},  {"22:00", "06:00", 23, 0, 1},
        {"22:00", "06:00", 5, 59, 1}, {"22:00", "06:00", 12, 0, 0}, {"22:00", "06:00", 22, 0, 0},
        {"22:00", "06:00", 6, 0, 0},  {"", "", 3, 33, 1},           {"10:00", "10:00", 9, 0, 1},
    };
    for (const auto& c : cases) {
        hours(c.start, c.end);
        platform::sim_set_time(c.hour, c.minute, 0);
        EXPECT_EQ(paging_status(), c.on) << c.start << "-" << c.end << " at " << c.hour << ":" << c.minute;
    }
}

TEST_F(Paging, HoursOfTodayAreTheOnesThatCount) {
    hours("00:00", "00:01");   // off nearly all day ...
    platform::sim_set_date(2026, 6, 17);  // a Wednesday
    // The days count from Sunday as 0, so index 3 is Wednesday.
    bbs::config().c.PagingStart[3].set("09:00");
    bbs::config().c.PagingEnd[3].set("17:00");
    platform::sim_set_time(12, 0, 0);
    EXPECT_EQ(paging_status(), 1);
    // Thursday still has the single minute after midnight set above, so paging is off again.
    platform::sim_set_date(2026, 6, 18);
    EXPECT_EQ(paging_status(), 0);
}

TEST_F(Paging, ModeFileDecidesBeforeTheHours) {
    // At noon these hours allow paging, so an "off" below can only come from the mode file.
    hours("08:00", "22:00");
    platform::sim_set_time(12, 0, 0);
    struct mode_case {
        std::string content;
        uint8_t mode, on;
    };
    const mode_case cases[] = {
        {"2\r\n", 2, 0}, {"3\r\n", 3, 1}, {"1\r\n", 1, 1}, {"3", 3, 1},
        {"2 \r\n", 1, 1},   // a blank after the number: not a number
        {"x\r\n", 1, 1},  {"", 1, 1},     {"258\r\n", 2, 0},  // the low byte
        {"7\r\n", 7, 1},  // unknown modes go by the hours
    };
    for (const auto& c : cases) {
        page_stat_file(c.content);
        EXPECT_EQ(read_page_stat(), c.mode) << c.content;
        EXPECT_EQ(paging_status(), c.on) << c.content;
    }
    // A file that does not exist counts as mode 1, the same as one without a valid number.
    std::filesystem::remove(dir / "PageStat.RA");
    EXPECT_EQ(read_page_stat(), 1);
}

TEST_F(Paging, WritingTheModeFile) {
    write_page_stat(2);
    std::ifstream f(dir / "PageStat.RA", std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "2\r\n");
    EXPECT_EQ(read_page_stat(), 2);

    // The directory does not exist, so the file cannot be created. That must end the program with
    // a code other than 0 and leave the error number set.
    bbs::config().SystemDirectory = (dir / "missing").string() + "/";
    EXPECT_NE(halt_code([] { write_page_stat(3); }), 0);
    EXPECT_GT(platform::termination.error_number, 0);
}

TEST(StatusHelpers, AgeInYears) {
    // There is no fixture here, so the simulated machine has to be installed before its date can
    // be set.
    platform::sim_install();
    struct age_case {
        const char* born;
        int year, month, day;
        int age;
    };
    // Birth dates are month-day-year. An impossible month or day, an empty field or letters give
    // 0. 07-01-27 in 2026 means 1927, so the age is 98 on 30 June and 99 a day later. 12-31-26
    // would come to -1 before its day and must stay 0.
    const age_case cases[] = {
        {"05-10-60", 1995, 5, 9, 34},  {"05-10-60", 1995, 5, 10, 35}, {"05-10-60", 1995, 6, 1, 35},
        {"05-10-60", 1995, 4, 30, 34}, {"13-01-60", 1995, 6, 1, 0},   {"00-01-60", 1995, 6, 1, 0},
        {"05-32-60", 1995, 6, 1, 0},   {"", 1995, 6, 1, 0},           {"ab-cd-ef", 1995, 6, 1, 0},
        {"12-31-10", 2026, 12, 31, 16},
        // Two digits above this year's are the century before.
        {"01-01-95", 2026, 6, 1, 31},  {"07-01-27", 2026, 6, 30, 98}, {"07-01-27", 2026, 7, 1, 99},
        {"12-31-99", 2000, 1, 1, 0},   {"01-01-00", 2000, 1, 1, 0},   {"06-01-00", 2026, 6, 1, 26},
        // Born this year: 0 until the first birthday, also before the day.
        {"01-01-26", 2026, 6, 1, 0},   {"12-31-26", 2026, 6, 1, 0},
    };
    for (const auto& c : cases) {
        bbs::session().d.BirthDate.set(c.born);
        platform::sim_set_date(c.year, c.month, c.day);
        EXPECT_EQ(age_in_years(), c.age) << c.born << " on " << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(StatusHelpers, FlagString) {
    EXPECT_EQ(common::flag_string(0), "--------");
    EXPECT_EQ(common::flag_string(255), "XXXXXXXX");
    EXPECT_EQ(common::flag_string(5), "X-X-----");
    // The highest bit is the rightmost mark, the reverse of how a binary number is written.
    EXPECT_EQ(common::flag_string(128), "-------X");
    EXPECT_EQ(common::flag_string(1), "X-------");
}

}  // namespace

// VELK.CTL: the line syntax, every error report, and the application's keys.
#include <gtest/gtest.h>

#include "app/control_file.h"
#include "tests/support/app_call.h"

using namespace velk;

namespace {

using namespace velk_test;

// Drives the VELK.CTL reader at two levels. The syntax tests open a file themselves and pull one
// key and value at a time, comparing them with a list of expected pairs and line numbers. The rest
// run the whole reader inside until_halt and check three outcomes: the settings it filled, the
// text sent to the caller and the lines in the log. The tests expect -1 from until_halt when the
// reader simply returns and 0 when it ended the program. Settings are looked at just in the case
// that returns.
struct pair_read {
    std::string key, value;
    uint16_t line;
};

struct ControlFileSyntax : call_fixture {};

TEST_F(ControlFileSyntax, ReadsKeysAndValuesInTheirLines) {
    // Comments, blanks of every kind, a second "=", accented letters in the
    // key, and a last line without a line end.
    write_file(dir / "T.CTL",
               "; VELK settings\r\n"
               "\r\n"
               "  sysname = My  BBS   ; the name\r\n"
               "DRIVE_3 = a=b\r\n"
               "\t\xFFnopage\t=\tyes\xFF\r\n"
               "   ;; nothing here\r\n"
               "dr\x82ive_\x84\x87 = V\xE9\r\n"
               "last=one");
    app::ctl_file f;
    ASSERT_EQ(app::ctl_open(f, (dir / "T.CTL").string()), 0);
    std::vector<pair_read> expected = {
        {"SYSNAME", "My  BBS", 3},
        {"DRIVE_3", "a=b", 4},
        {"NOPAGE", "yes", 5},
        {"DR\x90IVE_\x8E\x80", "V\xE9", 7},
        {"LAST", "one", 8},
    };
    for (const pair_read& e : expected) {
        // Zeroed for each pair, so the number expected must come from the count the open file
        // keeps, not from adding to the caller's variable.
        uint16_t line = 0;
        std::string key, value;
        // False means a pair was read; true means the end of the file.
        ASSERT_FALSE(app::read_ctl_line(f, line, key, value)) << e.key;
        EXPECT_EQ(key, e.key);
        EXPECT_EQ(value, e.value);
        EXPECT_EQ(line, e.line);
    }
    uint16_t line = 0;
    // Filled beforehand so that the checks below prove the reader empties both at the end instead
    // of leaving the last pair in place.
    std::string key = "x", value = "y";
    EXPECT_TRUE(app::read_ctl_line(f, line, key, value));
    EXPECT_EQ(key, "");
    EXPECT_EQ(value, "");
    // Asking again past the end must go on answering true.
    EXPECT_TRUE(app::read_ctl_line(f, line, key, value));
}

TEST_F(ControlFileSyntax, LineNumbersStartAgainWhenTheFileIsOpenedAgain) {
    write_file(dir / "T.CTL", "\r\n\r\nA=1\r\n");
    for (int pass = 0; pass < 2; ++pass) {
        app::ctl_file f;
        ASSERT_EQ(app::ctl_open(f, (dir / "T.CTL").string()), 0);
        uint16_t line = 0;
        std::string key, value;
        ASSERT_FALSE(app::read_ctl_line(f, line, key, value));
        EXPECT_EQ(line, 3);
    }
}

// A malformed line: the three lines of its report reach the caller, and the
// program ends with code 0.
struct bad_line {
    const char* name;           // the case as CTest lists it
    const char* file;
    // Held without the leading mark and the line end, because the caller's copy adds them and the
    // log puts the same words after the file's full path.
    const char* report;
};

// GoogleTest (and so CTest's list) shows a case by its name, not its bytes.
void PrintTo(const bad_line& b, std::ostream* os) { *os << b.name; }

// The parameter comes in through the interface class because call_fixture already brings
// GoogleTest's Test base, and TestWithParam would add a second one.
struct ControlFileErrors : call_fixture, ::testing::WithParamInterface<bad_line> {};

TEST_P(ControlFileErrors, ReportTheLineAndEnd) {
    start();
    write_ctl(GetParam().file);
    std::string name = bbs::session().program_directory + "VELK.CTL";
    EXPECT_EQ(until_halt([] { app::read_control_file(); }), 0);
    std::string sent = platform::sim.sent;
    expect_in_order(sent, {"\xFE Error reading CTL file VELK.CTL\r\n",
                           std::string("\xFE ") + GetParam().report + "\r\n",
                           "\xFE Please correct and run again!\r\n"});
    // Where the file lies on the BBS machine is the sysop's to know.
    EXPECT_EQ(sent.find(bbs::session().program_directory), std::string::npos);
    // Unlike the caller, the log gets the full path.
    EXPECT_NE(read_file(log_path()).find("Bad control file " + name + ": " + GetParam().report),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ControlFileErrors,
    ::testing::Values(bad_line{"NoEquals", "SYSNAME My BBS\r\n", "Missing '=' in line 1"},
                      bad_line{"EmptyKey", "; ok\r\n\r\nSYSNAME = x\r\n  = value\r\n",
                               "Missing identifier before '=' in line 4"},
                      bad_line{"EqualsAlone", "=\r\n", "Missing identifier before '=' in line 1"},
                      bad_line{"ValueOnlyComment", "sysname =   ; no name\r\n",
                               "Missing value for 'SYSNAME' in line 1"},
                      bad_line{"EmptyValue", "SYSNAME = x\r\ndrive_1=\r\n",
                               "Missing value for 'DRIVE_1' in line 2"}));

using ControlFile = call_fixture;

TEST_F(ControlFile, StoresEveryKeyTheLaterLineWinning) {
    start();
    write_ctl("sysname = First\r\nSYSNAME = Second BBS\r\nNO_DRIVES=3\r\nDrive_1 = C\r\n"
              "DRIVE_10=*\r\nnopage = Yes\r\nDRIVE_2 = D=x\r\n");
    // Returning normally matters here as much as the values, since a rejected key would have ended
    // the program.
    EXPECT_EQ(until_halt([] { app::read_control_file(); }), -1);
    EXPECT_EQ(app::settings().sysname, "Second BBS");
    // Kept as text, and it sets no limit on the entries: DRIVE_10 is stored although the number
    // given is 3.
    EXPECT_EQ(app::settings().no_drives, "3");
    // DRIVE_n lands in drive[n - 1], so DRIVE_1 is index 0 and DRIVE_10 is index 9.
    EXPECT_EQ(app::settings().drive[0], "C");
    EXPECT_EQ(app::settings().drive[1], "D=x");
    EXPECT_EQ(app::settings().drive[9], "*");
    EXPECT_EQ(app::settings().drive[2], "");
    // The value's case must survive, because paging is switched off by "YES" or "yes" but not by
    // "Yes".
    EXPECT_EQ(app::settings().nopage, "Yes");
}

TEST_F(ControlFile, AnUnknownKeyIsReportedLoggedAndEndsTheProgram) {
    start();
    write_ctl("SYSNAME = x\r\n; colours\r\ncolour = 7\r\n");
    std::string name = bbs::session().program_directory + "VELK.CTL";
    EXPECT_EQ(until_halt([] { app::read_control_file(); }), 0);
    expect_in_order(platform::sim.sent, {" \xFE Error reading Ctl VELK.CTL\r\n",
                                         " \xFE Error in Ctl 'COLOUR' in line 3\r\n"});
    EXPECT_EQ(platform::sim.sent.find(bbs::session().program_directory), std::string::npos);
    // Yellow on red: the report is meant to be seen.
    EXPECT_NE(platform::sim.sent.find("\x1b[1;33m\x1b[41m \xFE Error reading Ctl"), std::string::npos);
    const std::string log = read_file(log_path());
    EXPECT_NE(log.find("\xFE ERROR IN CTL FILE !!! VELK.CTL"), std::string::npos);
    EXPECT_NE(log.find("Bad control file " + name + ": unknown key 'COLOUR' in line 3"), std::string::npos) << log;
}

TEST_F(ControlFile, AMissingFileIsReportedAndEndsTheProgram) {
    start();
    std::string name = bbs::session().program_directory + "VELK.CTL";
    EXPECT_EQ(until_halt([] { app::read_control_file(); }), 0);
    EXPECT_NE(platform::sim.sent.find("\xFE ERROR reading VELK.CTL !!!\r\n"), std::string::npos);
    EXPECT_EQ(platform::sim.sent.find(bbs::session().program_directory), std::string::npos);
    // The log adds the system's reason for the failed open, which the caller's message leaves out.
    EXPECT_NE(read_file(log_path()).find("Cannot read the control file: " + name + ": No such file or directory"),
              std::string::npos);
}

TEST_F(ControlFile, WithoutSysnameTheProgramEndsSilently) {
    // The third text holds a valid key, so it is the lack of SYSNAME that ends the program, not an
    // empty file.
    for (const char* text : {"", "; only a comment\r\n\r\n", "DRIVE_1 = C\r\n"}) {
        start();
        write_ctl(text);
        EXPECT_EQ(until_halt([] { app::read_control_file(); }), 0) << text;
        EXPECT_EQ(platform::sim.sent, "") << text;
    }
}

}  // namespace

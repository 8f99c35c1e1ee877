// The whole call from the door's start to the quit screen, and the menu's
// key handling.
#include <gtest/gtest.h>

#include "app/control_file.h"
#include "app/menu.h"
#include "tests/support/app_call.h"
#include "posix/env.h"
#include "pc/screen.h"

#include <cstring>

using namespace velk;

namespace {

using namespace velk_test;

const std::string esc = "\x1b";

// The local screen as it stood at one moment.
struct screen_copy {
    uint8_t mem[platform::screen_bytes];

    void take() { std::memcpy(mem, platform::console.mem, sizeof mem); }
    // The text of a row (1-based) from a column on, trailing blanks cut.
    std::string row(int r, int from_col) const {
        std::string s;
        for (int c = from_col; c <= platform::screen_cols; ++c)
            s += static_cast<char>(mem[(r - 1) * 160 + (c - 1) * 2]);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    uint8_t attr(int col, int r) const { return mem[(r - 1) * 160 + (col - 1) * 2 + 1]; }
};

struct MenuCall : call_fixture {
    void configure() {
        app::settings() = {};
        app::settings().sysname = "Test BBS";
        app::settings().drive[0] = "C";
        app::settings().drive[1] = "*";
        app::program().version = "0.20";
    }
};

// The door as the BBS starts it: VELK.CTL is looked for beside the program,
// which for this test is the test program itself.
TEST_F(MenuCall, StartUpReachesTheCallerInItsOrder) {
    fs::path ctl = fs::path(platform::program_path()).parent_path() / "VELK.CTL";
    write_file(ctl, "SYSNAME = Test BBS\r\nDRIVE_1 = C\r\n");
    write_file(dir / "log_velk.ANS", "LOGO-SCREEN");
    write_file(dir / "VELK_MNU.ANS", "MENU-SCREEN");
    play({{" Your Choise ? ", "q"}});
    platform::set_exit_proc(door::door_exit);
    int code = platform::run_program(app::main_program);
    fs::remove(ctl);

    EXPECT_EQ(code, 0);
    const std::string& sent = platform::sim.sent;
    expect_in_order(sent, {
        esc + "[2J",
        "LOGO-SCREEN",
        esc + "[18;29H\r\n",
        "Velk belongs to the Velk authors.\r\n",
        "All rights reserved by its authors.\r\n",
        "Written for Velk by the Velk team.\r\n",
        " Initializing ",
        esc + "[32m" + std::string(20, '.') + "\r\n",
        "MENU-SCREEN",
        "Hi . I am from Pelmora prod ...\r\n",
        "I am here to check your HD!\r\n",
        "VELK menu \r\n",
        "[A] Check partition " + esc + "[32mC\r\n",
        "[J] Check partition " + esc + "[32m\r\n",
        " [P] Page SySop        \r\n",
        "[N] Info about VELK version 0.20\r\n",
        "[Q] Quit to Test BBS\r\n",
        " Your Choise ? \r\n",
        " Returning you to : " + esc + "[1;33mTest BBS\r\n",
    });
    // The key itself is not echoed.
    EXPECT_EQ(sent.find("q", sent.find(" Your Choise ? ")), std::string::npos);

    std::string log = read_file(log_path());
    size_t entered = log.find("\xFE User entered VELK ver.: 0.20");
    ASSERT_NE(entered, std::string::npos);
    EXPECT_NE(log.find("\xFE VELK stands for Velkarund ...", entered), std::string::npos);
}

TEST_F(MenuCall, TheMenuStandsAtItsColumnsAndRows) {
    start();
    configure();
    screen_copy shown;
    play({{" Your Choise ? ", "Q", false, [&] { shown.take(); }}});
    EXPECT_EQ(until_halt([] { app::main_menu(); }), 0);
    EXPECT_EQ(shown.row(1, 43), "Hi . I am from Pelmora prod ...");
    EXPECT_EQ(shown.row(2, 45), "I am here to check your HD!");
    EXPECT_EQ(shown.row(4, 39), "Velk, owned by the Velk authors");
    EXPECT_EQ(shown.row(5, 50), "VELK menu");
    EXPECT_EQ(shown.row(7, 45), "[A] Check partition C");
    EXPECT_EQ(shown.row(8, 45), "[B] Check partition *");
    EXPECT_EQ(shown.row(16, 45), "[J] Check partition");
    EXPECT_EQ(shown.row(17, 44), " [P] Page SySop");
    EXPECT_EQ(shown.row(18, 45), "[N] Info about VELK version 0.20");
    EXPECT_EQ(shown.row(19, 45), "[Q] Quit to Test BBS");
    EXPECT_EQ(shown.row(20, 1), "");
    EXPECT_EQ(shown.row(21, 1), "");
    EXPECT_EQ(shown.row(22, 48), " Your Choise ?");
    // Colours: the banner blue and yellow, the title light red, the entry
    // letters light blue and their names light green, P to Q red, the
    // prompt cyan.
    EXPECT_EQ(shown.attr(43, 1), 1);
    EXPECT_EQ(shown.attr(39, 4), 14);
    EXPECT_EQ(shown.attr(50, 5), 12);
    EXPECT_EQ(shown.attr(45, 7), 9);
    EXPECT_EQ(shown.attr(65, 7), 10);
    EXPECT_EQ(shown.attr(45, 17), 4);
    EXPECT_EQ(shown.attr(45, 19), 4);
    EXPECT_EQ(shown.attr(49, 22), 3);
}

TEST_F(MenuCall, KeysOutsideTheSetAreIgnoredAndLowerCaseActsAsUpperCase) {
    // The menu's own display file, when there is one, must not take the key
    // the info screen left for the prompt.
    for (const bool menu_file : {false, true}) {
        SCOPED_TRACE(menu_file ? "with VELK_MNU" : "without VELK_MNU");
        start();
        configure();
        if (menu_file) write_file(dir / "VELK_MNU.ANS", "MENU-SCREEN");
        // Junk, a cursor key and a lower-case choice from the caller; the info
        // screen then waits for a key and leaves it for the menu: q quits.
        play({{" Your Choise ? ", "xZ1" + esc + "[A" + "n"}, {"Velk (c) the Velk authors", "q"}});
        EXPECT_EQ(until_halt([] { app::main_menu(); }), -1);
        EXPECT_EQ(platform::sim.sent.find("x", platform::sim.sent.find(" Your Choise ? ")),
                  std::string::npos);
        EXPECT_EQ(until_halt([] { app::main_menu(); }), 0);
        expect_in_order(platform::sim.sent, {"Velk (c) the Velk authors\r\n", " Your Choise ? ",
                                             " Returning you to : "});
    }
}

TEST_F(MenuCall, TheSysopsKeysWorkTooAndNoticesReturnToTheMenu) {
    start();
    configure();
    app::settings().nopage = "yes";
    // B is a "*" entry and paging is off: each notice goes back to the menu.
    play({{" Your Choise ? ", "b", true}, {" Your Choise ? ", "P", true},
          {" Your Choise ? ", "b", true}, {" Your Choise ? ", "Q", true}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(until_halt([] { app::main_menu(); }), -1);
    EXPECT_EQ(until_halt([] { app::main_menu(); }), 0);
    expect_in_order(platform::sim.sent,
                    {"This function is no available !!!", " Your Choise ? ",
                     " SySop disabeled paging in VELK \r\n", " Your Choise ? ",
                     "This function is no available !!!", " Your Choise ? ", " Returning you to : "});
}

}  // namespace

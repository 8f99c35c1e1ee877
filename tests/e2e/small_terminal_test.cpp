// A sysop's terminal of 80x24 cannot show the status bar's second line: the
// door says so as the call starts, on the bar's first line and in the log;
// on 80x25 it says nothing. A console of 80x24 is told as well.
#include "tests/support/door_run.h"

using namespace e2e;

TEST(SmallTerminal, TheDoorSaysTheStatusBarIsCutOff) {
    if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
    for (const int rows : {24, 25}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        installation inst;
        if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        tmux_door sysop;
        caller line;
        const int port = free_port();
        ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port)), {}, rows));
        ASSERT_TRUE(line.connect_telnet(port, 10));
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
        const std::string shown = sysop.screen_text();
        const bool noted = row_of(shown, 24).starts_with("Terminal 80x24: the status bar needs 80x25 to show all of it");
        EXPECT_EQ(noted, rows == 24) << shown;
        line.type("q");
        ASSERT_TRUE(line.wait_for(" Returning you to : ")) << printable(line.screen);
        EXPECT_EQ(sysop.wait_exit(10), 0);
        const bool logged = inst.log().find("The sysop's terminal is 80x24, smaller than the local screen's 80x25: the "
                                            "status bar's second line (row 25) is not shown") != std::string::npos;
        EXPECT_EQ(logged, rows == 24) << printable(inst.log());
        EXPECT_EQ(line.screen.find("status bar needs"), std::string::npos) << "the caller saw the sysop's note";
    }
}

// The same for a sysop's console: velk-sysop on 80x24 says it in its
// terminal's title, and the door's log says a console sees less.
TEST(SmallTerminal, AConsoleOf24RowsIsToldToo) {
    if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
    installation inst;
    if (!fs::exists(sysop_program) || !inst.make(node_caller)) GTEST_SKIP() << "programs not built";
    detached_door door;
    caller line;
    const int port = free_port();
    door.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port)));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    const fs::path socket = inst.bbs / "velk" / "node1.sock";
    for (int i = 0; i < 250 && !fs::exists(socket); ++i) std::this_thread::sleep_for(20ms);
    tmux_door console;
    ASSERT_TRUE(console.start(inst, {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "RA=" + inst.bbs.string()},
                              {sysop_program.string(), "1"}, 24));
    const std::string shown = console.showing("Your Choise");
    ASSERT_NE(shown.find("Your Choise"), std::string::npos) << shown;
    std::string title;
    for (int i = 0; i < 250 && title.find("cut off") == std::string::npos; ++i) {
        title = console.query("#{pane_title}");
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_NE(title.find("(80x24: the status bar's row 25 is cut off, 80x25 shows all)"), std::string::npos) << title;
    line.type("q");
    ASSERT_TRUE(line.wait_for(" Returning you to : ")) << printable(line.screen);
    EXPECT_EQ(door.wait_exit(20), 0);
    EXPECT_NE(inst.log().find("Sysop console on a terminal of 80x24: the status bar's second line (row 25) is not "
                              "shown there"),
              std::string::npos)
        << printable(inst.log());
}

// A sysop's terminal of 80x24 cannot show the status bar's second line: the
// door says so as the call starts, on the bar's first line and in the log;
// on 80x25 it says nothing.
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

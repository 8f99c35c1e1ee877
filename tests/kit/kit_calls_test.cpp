// The kit's own calls on a caller of the simulated PC: line input with its
// limits, the door's hot keys and status page, node messages and the lock
// the nodes share.
#include <gtest/gtest.h>

#include <velk/door.h>

#include "pc/scan_codes.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "tests/support/app_call.h"

using namespace velk;

namespace {

using namespace velk_test;

struct KitCall : call_fixture {
    std::string typed(const std::string& keys, std::size_t max, std::string_view allowed, bool masked) {
        start();
        platform::sim_push_received(keys);
        return kit::input_line(max, allowed, masked);
    }

    std::string status_row(int row) {
        std::string s;
        for (int col = 0; col < platform::screen_cols; ++col) s += static_cast<char>(platform::cell_char(col, row));
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST_F(KitCall, ALineTakesOnlyWhatItMayAndEchoesAsAsked) {
    struct line_case {
        std::string keys;
        std::size_t max;
        std::string allowed;
        bool masked;
        std::string line, echo;
    };
    const line_case cases[] = {
        {"abc\r", 126, "", false, "abc", "abc\r\n"},
        {"a1b2\r", 126, "0123456789", false, "12", "12\r\n"},
        {"secret\r", 126, "", true, "secret", "******\r\n"},
        {"abcdef\r", 3, "", false, "abc", "abc\r\n"},
        {"ab\bc\r", 126, "", false, "ac", "ab\b \bc\r\n"},
        // No control byte is ever taken: ESC, ^F and ^K would reach the
        // terminal or the BBS's codes when the line is shown.
        {"a\x1b\x06\x0b" "b\r", 126, "", false, "ab", "ab\r\n"},
        // A backquote shows as itself, not as a display code.
        {"`f4:\r", 126, "", false, "`f4:", "`f4:\r\n"},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_EQ(typed(c.keys, c.max, c.allowed, c.masked), c.line);
        EXPECT_EQ(platform::sim_take_sent(), c.echo);
        TearDown();
        SetUp();
    }
}

TEST_F(KitCall, LiteralTextRunsNoCode) {
    EXPECT_EQ(kit::literal("`f4:\x1b[2J\x0b" "O"), "``f4:?[2J?O");
}

TEST_F(KitCall, TheDoorsHotKeyAndStatusPageAreTheSysops) {
    start();
    int ran = 0;
    kit::hot_key(kit::key_alt('W'), [&] { ++ran; });
    kit::status_page("Wall: the one-liner wall", "second line");
    platform::sim_push_scan(platform::scan_alt_w);
    platform::sim_push_scan(platform::scan_f8);
    platform::sim_push_keys("x");
    EXPECT_EQ(kit::get_key(), 'x');
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(status_row(23), "Wall: the one-liner wall");
    EXPECT_EQ(status_row(24), "second line");
    // Freed, the key is an ordinary one again.
    kit::hot_key(kit::key_alt('W'), nullptr);
    platform::sim_push_scan(platform::scan_alt_w);
    EXPECT_EQ(kit::get_key(), kit::key_alt('W'));
    EXPECT_EQ(ran, 1);
}

TEST_F(KitCall, AMessageForAnotherNodeIsShownThereOnce) {
    // A multi-line BBS: the node messages are looked for.
    bbs::config_image c{};
    c.SysPath.set(dir.string());
    c.LogFileName.set(log_path().string());
    c.MultiLine = 1;
    write_file(dir / "CONFIG.RA", std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
    start();
    const int other = kit::node() == 2 ? 3 : 2;
    ASSERT_TRUE(kit::send_to_node(other, "Lunch is ready"));
    EXPECT_FALSE(kit::send_to_node(0, "nobody"));
    EXPECT_NE(read_file(dir / ("NODE" + std::to_string(other) + ".RA")).find("Lunch is ready\r\n"), std::string::npos);
    bbs::session().NodeNumber = static_cast<uint8_t>(other);
    kit::clear_screen();
    EXPECT_NE(platform::sim_take_sent().find("Lunch is ready"), std::string::npos);
    kit::clear_screen();
    EXPECT_EQ(platform::sim_take_sent().find("Lunch is ready"), std::string::npos);
}

TEST_F(KitCall, ALockIsHeldByOneHolderAtATime) {
    start();
    {
        kit::node_lock first("scores");
        ASSERT_TRUE(first.held());
        // Another holder gives up once its wait is over, the call still on.
        kit::node_lock second("scores", 1);
        EXPECT_FALSE(second.held());
    }
    kit::node_lock again("scores", 0);
    EXPECT_TRUE(again.held());
    for (const char* bad : {"", "../up", "a b", "name-longer-than-thirty-two-chars"}) {
        kit::node_lock refused(bad, 0);
        EXPECT_FALSE(refused.held()) << bad;
    }
}

TEST_F(KitCall, MinutesGivenAndTakenStayWithinTheRecord) {
    start();
    const int left = kit::caller().minutes_left;
    kit::add_minutes(5);
    kit::add_minutes(-2);
    EXPECT_EQ(kit::caller().minutes_left, left + 3);
    // The record holds no more: more would wrap round to nothing left.
    bbs::session().d.TimeLeft = 0xFFFF - 3;
    kit::add_minutes(10);
    EXPECT_EQ(kit::caller().minutes_left, 0xFFFF);
}

}  // namespace

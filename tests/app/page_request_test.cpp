// The caller paging the sysop: the reason, what each side sees, the four
// results; and the info screen's wait.
#include <gtest/gtest.h>

#include <cstring>

#include "app/control_file.h"
#include "app/page_request.h"
#include "tests/support/app_call.h"
#include "pc/screen.h"
#include "supervise/keys.h"

using namespace velk;

namespace {

using namespace velk_test;

const std::string esc = "\x1b";

// Everything the local screen shows, row after row, as one text (a long
// line goes on in the next row).
std::string local_screen() {
    std::string s;
    for (int row = 0; row < platform::screen_rows; ++row)
        for (int col = 0; col < platform::screen_cols; ++col)
            s += static_cast<char>(platform::cell_char(col, row));
    return s;
}

struct PageRequest : call_fixture {
    std::string local_seen;     // the local screen while the tune plays

    void ask(const std::string& reason, const std::string& answer, bool sysop_answers) {
        app::settings() = {};
        app::settings().sysname = "Test BBS";
        play({{"Reason to disturb the SySop : ", reason + "\r"},
              {" Yelling at the SySop.. ", answer, sysop_answers, [this] { local_seen = local_screen(); }}});
        app::page_request();
    }
};

TEST_F(PageRequest, TheSysopDeclinesWithAOrEscape) {
    for (const std::string key : {"a", "A", "\x1b"}) {
        start();
        ask("my disk is full", key, true);
        expect_in_order(platform::sim.sent, {"Reason to disturb the SySop : ", "my disk is full\r\n",
                                             " Yelling at the SySop.. \r\n",
                                             "SySop aborted your yell \r\n"});
    }
}

TEST_F(PageRequest, NobodyAnswersBeforeThePagingTimeRunsOut) {
    write_config(3);
    start();
    uint64_t began = platform::sim.elapsed_ms;
    ask("hello?", "", true);
    EXPECT_NE(platform::sim.sent.find(" SySop isnt there \r\n"), std::string::npos);
    // Three seconds of alarm, then 1.2 s and 1 s of pauses, in clock ticks.
    EXPECT_NEAR(static_cast<double>(platform::sim.elapsed_ms - began), 4950.0, 150.0);
}

TEST_F(PageRequest, TheCallerCancelsWithABlank) {
    start();
    ask("wrong key", "C ", false);   // C is the sysop's key, not the caller's
    expect_in_order(platform::sim.sent, {" Yelling at the SySop.. ", "chat aborted\r\n"});
    EXPECT_EQ(platform::sim.sent.find("SySop aborted"), std::string::npos);
}

TEST_F(PageRequest, TheSysopAcceptsWithCAndTheyChat) {
    start();
    // The sysop answers C and ends the chat at once with Escape; the Escape
    // waits behind the C, for the chat to read.
    ask("let's talk", "c\x1b", true);
    EXPECT_FALSE(supervise::key_poll());
    for (const char* notice : {"SySop aborted", "SySop isnt there", "chat aborted"})
        EXPECT_EQ(platform::sim.sent.find(notice), std::string::npos) << notice;
}

TEST_F(PageRequest, TheReasonIsForTheSysopAloneAndShownExactlyAsTyped) {
    start();
    std::string reason = "see `g1,1:`f12:this`` ";
    ask(reason + std::string(90, 'x'), "A", true);
    // The caller never gets the reason back from the door beyond its own echo.
    EXPECT_EQ(platform::sim.sent.find("His or her reason"), std::string::npos);
    EXPECT_EQ(platform::sim.sent.find("press C to chat"), std::string::npos);
    // The sysop reads it as typed, cut to 80 characters.
    std::string shown = " His or her reason to chat is : " + reason + std::string(80 - reason.size(), 'x');
    EXPECT_NE(local_seen.find(shown + " "), std::string::npos) << local_seen;
    EXPECT_NE(local_seen.find("press C to chat or A to abort"), std::string::npos);
}

// A chat repaints the caller's screen from the local one, which also holds
// the reason and the answer keys for the sysop: whether the sysop answers C
// or breaks in with ALT-C while the tune plays, the caller gets back what it
// saw, and after the page both screens show the same.
TEST_F(PageRequest, AChatAfterThePageNeverRepaintsTheSysopsLinesToTheCaller) {
    for (const std::string& answer : {std::string("c\x1b"), std::string("\0\x2E\x1b" "a", 4)}) {
        SCOPED_TRACE(answer[0] == 'c' ? "C" : "ALT-C");
        start();
        ask("my disk is full", answer, true);
        // The repaint sends the caller's screen again, the page's own lines included.
        const size_t first = platform::sim.sent.find("Yelling at the SySop..");
        ASSERT_NE(platform::sim.sent.find("Yelling at the SySop..", first + 1), std::string::npos);
        for (const char* sysop_only : {"His or her reason", "press C to chat"})
            EXPECT_EQ(platform::sim.sent.find(sysop_only), std::string::npos) << sysop_only;
        EXPECT_NE(local_seen.find("press C to chat or A to abort"), std::string::npos);
        EXPECT_EQ(local_screen().find("His or her reason"), std::string::npos);
    }
}

TEST_F(PageRequest, AnEmptyOrOneBlankReasonIsNoGoodReason) {
    for (const std::string reason : {"", " "}) {
        start();
        app::settings() = {};
        play({{"Reason to disturb the SySop : ", reason + "\r"}});
        app::page_request();
        EXPECT_NE(platform::sim.sent.find("That is no good reason !!!\r\n"), std::string::npos);
        EXPECT_EQ(platform::sim.sent.find("Yelling"), std::string::npos);
    }
    for (const std::string reason : {"  ", "?"}) {
        start();
        ask(reason, "A", true);
        EXPECT_NE(platform::sim.sent.find(" Yelling at the SySop.. "), std::string::npos) << reason;
    }
}

TEST_F(PageRequest, OnlyYesInOneCaseSwitchesPagingOff) {
    for (const std::string value : {"YES", "yes"}) {
        start();
        app::settings().nopage = value;
        app::page_request();
        EXPECT_NE(platform::sim.sent.find(" SySop disabeled paging in VELK \r\n"), std::string::npos);
    }
    start();
    app::settings().nopage = "Yes";
    play({{"Reason to disturb the SySop : ", "\r"}});
    app::page_request();
    EXPECT_NE(platform::sim.sent.find("That is no good reason"), std::string::npos);
}

using InfoScreen = call_fixture;

TEST_F(InfoScreen, WaitsForAKeyAndLeavesItInTheBuffer) {
    start();
    write_file(dir / "VELK_NFO.ANS", "ABOUT-VELK");
    const std::string notice = "Velk (c) the Velk authors\r\n";
    uint64_t shown_at = 0, waits_before = 0;
    bool typed = false;
    // The caller takes three seconds to press a key.
    platform::sim.on_idle = [&] {
        if (shown_at == 0 && platform::sim.sent.find(notice) != std::string::npos) {
            shown_at = platform::sim.elapsed_ms;
            waits_before = platform::sim.idle_waits;
        }
        if (shown_at != 0 && !typed && platform::sim.elapsed_ms - shown_at >= 3000) {
            platform::sim_push_received("k");
            typed = true;
        }
    };
    app::info_screen();
    expect_in_order(platform::sim.sent, {esc + "[2J", "ABOUT-VELK", notice});
    EXPECT_EQ(platform::cell_char(51, 0), 'V');
    // The wait blocked a clock tick at a time instead of spinning.
    ASSERT_TRUE(typed);
    EXPECT_LE(platform::sim.idle_waits - waits_before, 3000u / 54 + 3);
    EXPECT_EQ(supervise::key_get(), 'k');
}

}  // namespace

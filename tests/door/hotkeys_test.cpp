// The sysop's default hot keys, typed on the simulated local keyboard while
// the door polls for keys.
#include <fstream>

#include "tests/support/supervised_call.h"
#include "chat/chat.h"
#include "common/text.h"
#include "door/session.h"
#include "pc/scan_codes.h"
#include "tests/support/fresh_call.h"
#include VELK_TEST_CALL_HEADER

using namespace velk;

using namespace supervise;
using namespace supervise_test;

namespace {

class HotKeys : public SupervisedCall {
protected:
    // Presses the hot key, then types the keys of its prompt.
    int press(uint8_t scan, std::string_view typed = "") {
        platform::sim_push_scan(scan);
        platform::sim_push_keys(typed);
        return halt_code([] { key_poll(); });
    }
    std::string page_stat() const {
        std::ifstream f(dir / "PageStat.RA", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

std::string typed_pair(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

TEST_F(HotKeys, SecurityEntry) {
    struct entry_case {
        std::string typed;
        uint16_t level;
    };
    const entry_case cases[] = {
        {"70\r", 70},
        {"\b\r", 10},              // backspace takes the last digit of the shown level
        {"\x1B", 100},             // ESC keeps the old level
        {"\r", 100},
        {"70000\r", 7000},          // the digit that would pass 65000 is ignored
        {"650001\r", 65000},
        {"a7\r", 7},               // other keys are ignored and do not count as typing
        {typed_pair(platform::scan_up) + "5\r", 5},  // nor does an arrow, whose scan code is 'H'
        {"12\b3\r", 13},
        {"5\b\b\r", 0},
    };
    for (const auto& c : cases) {
        bbs::session().d.SecurityLevel = 100;
        EXPECT_EQ(press(platform::scan_alt_s, c.typed), no_halt);
        EXPECT_EQ(+bbs::session().d.SecurityLevel, c.level) << common::byte_to_hex(c.typed[0]) << c.typed.size();
        EXPECT_TRUE(keys().local_buf.empty());
    }
    // The page comes back with the new level, in the door's own colour again.
    EXPECT_EQ(screen_row(24).substr(0, 15), "Security: 0    ");
    EXPECT_EQ(platform::console.attr, 7);
}

std::string prompt_rows[2];
TEST_F(HotKeys, SecurityPromptOnTheStatusRows) {
    bbs::session().d.SecurityLevel = 100;
    platform::sim.on_idle = [] {
        prompt_rows[0] = screen_row(23);
        prompt_rows[1] = screen_row(24);
        platform::sim_push_keys("\r");
    };
    press(platform::scan_alt_s, "4");
    EXPECT_EQ(prompt_rows[0], common::pad_right_spaces("Enter new security: 4_", 80));
    EXPECT_EQ(prompt_rows[1], std::string(80, ' '));
    EXPECT_EQ(+bbs::session().d.SecurityLevel, 4);
    EXPECT_EQ(platform::sim_take_sent(), "");  // the sysop's prompt never reaches the caller
}

TEST_F(HotKeys, PagingOptions) {
    platform::pc.sound(440);  // a paging tune is playing
    platform::sim.on_idle = [] {
        prompt_rows[0] = screen_row(23);
        prompt_rows[1] = screen_row(24);
        platform::sim_push_keys("o");
    };
    EXPECT_EQ(press(platform::scan_alt_o, "x" + typed_pair(platform::scan_up)), no_halt);  // neither x nor Up choose anything
    EXPECT_FALSE(platform::sim_speaker_on());
    EXPECT_EQ(prompt_rows[0], common::pad_right_spaces("Paging options: Paging Hours/Off/oN. (H/O/N)", 80));
    EXPECT_EQ(prompt_rows[1], std::string(80, ' '));
    EXPECT_EQ(attr_at(0, 23), 0x70);
    EXPECT_EQ(page_stat(), "2\r\n");
    EXPECT_EQ(screen_row(23).substr(58, 10), "[PAGE OFF]");
    platform::sim.on_idle = nullptr;

    press(platform::scan_alt_o, "N");
    EXPECT_EQ(page_stat(), "3\r\n");
    EXPECT_EQ(screen_row(23).substr(58, 9), "[PAGE ON]");
    press(platform::scan_alt_o, "h");
    EXPECT_EQ(page_stat(), "1\r\n");
    press(platform::scan_alt_o, "\x1B");
    EXPECT_EQ(page_stat(), "1\r\n");
    EXPECT_TRUE(keys().local_buf.empty());
}

TEST_F(HotKeys, PromptLeftWhenNoKeyCanCome) {
    // No sysop terminal any more (the keyboard answers 0, 0): the prompt is
    // left as with ESC instead of waiting for ever.
    bbs::session().d.SecurityLevel = 100;
    EXPECT_EQ(press(platform::scan_alt_s, "5"), no_halt);
    EXPECT_EQ(+bbs::session().d.SecurityLevel, 100);
    EXPECT_EQ(press(platform::scan_alt_o), no_halt);
    EXPECT_EQ(page_stat(), "");
}

TEST_F(HotKeys, LockOutChargesTheTimeAndDropsTheLine) {
    auto& d = bbs::session().d;
    EXPECT_EQ(press(platform::scan_alt_l), 0);
    EXPECT_EQ(+d.SecurityLevel, 0);
    EXPECT_EQ(+d.TimeLeft, 0);
    EXPECT_EQ(+d.TimeUsedToday, 40);
    EXPECT_FALSE(platform::sim.dtr);
    EXPECT_NE(platform::sim_take_sent().find("Sorry, but your access to this system has been suspended by the sysop."),
              std::string::npos);
    EXPECT_NE(log_text().find("User disconnected after lockout message."), std::string::npos);
    bool purged = false;
    for (const auto& e : platform::sim.link_events) purged |= e.call == platform::sim_link_call::purge;
    EXPECT_TRUE(purged);
}

// The log says the sysop hung up, not that the caller's carrier was lost.
TEST_F(HotKeys, HangUpOnLineDropsDtrAndTheCarrierEndsTheCall) {
    EXPECT_EQ(press(platform::scan_alt_h), no_halt);
    EXPECT_FALSE(platform::sim.dtr);
    platform::sim_drop_carrier();  // the modem lets the line go
    EXPECT_EQ(halt_code([] { key_poll(); }), 0);
    EXPECT_NE(log_text().find("Sysop hung up on the user (ALT-H)."), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("Carrier lost."), std::string::npos) << log_text();
}

TEST_F(HotKeys, HangUpInALocalSessionEndsAtOnce) {
    term::terminal().local = true;
    EXPECT_EQ(press(platform::scan_alt_h), 0);
    EXPECT_NE(log_text().find("Sysop hung up on the user (ALT-H)."), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find("Carrier lost."), std::string::npos);
}

TEST_F(HotKeys, QuitEndsTheCall) { EXPECT_EQ(press(platform::scan_alt_q), 0); }

TEST_F(HotKeys, NextOnFlips) {
    status_draw(3);
    press(platform::scan_alt_n);
    EXPECT_EQ(+bbs::session().d.SysopNext, 1);
    EXPECT_EQ(status().current_page, 1);
    EXPECT_EQ(screen_row(24).substr(38, 4), "[SN]");
    press(platform::scan_alt_n);
    EXPECT_EQ(+bbs::session().d.SysopNext, 0);
    EXPECT_EQ(screen_row(24).substr(38, 4), "    ");
}

TEST_F(HotKeys, ArrowsGiveAndTakeMinutes) {
    auto& d = bbs::session().d;
    d.TimeLeft = 0;
    status_draw(3);
    EXPECT_EQ(press(platform::scan_up), no_halt);
    EXPECT_EQ(+d.TimeLeft, 1);
    EXPECT_EQ(+d.TimeUsedToday, 9);
    EXPECT_EQ(status().current_page, 1);
    EXPECT_EQ(screen_row(24).substr(22, 10), "1 mins    ");

    d.TimeLeft = 30;
    key_poll();
    keys().used_ticks = 500;  // part of a minute, dropped by the Down arrow
    EXPECT_EQ(press(platform::scan_down), no_halt);
    EXPECT_EQ(+d.TimeLeft, 29);
    EXPECT_EQ(keys().used_ticks, 0);
    EXPECT_EQ(screen_row(24).substr(22, 10), "29 mins   ");

    d.TimeLeft = 1;
    EXPECT_EQ(press(platform::scan_down), 0);
    EXPECT_NE(platform::sim_take_sent().find("Sorry, daily time limit exceeded -- call back tomorrow."),
              std::string::npos);
}

TEST_F(HotKeys, GarbageNeverCarriesCodes) {
    for (int run = 0; run < 20; ++run) {
        press(platform::scan_alt_g);
        const std::string sent = platform::sim_take_sent();
        EXPECT_FALSE(sent.empty());
        for (char c : std::string("`\x0C\x13\x01\x06\x0B\x11\x16\x17\x19\x1A")) EXPECT_EQ(sent.find(c), std::string::npos);
    }
}

// ALT-G's noise comes from a generator of the call's own, seeded when the
// sysop first asks for it: a new call started at the same moment sends the
// same noise, whatever the call before it drew.
TEST_F(HotKeys, GarbageOfANewCallStartsFromItsOwnSeed) {
    std::string first_call;
    for (int call = 0; call < 2; ++call) {
        if (call > 0) {
            TearDown();
            velk_test::fresh_call<VELK_TEST_CALL>();
            SetUp();
        }
        platform::sim_set_time(12, 34, 56);
        press(platform::scan_alt_g);
        const std::string sent = platform::sim_take_sent();
        if (call == 0) first_call = sent;
        else EXPECT_EQ(sent, first_call);
    }
}

TEST_F(HotKeys, ChatBreaksInAndTheCallersClockStands) {
    term::terminal().ansi = false;  // a plain caller gets the line chat
    chat::state().chat_start_text = "Sysop breaking in for a chat:";
    bbs::session().d.WantsChat = 1;
    key_poll();
    EXPECT_EQ(screen_row(24).substr(56, 12), "[WANTS CHAT]");
    // Two minutes of chat, then the sysop ends it with ESC.
    int idles = 0;
    platform::sim.on_idle = [&] {
        if (++idles == 2 * ticks_per_minute) platform::sim_push_key(27);
    };
    EXPECT_EQ(press(platform::scan_alt_c), no_halt);
    EXPECT_GE(idles, 2 * ticks_per_minute);
    EXPECT_EQ(+bbs::session().d.WantsChat, 0);
    EXPECT_EQ(+bbs::session().d.TimeLeft, 30);
    EXPECT_TRUE(keys().hot_keys_enabled);
    EXPECT_NE(platform::sim_take_sent().find("Sysop breaking in for a chat:"), std::string::npos);
}

}  // namespace

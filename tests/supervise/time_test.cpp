// The caller's minutes, the inactivity time-out and the clock's wrap at
// midnight, played minute by minute on the simulated clock.
#include "tests/support/supervised_call.h"
#include "common/text.h"

using namespace velk;

using namespace supervise;
using namespace supervise_test;

namespace {

class Time : public SupervisedCall {
protected:
    // A key left unread keeps the inactivity count at zero.
    void keep_caller_busy() { keys().remote_buf = "k"; }
};

TEST_F(Time, LimitIsWarnedMinuteByMinuteAndEndsTheCall) {
    keep_caller_busy();
    auto& d = bbs::session().d;
    d.TimeLeft = 5;
    d.TimeUsedToday = 20;
    key_poll();  // the first pass only takes the clock's stamp

    wait_ticks(ticks_per_minute - 1);
    EXPECT_EQ(+d.TimeLeft, 5);
    wait_ticks(1);
    EXPECT_EQ(+d.TimeLeft, 4);
    EXPECT_EQ(+d.TimeUsedToday, 21);
    EXPECT_EQ(platform::sim_take_sent(), "");  // four minutes left: no warning yet

    const char* warnings[] = {"WARNING -- Time remaining: 3 minutes!\x07",
                              "WARNING -- Time remaining: 2 minutes!\x07",
                              "WARNING -- Time remaining: 1 minutes!\x07"};
    for (const char* w : warnings) {
        wait_ticks(ticks_per_minute);
        EXPECT_NE(platform::sim_take_sent().find(w), std::string::npos) << w;
        // The status line shows the new time at once.
        EXPECT_EQ(screen_row(24).substr(22, 10), common::pad_right_spaces(std::to_string(d.TimeLeft) + " mins ", 10));
    }
    EXPECT_EQ(+d.TimeLeft, 1);
    EXPECT_EQ(halt_code([&] { wait_ticks(ticks_per_minute); }), 0);
    EXPECT_EQ(+d.TimeLeft, 0);
    EXPECT_EQ(+d.TimeUsedToday, 25);
    EXPECT_NE(platform::sim_take_sent().find("Sorry, daily time limit exceeded -- call back tomorrow."),
              std::string::npos);
}

TEST_F(Time, NoTimeLeftAtAllEndsAfterTheNextMinuteWithoutAWord) {
    keep_caller_busy();
    bbs::session().d.TimeLeft = 0;
    wait_ticks(1);
    EXPECT_EQ(halt_code([&] { wait_ticks(ticks_per_minute + 1); }), 0);
    EXPECT_EQ(+bbs::session().d.TimeLeft, 65535);
    EXPECT_EQ(platform::sim_take_sent(), "");
}

TEST_F(Time, FrozenTimeIsNotCharged) {
    keep_caller_busy();
    keys().time_frozen = true;
    wait_ticks(3 * ticks_per_minute);
    EXPECT_EQ(+bbs::session().d.TimeLeft, 30);
    keys().time_frozen = false;
    wait_ticks(ticks_per_minute + 1);
    EXPECT_EQ(+bbs::session().d.TimeLeft, 29);
}

TEST_F(Time, InactivityWarnsAtThreeAndHangsUpAtFourMinutes) {
    wait_ticks(1);
    wait_ticks(3 * ticks_per_minute);
    std::string sent = platform::sim_take_sent();
    EXPECT_EQ(sent.find("You are about to be disconnected"), std::string::npos);
    wait_ticks(3);
    sent = platform::sim_take_sent();
    EXPECT_NE(sent.find("You are about to be disconnected for inactivity!\x07"), std::string::npos);
    EXPECT_TRUE(platform::sim.dtr);

    EXPECT_EQ(halt_code([&] { wait_ticks(ticks_per_minute); }), 0);
    EXPECT_NE(platform::sim_take_sent().find("* User Inactivity Timeout, Disconnecting *\x07"), std::string::npos);
    EXPECT_FALSE(platform::sim.dtr);
    EXPECT_NE(log_text().find("Keyboard inactivity timeout. User disconnected."), std::string::npos);
}

TEST_F(Time, AnyWaitingKeyRestartsTheIdleCount) {
    wait_ticks(1);
    wait_ticks(3 * ticks_per_minute + 10);  // warned
    platform::sim_push_received("a");
    key_poll();
    EXPECT_EQ(keys().idle_ticks, 0);
    // Unread, the key keeps the count at zero for as long as it waits.
    wait_ticks(5 * ticks_per_minute);
    EXPECT_EQ(keys().idle_ticks, 0);
    key_get();
    EXPECT_EQ(halt_code([&] { wait_ticks(4 * ticks_per_minute + 10); }), 0);
}

TEST_F(Time, IdleTimingOffNeverTimesOut) {
    keys().idle_timing_on = false;
    EXPECT_EQ(halt_code([&] { wait_ticks(6 * ticks_per_minute); }), no_halt);
}

TEST_F(Time, PassAcrossMidnightCountsNothing) {
    keep_caller_busy();
    platform::sim_set_time(23, 59, 50);
    wait_ticks(1);
    const uint16_t before = keys().used_ticks;
    // Ten seconds to midnight, then ten more after it.
    wait_ticks(182 + 182);
    // The ticks of the pass that crossed midnight are lost; all others count.
    EXPECT_GE(keys().used_ticks - before, 362);
    EXPECT_LE(keys().used_ticks - before, 364);
    EXPECT_LT(platform::sim_ticks(), 200u);
}

TEST_F(Time, FirstPassOnlyTakesTheStamp) {
    keys().last_tick_stamp = 0;
    platform::sim_advance_ticks(500);
    account_ticks();
    EXPECT_EQ(keys().used_ticks, 0);
    EXPECT_EQ(keys().idle_ticks, 0);
    platform::sim_advance_ticks(7);
    account_ticks();
    EXPECT_EQ(keys().used_ticks, 7);
    EXPECT_EQ(keys().idle_ticks, 7);
}

TEST_F(Time, AdjustTimeMovesMinutesAndShowsThem) {
    auto& d = bbs::session().d;
    adjust_time(-3);
    EXPECT_EQ(+d.TimeLeft, 27);
    EXPECT_EQ(+d.TimeUsedToday, 13);
    adjust_time(5);
    EXPECT_EQ(+d.TimeLeft, 32);
    EXPECT_EQ(+d.TimeUsedToday, 8);
    EXPECT_EQ(screen_row(24).substr(22, 10), "32 mins   ");
    EXPECT_EQ(platform::sim_take_sent(), "");  // no warning from here
    // Time given back never takes the minutes used below zero.
    adjust_time(20);
    EXPECT_EQ(+d.TimeLeft, 52);
    EXPECT_EQ(+d.TimeUsedToday, 0);
}

TEST_F(Time, CarrierLossEndsTheCallAtTheNextPass) {
    platform::sim_drop_carrier();
    EXPECT_EQ(halt_code([] { key_poll(); }), 0);
    EXPECT_NE(log_text().find("Carrier lost."), std::string::npos);
    EXPECT_EQ(platform::sim_take_sent(), "");
}

TEST_F(Time, WantsChatMarkAndClockAreRefreshed) {
    bbs::session().d.WantsChat = 1;
    key_poll();
    EXPECT_EQ(screen_row(24).substr(56, 12), "[WANTS CHAT]");
    EXPECT_EQ(attr_at(56, 24), 0x87);  // light grey on black, blinking

    status_draw(4);
    platform::sim_set_time(14, 7, 0);
    wait_ticks(ticks_per_minute + 2);
    EXPECT_EQ(screen_row(23).substr(67, 12), "[Time:14:08]");
    EXPECT_EQ(attr_at(67, 23), 0x70);
}

}  // namespace

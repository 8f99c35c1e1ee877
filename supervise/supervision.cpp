// The supervision pass that runs at the start of every key poll: the clock,
// the caller's line, the caller's minutes and the time on the status line.
#include <algorithm>
#include <csignal>

#include "bbs/log.h"
#include "common/text.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/screen.h"
#include "supervise/hotkeys.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/output.h"
#include "term/terminal.h"

namespace velk::supervise {

namespace {

// A SIGHUP is the caller hanging up when the caller's line is the one that
// went away: in a local session the console is the caller's line, on line
// the link knows whether it is the process's terminal or standard files.
bool hangup_from_caller() { return term::terminal().local || link::link_hangup_from_caller(); }

// Signals are acted on here only, between two keys, never in the middle of
// writing a record. The BBS asks for its line back with SIGTERM, as the
// sysop does with ALT-Q, but without waiting for the caller to take what
// is still queued. A sysop terminal that goes away alone leaves the call
// running without a screen.
void act_on_signal() {
    const int sig = platform::take_signal();
    if (sig == SIGTERM) {
        platform::termination.line_wanted_back = true;
        platform::halt(0);
    }
    if (sig == SIGHUP && hangup_from_caller()) {
        // The caller's terminal hung up: whatever is still to be sent has
        // nobody to take it, so the line is let go before the call ends.
        link::link_set_dtr(false);
        carrier_lost();
    }
}

void take_minutes() {
    auto& d = bbs::session().d;
    while (keys().used_ticks >= ticks_per_minute) {
        keys().used_ticks -= ticks_per_minute;
        d.TimeLeft = static_cast<uint16_t>(d.TimeLeft - 1);
        d.TimeUsedToday = static_cast<uint16_t>(d.TimeUsedToday + 1);
        if (keys().time_warning_hook != nullptr) keys().time_warning_hook(d.TimeLeft);
        status_draw(static_cast<uint8_t>(status().current_page + 10));
        // Above 60000 the count went below zero.
        if (d.TimeLeft == 0 || d.TimeLeft > 60000) platform::halt(0);
    }
}

// Only what changed is rewritten: the time and the chat request on page 1,
// the clock on page 4 once a minute.
void refresh_status() {
    const auto& d = bbs::session().d;
    const uint32_t now = status().current_page == 4 ? platform::pc.bios_ticks() : 0;  // the clock is page 4's alone
    const bool wants_chat = d.WantsChat != 0;
    const bool page1 = status().current_page == 1 &&
                       (d.TimeLeft != keys().shown_time_left || wants_chat != keys().shown_wants_chat);
    const bool page4 = status().current_page == 4 &&
                       (now < keys().clock_shown_at || now > keys().clock_shown_at + ticks_per_minute);
    if (!page1 && !page4) return;
    if (page1) {
        platform::write_at(22, 24, common::pad_right_spaces(common::int_to_text(d.TimeLeft) + " mins ", 10),
                           status_colours());
        if (wants_chat) platform::write_at(56, 24, "[WANTS CHAT]", wants_chat_colours());
        keys().shown_time_left = d.TimeLeft;
        keys().shown_wants_chat = wants_chat;
    } else {
        keys().clock_shown_at = now;
        platform::write_at(67, 23, "[Time:" + common::time_text(false, false) + "]", status_colours());
    }
}

}  // namespace

void carrier_lost() {
    // The sysop's hang-up is logged as that when the key is pressed.
    if (!keys().sysop_hung_up) bbs::log_line("Carrier lost.");
    platform::halt(0);
}

void account_ticks() {
    const int32_t now = static_cast<int32_t>(platform::pc.bios_ticks());
    // The first pass and the pass across midnight count nothing.
    if (now > keys().last_tick_stamp && keys().last_tick_stamp > 0) {
        const auto elapsed = static_cast<uint32_t>(now - keys().last_tick_stamp);
        if (keys().idle_timing_on) keys().idle_ticks = static_cast<uint16_t>(keys().idle_ticks + elapsed);
        if (!keys().time_frozen) keys().used_ticks = static_cast<uint16_t>(keys().used_ticks + elapsed);
    }
    keys().last_tick_stamp = now;
}

void supervise() {
    account_ticks();
    act_on_signal();
    if (!term::terminal().local && !link::link_carrier()) carrier_lost();
    take_minutes();
    refresh_status();
}

// The next moment a pass has something to do unasked: the caller's next
// minute, the inactivity count's next minute, the clock on page 4. Ticks
// are counted from stamps, so waking only then counts the same ticks as
// waking at every one; a second is the longest sleep, in case the clock
// jumps.
unsigned ms_until_due() {
    constexpr uint32_t longest_ticks = 19;  // about a second
    uint32_t ticks = longest_ticks;
    const auto sooner = [&ticks](uint32_t t) { ticks = std::min(ticks, t); };
    if (!keys().time_frozen && keys().used_ticks < ticks_per_minute) sooner(ticks_per_minute - keys().used_ticks);
    const auto idle = static_cast<uint16_t>(keys().idle_ticks - keys().idle_mark);
    if (keys().idle_timing_on && idle <= ticks_per_minute) sooner(ticks_per_minute + 1u - idle);
    const uint32_t now = platform::pc.bios_ticks();
    if (status().current_page == 4 && now >= keys().clock_shown_at)
        sooner(keys().clock_shown_at + ticks_per_minute + 1u > now ? keys().clock_shown_at + ticks_per_minute + 1u - now
                                                                    : 1u);
    return std::max(1u, ms_for_ticks(ticks));
}

unsigned ms_for_ticks(uint32_t ticks) {
    return static_cast<unsigned>((uint64_t{ticks} * 65'536'000 + 1193180 - 1) / 1193180);
}

void adjust_time(int16_t n) {
    auto& d = bbs::session().d;
    for (int left = n; left != 0; left += left < 0 ? 1 : -1) {
        if (left < 0) {
            d.TimeUsedToday = static_cast<uint16_t>(d.TimeUsedToday + 1);
            d.TimeLeft = static_cast<uint16_t>(d.TimeLeft - 1);
        } else {
            // A minute given back never makes the time used today go below
            // zero: the BBS would read 65535 minutes used.
            if (d.TimeUsedToday > 0) d.TimeUsedToday = static_cast<uint16_t>(d.TimeUsedToday - 1);
            d.TimeLeft = static_cast<uint16_t>(d.TimeLeft + 1);
        }
        supervise();
    }
}

void default_time_warning(uint16_t minutes_left) {
    if (minutes_left >= 1 && minutes_left <= 3) {
        term::write_line(bbs::get_prompt(65) + " " + common::int_to_text(minutes_left) + " " +
                         bbs::get_prompt(40) + "!\x07");
    } else if (minutes_left == 0) {
        term::write_line(bbs::get_prompt(64));
        link::link_drain_output();
    }
}

bool default_inactivity_check(uint16_t idle_minutes) {
    if (idle_minutes == 3) {
        term::write_line(bbs::get_prompt(67) + "\x07");
        return false;
    }
    if (idle_minutes == 4) {
        term::write_line(bbs::get_prompt(66) + "\x07");
        link::link_drain_output();
        return true;
    }
    return false;
}

}  // namespace velk::supervise

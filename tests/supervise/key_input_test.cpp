// The key poll: caller bytes into PC keys, both type-ahead buffers, the
// order in which keys are handed out, function keys and hot-key dispatch.
#include <csignal>

#include "tests/support/supervised_call.h"
#include "common/text.h"

using namespace velk;

using namespace supervise;
using namespace supervise_test;

namespace {

std::string pair(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

class KeyInput : public SupervisedCall {};

struct translation_case {
    std::string received;
    std::string stored;
};

// What the caller sends and what the application then reads.
TEST_F(KeyInput, CallerBytesBecomePcKeys) {
    const translation_case cases[] = {
        {"a", "a"},
        {"\x01", pair(115)},          // Ctrl-Left
        {"\x03", pair(81)},           // PgDn
        {"\x06", pair(116)},          // Ctrl-Right
        {"\x07", pair(83)},           // Del, not a bell
        {"\x12", pair(73)},           // PgUp
        {"\x16", pair(82)},           // Ins
        {"\x7F", "\b"},               // DEL is the Backspace of most terminals
        {"\x1B[A", pair(72)},
        {"\x1B[B", pair(80)},
        {"\x1B[C", pair(77)},
        {"\x1B[D", pair(75)},
        {"\x1B[H", pair(71)},
        {"\x1B[K", pair(79)},
        {"\x1B[Z", "\x1B[Z"},          // not a key of ours: all three bytes
        {"\x1Bx", "\x1Bx"},
        {std::string("\0H", 2), pair(72)},  // the caller's own extended key
        {std::string("\0\x01", 2), pair(1)},  // its second byte is never translated
        {std::string("\0", 1), ""},         // a lone 0 is dropped
        {"\x1B", "\x1B"},                   // a lone ESC after about 100 ms
        {"\x1B[", "\x1B["},                 // a sequence that never ends
    };
    for (const auto& c : cases) {
        keys().remote_buf.clear();
        platform::sim_push_received(c.received);
        for (int i = 0; i < 4 && !platform::sim.received.empty(); ++i) key_poll();
        EXPECT_EQ(keys().remote_buf, c.stored) << "received " << common::byte_to_hex(c.received[0]) << " len "
                                             << c.received.size();
    }
}

// Only ESC [ and one of our letters is a key; the sequences of other
// terminals and keys reach the application byte for byte, none half eaten.
TEST_F(KeyInput, OtherSequencesArriveAsTheyCame) {
    const translation_case cases[] = {
        {"\x1B[1~", "\x1B[1~"},        // a parameter where the letter should be
        {"\x1B[[A", "\x1B[[A"},        // the Linux console's F1
        {"\x1BOA", "\x1BOA"},          // an application-mode cursor key
        {"\x1B[\r", "\x1B[\r"},      // a control byte cuts the sequence short
        {"\x1B[a", "\x1B[a"},          // the letters are capitals
        {"\x1B\x1B[A", "\x1B\x1B[A"},  // ESC ESC, then the rest on its own
    };
    for (const auto& c : cases) {
        keys().remote_buf.clear();
        platform::sim_push_received(c.received);
        for (int i = 0; i < 8 && !platform::sim.received.empty(); ++i) key_poll();
        EXPECT_EQ(keys().remote_buf, c.stored) << "received " << c.received.substr(1);
    }
}

TEST_F(KeyInput, WaitsForTheRestOfAKeyOnlyAsLongAsItShould) {
    // A lone ESC: about 100 ms of plain waiting, then it is an ESC.
    uint64_t t0 = platform::sim.elapsed_ms;
    platform::sim_push_received("\x1B");
    key_poll();
    EXPECT_EQ(keys().remote_buf, "\x1B");
    EXPECT_GE(platform::sim.elapsed_ms - t0, 90u);
    EXPECT_LE(platform::sim.elapsed_ms - t0, 120u);

    // A 0 with nothing behind it is given up within about 10 ms.
    keys().remote_buf.clear();
    t0 = platform::sim.elapsed_ms;
    platform::sim_push_received(std::string("\0", 1));
    key_poll();
    EXPECT_EQ(keys().remote_buf, "");
    EXPECT_LE(platform::sim.elapsed_ms - t0, 15u);

    // ESC [ and then nothing: a few seconds at most, and the line dropping
    // ends the wait at once.
    keys().remote_buf.clear();
    t0 = platform::sim.elapsed_ms;
    platform::sim_push_received("\x1B[");
    key_poll();
    EXPECT_EQ(keys().remote_buf, "\x1B[");
    EXPECT_LE(platform::sim.elapsed_ms - t0, 5000u);

}

// The sysop's key that comes meanwhile neither ends the wait nor is taken.
TEST_F(KeyInput, SequenceSplitAcrossReadsIsOneKey) {
    const uint64_t t0 = platform::sim.elapsed_ms;
    platform::sim.on_idle = [t0] {
        if (platform::sim.elapsed_ms - t0 == 30) platform::sim_push_received("[");
        if (platform::sim.elapsed_ms - t0 == 40) platform::sim_push_key('s');
        if (platform::sim.elapsed_ms - t0 == 1500) platform::sim_push_received("A");
    };
    platform::sim_push_received("\x1B");
    key_poll();
    EXPECT_EQ(keys().remote_buf, pair(72));
    EXPECT_EQ(platform::sim.elapsed_ms - t0, 1500u);
    EXPECT_EQ(platform::sim.keys.size(), 1u);
    EXPECT_TRUE(keys().local_buf.empty());
}

TEST_F(KeyInput, LineDroppingEndsTheWaitForASequence) {
    const uint64_t t0 = platform::sim.elapsed_ms;
    platform::sim.on_idle = [t0] {
        if (platform::sim.elapsed_ms - t0 >= 200) platform::sim_drop_carrier();
    };
    platform::sim_push_received("\x1B[");
    key_poll();
    EXPECT_EQ(keys().remote_buf, "\x1B[");
    EXPECT_LE(platform::sim.elapsed_ms - t0, 250u);
    EXPECT_EQ(halt_code([] { key_poll(); }), 0);
}

TEST_F(KeyInput, TypeAheadStopsTakingAt250) {
    keys().remote_buf = std::string(249, 'r');
    keys().local_buf = std::string(250, 'l');
    platform::sim_push_received("\x1B[Axy");
    platform::sim_push_keys("ab");
    key_poll();
    EXPECT_EQ(keys().remote_buf.size(), 251u);  // the pair went in whole
    EXPECT_EQ(keys().local_buf.size(), 250u);
    key_poll();
    // Both full: the bytes wait in the line and the keyboard.
    EXPECT_EQ(keys().remote_buf.size(), 251u);
    EXPECT_EQ(platform::sim.received.size(), 2u);
    EXPECT_EQ(platform::sim.keys.size(), 2u);
    keys().local_buf.clear();
    key_poll();
    EXPECT_EQ(keys().local_buf, "a");
}

TEST_F(KeyInput, LocalKeysWinButACallerPairStaysTogether) {
    keys().local_buf = "x";
    keys().remote_buf = pair(72);
    EXPECT_EQ(key_get(), 'x');
    EXPECT_TRUE(keys().last_key_local);
    EXPECT_EQ(key_get(), 0);
    EXPECT_FALSE(keys().last_key_local);
    keys().local_buf = "y";
    EXPECT_EQ(key_get(), 72);  // the scan code, not the sysop's y
    EXPECT_FALSE(keys().last_key_local);
    EXPECT_EQ(key_get(), 'y');
}

// The sysop's keys that keep coming (a console's flood) hold a caller's
// key back by a type-ahead's worth at most, and neither side's extended key
// is parted on the way.
TEST_F(KeyInput, ACallersKeyWaitsBehindATypeAheadOfTheSysopsAtMost) {
    keys().remote_buf = "c" + pair(72);
    size_t sysop_keys = 0;
    std::string callers;
    for (int i = 0; i < 1000 && callers.size() < 3; ++i) {
        if (keys().local_buf.size() < 4) keys().local_buf += "x" + pair(45);  // ALT-X has no slot here
        const uint8_t c = key_get();
        if (!keys().last_key_local) {
            callers += static_cast<char>(c);
            if (c == 0) {
                callers += static_cast<char>(key_get());
                EXPECT_FALSE(keys().last_key_local) << "the caller's pair was parted";
            }
            continue;
        }
        ++sysop_keys;
        if (c == 0) {
            EXPECT_EQ(key_get(), 45) << "the sysop's pair was parted";
            ++sysop_keys;
        }
    }
    EXPECT_EQ(callers, "c" + pair(72));
    EXPECT_LE(sysop_keys, 2 * (type_ahead_limit + 1));
    // With no caller's key waiting, the sysop's run counts for nothing later.
    keys().local_buf = "ab";
    keys().remote_buf.clear();
    EXPECT_EQ(key_get(), 'a');
    keys().remote_buf = "r";
    EXPECT_EQ(key_get(), 'b');
    EXPECT_EQ(key_get(), 'r');
}

TEST_F(KeyInput, KeyGetFromTakesOnlyWhatTheSetHolds) {
    keys().remote_buf = "y" + pair(21) + "nN";  // 21 is the scan code of Y
    EXPECT_EQ(key_get_from("YN"), 'N');
    EXPECT_TRUE(keys().remote_buf.empty());
}

TEST_F(KeyInput, KeyGetBlocksInIdleWaitsUntilAKeyComes) {
    int polls = 0;
    platform::sim.on_idle = [&] {
        if (++polls == 5) platform::sim_push_received("k");
    };
    const uint64_t waits = platform::sim.idle_waits;
    EXPECT_EQ(key_get(), 'k');
    EXPECT_EQ(platform::sim.idle_waits - waits, 5u);
}

TEST_F(KeyInput, SupervisedDelayCountsWholeTicks) {
    uint32_t t0 = platform::sim_ticks();
    supervised_delay(27);
    EXPECT_EQ(platform::sim_ticks(), t0);
    supervised_delay(28);
    EXPECT_EQ(platform::sim_ticks(), t0 + 1);
    t0 = platform::sim_ticks();
    supervised_delay(1000);  // (1000 + 27) div 55
    EXPECT_EQ(platform::sim_ticks() - t0, 18u);
}

TEST_F(KeyInput, SupervisedDelayEndsAcrossMidnight) {
    platform::sim_set_time(23, 59, 59, 50);
    const uint64_t t0 = platform::sim.elapsed_ms;
    supervised_delay(2000);
    EXPECT_LT(platform::sim_ticks(), 40u);
    EXPECT_NEAR(static_cast<double>(platform::sim.elapsed_ms - t0), 2000.0, 120.0);
}

TEST_F(KeyInput, KeysTypedDuringADelayStay) {
    platform::sim.on_idle = [] {
        if (platform::sim.keys.empty() && supervise::keys().local_buf.empty()) platform::sim_push_keys("q");
    };
    supervised_delay(500);
    EXPECT_EQ(keys().local_buf, "q");
}

TEST_F(KeyInput, FunctionKeysTurnStatusPagesAndNeverReachTheApplication) {
    for (uint8_t scan = 59; scan <= 68; ++scan) {
        platform::sim_push_scan(scan);
        key_poll();
        EXPECT_EQ(status().current_page, scan - 58);
        EXPECT_TRUE(keys().local_buf.empty()) << int(scan);
    }
    // F1 on page 1 draws the page anew.
    platform::sim_push_scan(59);
    key_poll();
    platform::write_at(0, 23, "scribble", platform::text_attr());
    platform::sim_push_scan(59);
    key_poll();
    EXPECT_EQ(screen_row(23).substr(0, 10), "Ann Caller");

    // With the status keys off they do nothing at all.
    status().status_keys_off = true;
    platform::sim_push_scan(60);
    key_poll();
    EXPECT_EQ(status().current_page, 1);
    EXPECT_TRUE(keys().local_buf.empty());
}

int f8_runs = 0;
TEST_F(KeyInput, F8RunsItsHandlerThenShowsPage8) {
    platform::sim_push_scan(66);
    key_poll();
    EXPECT_EQ(status().current_page, 8);
    EXPECT_TRUE(keys().local_buf.empty());

    status_draw(1);
    hot_key_table()[66] = [] {
        ++f8_runs;
        EXPECT_EQ(status().current_page, 1);  // the page comes after the handler
    };
    platform::sim_push_scan(66);
    key_poll();
    EXPECT_EQ(f8_runs, 1);
    EXPECT_EQ(status().current_page, 8);
}

TEST_F(KeyInput, AnEmptySlotOrADisabledTableStoresTheKey) {
    platform::sim_push_scan(45);  // ALT-X: no handler
    key_poll();
    EXPECT_EQ(keys().local_buf, pair(45));
    keys().local_buf.clear();
    keys().hot_keys_enabled = false;
    platform::sim_push_scan(16);  // ALT-Q while a handler runs
    EXPECT_EQ(halt_code([] { key_poll(); }), no_halt);
    EXPECT_EQ(keys().local_buf, pair(16));
    // Scan codes past the table are stored too.
    keys().hot_keys_enabled = true;
    keys().local_buf.clear();
    platform::sim_push_scan(200);
    key_poll();
    EXPECT_EQ(keys().local_buf, pair(200));
}

std::string stop_keys_in_handler;
bool enabled_in_handler = true;
TEST_F(KeyInput, HandlerRunsWithoutStopKeysAndWithHotKeysOff) {
    hot_key_table()[45] = [] {
        stop_keys_in_handler = term::stop_keys();
        enabled_in_handler = keys().hot_keys_enabled;
    };
    term::stop_keys() = "Ss";
    platform::sim_push_scan(45);
    key_poll();
    EXPECT_EQ(stop_keys_in_handler, "");
    EXPECT_FALSE(enabled_in_handler);
    EXPECT_EQ(term::stop_keys(), "Ss");
    EXPECT_TRUE(keys().hot_keys_enabled);
    EXPECT_TRUE(keys().local_buf.empty());
}

TEST_F(KeyInput, CallerBytesNeverReachTheHotKeys) {
    platform::sim_push_received(std::string("\0\x10", 2));  // the caller's "ALT-Q"
    EXPECT_EQ(halt_code([] { key_poll(); }), no_halt);
    EXPECT_EQ(keys().remote_buf, pair(16));
}

TEST_F(KeyInput, LocalSessionReadsNothingFromTheLine) {
    term::terminal().local = true;
    platform::sim_drop_carrier();
    platform::sim_push_received("z");
    EXPECT_EQ(halt_code([] { key_poll(); }), no_halt);
    EXPECT_TRUE(keys().remote_buf.empty());
}

TEST_F(KeyInput, BeforeStartUpOnlyTheLocalKeyboardCounts) {
    term::screen().door_active = false;
    platform::sim_drop_carrier();
    platform::sim_push_received("z");
    EXPECT_FALSE(key_poll());
    platform::sim_push_keys("k");
    EXPECT_TRUE(key_poll());
    EXPECT_EQ(key_get(), 'k');
    EXPECT_TRUE(keys().remote_buf.empty());
    const uint32_t t0 = platform::sim_ticks();
    supervised_delay(110);
    EXPECT_EQ(platform::sim_ticks() - t0, 2u);
}

TEST_F(KeyInput, TerminationFromTheBbsIsLikeAltQ) {
    platform::note_signal(SIGTERM);
    EXPECT_EQ(halt_code([] { key_poll(); }), 0);
    EXPECT_EQ(platform::termination.pending_signal, 0);
}

TEST_F(KeyInput, HangupOfTheCallersLineIsACarrierLoss) {
    term::terminal().local = true;
    platform::note_signal(SIGHUP);
    EXPECT_EQ(halt_code([] { key_poll(); }), 0);
    EXPECT_NE(log_text().find("Carrier lost."), std::string::npos);
}

TEST_F(KeyInput, HangupOfTheSysopTerminalAloneLeavesTheCallRunning) {
    platform::note_signal(SIGHUP);  // the simulated line is no terminal of ours
    EXPECT_EQ(halt_code([] { key_poll(); }), no_halt);
    EXPECT_EQ(platform::termination.pending_signal, 0);
    platform::sim_push_received("a");
    EXPECT_EQ(key_get(), 'a');
}

}  // namespace

// Keys the full buffers cannot take stay in the keyboard and the line; a
// pause must still sleep through its ticks instead of spinning on them.
TEST_F(KeyInput, FullTypeAheadDoesNotMakeAPauseSpin) {
    keys().local_buf = std::string(250, 'l');
    keys().remote_buf = std::string(250, 'r');
    platform::sim_push_keys("ab");
    platform::sim_push_received("xy");
    const uint64_t t0 = platform::sim.elapsed_ms, waits0 = platform::sim.idle_waits;
    supervised_delay(1000);
    EXPECT_GE(platform::sim.elapsed_ms - t0, 980u);  // whole ticks
    EXPECT_LT(platform::sim.idle_waits - waits0, 100u);
}

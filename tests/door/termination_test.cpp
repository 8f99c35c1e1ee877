// Every way a call can end, played on the simulated PC from the drop file to
// the written-back record: the record carries the call's changes, the
// activity file is gone, the log says why, and the exit code is right.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "bbs/dropfiles.h"
#include "chat/chat.h"
#include "bbs/records.h"
#include "door/session.h"
#include "link/charset.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "posix/dosfile.h"
#include "door/call.h"
#include "door/hotkeys.h"
#include "supervise/hotkeys.h"
#include "tests/support/env_guard.h"
#include "tests/support/fresh_call.h"
#include "tests/support/open_files.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/display_file.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

using namespace velk;

namespace fs = std::filesystem;
using platform::sim;

namespace {

// Scan codes as sim_push_scan takes them; alt_q is also the index of its handler in hot_key_table.
constexpr uint8_t alt_q = 16, alt_h = 35, alt_l = 38;

// The defaults make a remote ANSI caller with half an hour left. A baud rate of 0 makes the
// session local instead. The tests fill this by position, so {2400, 2} is a caller with two
// minutes left, and a field put in the middle would shift their values.
struct caller_setup {
    uint16_t baud = 2400;
    uint16_t time_left = 30;
    uint16_t screen_length = 0;  // as the record says; 0 never pages
    uint8_t attribute = 0x08;    // ANSI
    uint8_t attribute2 = 0;
};

// Scenario code the door's main program and the idle hook run; plain
// functions, as the termination sequence takes a procedure.
std::function<void()> scenario_after_startup;

// Startup comes first, as the scenarios use the terminal and session it sets up. A scenario that
// halts never reaches the key loop; the other endings strike inside key_get, where the idle hook
// runs. The loop is bounded so that a stream of keys cannot keep a test running for ever.
void door_main() {
    door::door_startup();
    if (scenario_after_startup) scenario_after_startup();
    for (int i = 0; i < 1000; ++i) supervise::key_get();  // a menu waiting for keys
    platform::halt(0);
}

// Each row ends in a newline, so a search finds a message only if it stands whole on one row.
std::string screen_text() {
    std::string s;
    for (int row = 0; row < platform::screen_rows; ++row) {
        for (int col = 0; col < platform::screen_cols; ++col) s += static_cast<char>(platform::cell_char(col, row));
        s += '\n';
    }
    return s;
}

// Setting up and clearing away are methods of their own, so a test can go through several calls:
// end_call, then begin_call, gives it a new directory, simulated PC and call state. The two must
// alternate, because begin_call takes the current directory as the one to return to.
struct Termination : ::testing::Test {
    fs::path dir, home;

    void SetUp() override { begin_call(); }
    void TearDown() override { end_call(); }

    void begin_call() {
        // mkdtemp writes the name it chose over the X's, so this has to be a writable array.
        char tmpl[] = "/tmp/velk_doorXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        home = fs::current_path();
        fs::current_path(dir);
        setenv("RA", (dir.string() + "/").c_str(), 1);
        // Values inherited from the shell that runs the tests must not decide where the door looks
        // for its drop files.
        unsetenv("DORINFO");
        unsetenv("DORNODE");

        platform::sim_install();
        velk_test::fresh_call<door::call>();
        // The scenario of the call before may hold references to variables of a finished loop
        // pass, so it must not outlive that call.
        scenario_after_startup = nullptr;
        platform::set_exit_proc(door::door_exit);

        // The image goes to disk byte for byte; the braces zero every field that is not set here.
        bbs::config_image c{};
        c.SysPath.set(dir.string() + "/");
        c.MultiLine = 1;  // a node of its own: drop files in the current directory, an activity file
        c.LogFileName.set(dir.string() + "/velk.log");
        write_file("CONFIG.RA", &c, sizeof c);
        // COM2 becomes port 1, as the link counts ports from 0. The length 0 makes write_file
        // measure the text itself.
        write_file("DORINFO1.DEF", "The BBS\r\nSam\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n", 0);
    }

    void end_call() {
        // The process leaves the directory before it is removed; otherwise it would be left with a
        // current directory that no longer exists, and the next begin_call would fail to read it.
        fs::current_path(home);
        fs::remove_all(dir);
        unsetenv("RA");
    }

    void write_file(const std::string& name, const void* data, size_t n) {
        std::ofstream f(dir / name, std::ios::binary);
        // A length of 0 means that data is a C string, so a binary image must come with its real
        // size.
        if (n == 0) n = std::strlen(static_cast<const char*>(data));
        f.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    }

    // The starting point for every expected figure: 10 minutes used and security level 100, with
    // the time left taken from the setup. WriteTime stays empty, so a test can tell whether the
    // exit filled it in.
    void write_exitinfo(const caller_setup& s) {
        bbs::exitinfo_image d{};
        d.Baud = s.baud;
        d.UserName.set("Pat Caller");
        d.SecurityLevel = 100;
        d.TimeLeft = s.time_left;
        d.TimeUsedToday = 10;
        d.ScreenLength = s.screen_length;
        d.Attribute = s.attribute;
        d.Attribute2 = s.attribute2;
        write_file("EXITINFO.BBS", &d, sizeof d);
    }

    bbs::exitinfo_image read_back() {
        // Zeroed first, so a missing file yields an empty user name and not stray memory.
        bbs::exitinfo_image d{};
        std::ifstream f(dir / "EXITINFO.BBS", std::ios::binary);
        f.read(reinterpret_cast<char*>(&d), sizeof d);
        return d;
    }

    std::string log_text() {
        // A log that was never written reads as an empty string, which is what the checks for
        // absent lines need.
        std::ifstream f(dir / "velk.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    bool activity_file_exists() { return fs::exists(dir / "UserDoes.1"); }

    // Runs the call; the idle hook acts at simulated times.
    int play(const caller_setup& s, std::function<void(uint64_t ms)> at) {
        // The record is written anew for each run, after begin_call has made the directory current
        // and before door_main can look for it.
        write_exitinfo(s);
        // The hook keeps its own copy of at, and an empty one is allowed: time then simply passes
        // until the door ends the call by itself.
        sim.on_idle = [at] {
            if (at) at(sim.elapsed_ms);
        };
        return platform::run_program(door_main);
    }
};

// One row of the table of endings: how the call is set up, what brings it to its end, and what
// must be found afterwards. The last three numbers are the minutes left, the minutes used and the
// security level expected in the written-back record.
struct ending {
    const char* what;
    caller_setup setup;
    std::function<void(uint64_t ms)> at;    // what happens while the door waits
    std::function<void()> after_startup;    // what the application does
    int code;
    const char* log;                        // the log line it must leave ("" none of ours)
    uint16_t time_left, time_used, security;
};

// The log holds the line; SSSS:OOOO in it stands for any address written
// as two groups of four upper-case hexadecimal digits.
bool log_has_line(const std::string& log, const std::string& line) {
    size_t hole = line.find("SSSS:OOOO");
    if (hole == std::string::npos) return log.find(line) != std::string::npos;
    // The placeholder is nine characters long. In "Runtime error 101 at SSSS:OOOO within door" the
    // text before it ends in "at " and the text after it begins with " within".
    const std::string before = line.substr(0, hole), after = line.substr(hole + 9);
    // The same beginning may occur earlier in the log with another continuation, so the search
    // moves on by one character until beginning, address and ending all fit.
    for (size_t at = log.find(before); at != std::string::npos; at = log.find(before, at + 1)) {
        std::string addr = log.substr(at + before.size(), 9);
        bool hex = addr.size() == 9 && addr[4] == ':';
        for (size_t i = 0; hex && i < 9; ++i) hex = i == 4 || std::isdigit(addr[i]) || (addr[i] >= 'A' && addr[i] <= 'F');
        // The comparison starts inside the log because hex is true only when all nine characters
        // of the address were there.
        if (hex && log.compare(at + before.size() + 9, after.size(), after) == 0) return true;
    }
    return false;
}

// An act the idle hook does once, the first time the clock is past when.
std::function<void(uint64_t)> once_at(uint64_t when, std::function<void()> act,
                                      std::function<void(uint64_t)> also = nullptr) {
    // The flag is shared because std::function objects are copied on the way into the table and
    // the idle hook; all copies must agree that the act is done.
    auto done = std::make_shared<bool>(false);
    return [=](uint64_t ms) {
        if (ms >= when && !*done) {
            *done = true;
            act();
        }
        // Called on every idle, before and after the act, so it can watch for what the act sets
        // off later.
        if (also) also(ms);
    };
}

}  // namespace

// Time only moves between the two counters: with 2 minutes left the record goes from 2 and 10 to 0
// and 12, inactivity charges four minutes (26 and 14), and ALT-L charges all 30 (0 and 40) and
// takes the security level away. Endings within the first seconds leave 30 and 10. The three
// SIGHUP rows differ in whose line it is: a local session and a caller's own line end, while the
// sysop's terminal going away does not end a remote call.
TEST_F(Termination, EveryWayOutWritesTheRecordBack) {
    const ending endings[] = {
        {"quit choice", {}, nullptr, [] { platform::halt(0); }, 0, "", 30, 10, 100},
        {"control-file error", {}, nullptr,
         [] {
             term::write_line("\xFE Error in VELK.CTL");
             platform::halt(0);
         },
         0, "", 30, 10, 100},
        {"carrier loss", {}, once_at(5000, platform::sim_drop_carrier), nullptr, 0,
         "Carrier lost.", 30, 10, 100},
        {"time used up", {2400, 2}, nullptr, nullptr, 0, "", 0, 12, 100},
        {"inactivity", {}, nullptr, nullptr, 0, "Keyboard inactivity timeout. User disconnected.", 26, 14, 100},
        {"ALT-Q", {}, once_at(3000, [] { platform::sim_push_scan(alt_q); }), nullptr, 0,
         "", 30, 10, 100},
        {"ALT-L", {}, once_at(3000, [] { platform::sim_push_scan(alt_l); }), nullptr, 0,
         "User disconnected after lockout message.", 0, 40, 0},
        {"ALT-H",
         {},
         once_at(3000, [] { platform::sim_push_scan(alt_h); },
                 [](uint64_t) {
                     // ALT-H only drops DTR, and the simulated line keeps its carrier until told
                     // otherwise. The call ends when the door notices the loss, yet the log must
                     // name the sysop and not a lost carrier.
                     if (!sim.dtr) platform::sim_drop_carrier();  // the modem hangs up
                 }),
         nullptr, 0, "Sysop hung up on the user (ALT-H).", 30, 10, 100},
        {"run-time error", {}, nullptr, [] { platform::run_error(101); }, 101,
         "Runtime error 101 at SSSS:OOOO within door, back to the BBS.", 30, 10, 100},
        {"SIGTERM from the BBS",
         {},
         once_at(3000, [] { platform::note_signal(SIGTERM); }), nullptr,
         0, "The BBS asked for its line back (a termination signal), back to the BBS.", 30, 10, 100},
        {"SIGHUP in a local session",
         {0, 30},
         once_at(3000, [] { platform::note_signal(SIGHUP); }), nullptr,
         0, "Carrier lost.", 30, 10, 100},
        {"SIGHUP from the caller's line (standard files or a terminal)",
         {},
         once_at(3000, [] { platform::note_signal(SIGHUP); }),
         [] { platform::sim.hangup_is_caller = true; }, 0, "Carrier lost.", 30, 10, 100},
        {"SIGHUP of the sysop's terminal leaves the call running",
         {},
         once_at(3000, [] { platform::note_signal(SIGHUP); },
                 [](uint64_t ms) {
                     // Two seconds after the signal the caller types q. The window keeps later
                     // idles from pushing more of them.
                     if (ms > 5000 && ms < 5100) platform::sim_push_received("q");
                 }),
         [] {
             // Only a call that outlived the signal gets to read the q; had it ended, the log
             // would hold "Carrier lost." and the check below would fail.
             while (supervise::key_get() != 'q') {
             }
             platform::halt(0);
         },
         0, "", 30, 10, 100},
    };
    for (const auto& e : endings) {
        SCOPED_TRACE(e.what);
        // SetUp has already begun the call for the first row.
        if (&e != &endings[0]) {
            end_call();
            begin_call();
        }
        // Assigned after begin_call, which clears it.
        scenario_after_startup = e.after_startup;
        int code = play(e.setup, e.at);
        EXPECT_EQ(code, e.code);
        bbs::exitinfo_image d = read_back();
        EXPECT_EQ(d.UserName.str(), "Pat Caller");
        EXPECT_EQ(d.TimeLeft, e.time_left);
        EXPECT_EQ(d.TimeUsedToday, e.time_used);
        EXPECT_EQ(d.SecurityLevel, e.security);
        // Many endings leave the figures just as write_exitinfo set them, so this field is what
        // shows that the record was really written again.
        EXPECT_FALSE(d.WriteTime.empty());
        EXPECT_FALSE(activity_file_exists());
        std::string log = log_text();
        const std::string expected_line = e.log;
        if (!expected_line.empty()) {
            EXPECT_TRUE(log_has_line(log, expected_line)) << log;
        }
        // Each fragment belongs to one kind of ending. A fragment found in the expected line is
        // passed over and the others must be absent: for the carrier loss, five are looked for in
        // vain.
        for (const char* other :
             {"Carrier lost.", "Runtime error", "inactivity timeout", "after lockout", "hung up", "line back"}) {
            if (expected_line.find(other) == std::string::npos) {
                EXPECT_EQ(log.find(other), std::string::npos) << other << " in " << log;
            }
        }
        EXPECT_FALSE(platform::sim_speaker_on());
        EXPECT_FALSE(term::term_device_installed());
    }
}

// A call that ends while a display file waits at its more prompt lets the
// file go: no descriptor of it is left and its sharing lock is free, so the
// sysop can replace the file and the next caller can read it.
TEST_F(Termination, AHaltInTheMiddleOfADisplayFileLetsTheFileGo) {
    struct halt_case {
        const char* what;
        caller_setup setup;
        std::function<void(uint64_t ms)> at;
        uint16_t time_left;  // written back: the ending was the one meant
    };
    // The screen length of 24 matters: with the default of 0 the file would never stop at a
    // prompt.
    const halt_case cases[] = {
        {"ALT-H", {2400, 30, 24},
         once_at(3000, [] { platform::sim_push_scan(alt_h); },
                 [](uint64_t) {
                     if (!sim.dtr) platform::sim_drop_carrier();
                 }),
         30},
        {"the time limit", {2400, 2, 24}, nullptr, 0},
    };
    for (const halt_case& c : cases) {
        SCOPED_TRACE(c.what);
        if (&c != &cases[0]) {
            end_call();
            begin_call();
        }
        std::string pages;
        // At 24 lines to a screen, 200 lines leave plenty unread when the first prompt comes.
        for (int line = 1; line <= 200; ++line) pages += "Line " + std::to_string(line) + "\r\n";
        write_file("LONG.ASC", pages.data(), pages.size());
        const std::string path = (dir / "LONG.ASC").string();
        bool shown_to_the_end = false, open_while_shown = false;
        scenario_after_startup = [&] {
            term::term_show_file("LONG", "", true);
            // Reached only if the display returns; the halt inside it must keep this from
            // happening.
            shown_to_the_end = true;
        };
        play(c.setup, [&, at = c.at](uint64_t ms) {
            // Sampled at each idle. Without it, finding no descriptor afterwards would also be
            // true of a file that was never opened.
            open_while_shown |= test_support::descriptors_of(path) > 0;
            if (at) at(ms);
        });
        EXPECT_NE(sim.sent.find("Continue?"), std::string::npos);
        EXPECT_FALSE(shown_to_the_end);
        EXPECT_EQ(read_back().TimeLeft, c.time_left);
        EXPECT_TRUE(open_while_shown);
        EXPECT_EQ(test_support::descriptors_of(path), 0u);
        // Both modes have to succeed, and deny-all leaves no room for another holder. The dos_file
        // is local to the pass, so the first open does not stand in the way of the second.
        for (const uint8_t share : {platform::share_deny_write, platform::share_deny_all}) {
            platform::dos_file again;
            EXPECT_EQ(platform::dos_open(again, path, platform::open_read | share), platform::io_ok) << int{share};
        }
    }
}

TEST_F(Termination, TimeUpAndInactivityTellTheCaller) {
    int code = play({2400, 1}, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_NE(sim.sent.find("Sorry, daily time limit exceeded -- call back tomorrow."), std::string::npos);

    // The inactivity half needs a call of its own, with the default 30 minutes, so that the time
    // limit does not come first.
    end_call();
    begin_call();
    code = play({}, nullptr);
    EXPECT_EQ(code, 0);
    EXPECT_NE(sim.sent.find("You are about to be disconnected for inactivity!"), std::string::npos);
    EXPECT_NE(sim.sent.find("* User Inactivity Timeout, Disconnecting *"), std::string::npos);
    bool dtr_dropped = false;
    for (const auto& ev : sim.link_events) dtr_dropped |= ev.call == platform::sim_link_call::dtr_off;
    EXPECT_TRUE(dtr_dropped);
}

TEST_F(Termination, LinkOpenedOnTheDropFilesPortAndClosedOnce) {
    scenario_after_startup = [] { platform::halt(0); };
    play({}, nullptr);
    // An assertion that stops the test, since the lines below index both events.
    ASSERT_EQ(sim.link_events.size(), 2u);
    EXPECT_EQ(sim.link_events[0].call, platform::sim_link_call::open);
    EXPECT_EQ(sim.link_events[0].port, 1);  // COM2
    EXPECT_EQ(sim.link_events[1].call, platform::sim_link_call::close);
}

TEST_F(Termination, LocalSessionNeverTouchesTheLink) {
    scenario_after_startup = [] { platform::halt(0); };
    // Baud 0 makes the session local; startup and exit both run, and neither may open, close or
    // write to the link.
    play({0, 30}, nullptr);
    EXPECT_TRUE(sim.link_events.empty());
    EXPECT_TRUE(sim.sent.empty());
}

TEST_F(Termination, StartupDescribesTheCallersTerminalFromTheDropFile) {
    // Attribute bit 0x08 gives ANSI and 0x02 gives clear codes, so 0x0A gives both; bit 0x02 of
    // the second attribute gives AVATAR, and baud 0 a local session. The rows mix them so that no
    // flag can be mistaken for another.
    const struct {
        caller_setup setup;
        term::caller_terminal want;
    } cases[] = {
        {{2400, 30, 24, 0x08, 0x00}, {.ansi = true, .avatar = false, .screen_length = 24, .local = false, .clear_codes = false}},
        {{2400, 30, 20, 0x0A, 0x02}, {.ansi = true, .avatar = true, .screen_length = 20, .local = false, .clear_codes = true}},
        {{0, 30, 23, 0x00, 0x02}, {.ansi = false, .avatar = true, .screen_length = 23, .local = true, .clear_codes = false}},
        {{0, 30, 0, 0x02, 0x00}, {.ansi = false, .avatar = false, .screen_length = 0, .local = true, .clear_codes = true}},
    };
    for (const auto& c : cases) {
        static term::caller_terminal seen;
        scenario_after_startup = [] {
            // Copied while the call is still up, because the exit procedure has run by the time
            // play returns.
            seen = term::terminal();
            platform::halt(0);
        };
        play(c.setup, nullptr);
        const term::caller_terminal& w = c.want;
        EXPECT_EQ(seen.ansi, w.ansi) << int(c.setup.attribute);
        EXPECT_EQ(seen.avatar, w.avatar) << int(c.setup.attribute2);
        EXPECT_EQ(seen.screen_length, w.screen_length);
        EXPECT_EQ(seen.local, w.local) << c.setup.baud;
        EXPECT_EQ(seen.clear_codes, w.clear_codes) << int(c.setup.attribute);
        // Done at the end of each pass, so the last one leaves a fresh call for TearDown to end.
        end_call();
        begin_call();
    }
}

// The character set is the door's setting, not the drop file's: the record
// holds it, and the link converts for it.
TEST_F(Termination, StartupTakesTheCallersCharacterSetFromTheSetting) {
    const struct {
        const char* setting;
        bool utf8;
    } cases[] = {{"utf-8", true}, {"UTF8", true}, {"cp437", false}, {nullptr, false}};
    for (const auto& c : cases) {
        // In force before play, as startup reads the setting, and until the end of the pass.
        test_support::env_guard charset{"VELK_CHARSET", c.setting};
        static bool seen, converts;
        scenario_after_startup = [] {
            seen = term::terminal().utf8;
            converts = link::charset_is_utf8();
            platform::halt(0);
        };
        play({}, nullptr);
        EXPECT_EQ(seen, c.utf8) << (c.setting ? c.setting : "(none)");
        // The terminal record and the link have to agree; if only one knew of UTF-8, the caller
        // would get the wrong bytes.
        EXPECT_EQ(converts, c.utf8) << (c.setting ? c.setting : "(none)");
        end_call();
        begin_call();
    }
}

TEST_F(Termination, StartupLeavesTheSessionReady) {
    // The checks run inside the call, since the exit takes the terminal device and the activity
    // file away again.
    scenario_after_startup = [] {
        EXPECT_TRUE(term::screen().door_active);
        EXPECT_TRUE(term::term_device_installed());
        EXPECT_EQ(supervise::status().current_page, 1);
        EXPECT_EQ(supervise::keys().time_warning_hook, supervise::default_time_warning);
        EXPECT_EQ(supervise::keys().inactivity_hook, supervise::default_inactivity_check);
        EXPECT_EQ(supervise::hot_key_table()[alt_q], door::hk_quit);
        EXPECT_EQ(chat::state().chat_start_text, "Sysop breaking in for a chat:");
        EXPECT_EQ(chat::state().chat_end_text, "Sysop chat mode ended");
        const std::string& pd = bbs::session().program_directory;
        // Calling back() on an empty string is undefined, so the checks stop here if there is no
        // directory.
        ASSERT_FALSE(pd.empty());
        EXPECT_EQ(pd.back(), '/');
        EXPECT_EQ(pd, fs::read_symlink("/proc/self/exe").parent_path().string() + "/");
        EXPECT_TRUE(bbs::session().ExitInfoLoaded);
        EXPECT_FALSE(bbs::session().LocalMode);
        EXPECT_EQ(link::state().port, 1);
        std::ifstream f("UserDoes.1");
        std::string activity;
        std::getline(f, activity);
        // The expected text is 36 characters long; whatever follows it on the line is left open.
        EXPECT_EQ(activity.substr(0, 36), "Using a door created with TOVA v2.00");

        // A second call only puts the defaults back.
        supervise::hot_key_table()[alt_q] = nullptr;
        // Spoiled on purpose, like the hot key above, so that the second startup can be seen to
        // restore both.
        link::state().local_only = true;
        door::door_startup();
        EXPECT_EQ(supervise::hot_key_table()[alt_q], door::hk_quit);
        EXPECT_FALSE(link::state().local_only);
        EXPECT_EQ(link::state().port, 1);
        platform::halt(0);
    };
    EXPECT_EQ(play({}, nullptr), 0);
    // One open only, despite the second call.
    int opens = 0;
    for (const auto& ev : sim.link_events) opens += ev.call == platform::sim_link_call::open;
    EXPECT_EQ(opens, 1);
}

TEST_F(Termination, NoDriverOnThePort) {
    // Set after SetUp has installed the simulated PC and before play, so startup meets a port that
    // will not open. The sysop's screen gets the message, the caller gets nothing, and the exit
    // code is still 0.
    sim.open_succeeds = false;
    EXPECT_EQ(play({}, nullptr), 0);
    EXPECT_NE(screen_text().find("Unable to initialize fossil driver!!"), std::string::npos);
    EXPECT_TRUE(sim.sent.empty());
    EXPECT_FALSE(activity_file_exists());
}

TEST_F(Termination, RecordThatCannotBeWrittenBackStopsTheExit) {
    std::string drop = (dir / "EXITINFO.BBS").string();
    static std::string drop_file;
    drop_file = drop;
    scenario_after_startup = [] {
        // Startup has read the record by now, so only the write-back at exit finds the file gone.
        std::remove(drop_file.c_str());
        platform::halt(0);
    };
    // Not a success: the BBS can tell the changes of the call are lost.
    EXPECT_EQ(play({}, nullptr), bbs::exit_write_back_failed);
    EXPECT_NE(screen_text().find("Please check this out and run again."), std::string::npos);
    EXPECT_TRUE(activity_file_exists());  // the later steps did not run
}

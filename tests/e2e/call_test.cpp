// A whole call with the real door, as a sysop runs it: the stand-in BBS's
// system, the door with its samples, the sysop's screen a real terminal
// (tmux) and the caller's bytes drawn by a real terminal emulator (pyte).
// After every step both show the same thing; at the end the BBS gets its
// record back.
#include <fcntl.h>
#include <stdlib.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

class Call : public ::testing::Test {
protected:
    installation inst;
    tmux_door sysop;
    caller line;
    std::string before;

    bool avatar = false;   // the caller's terminal speaks AVATAR, not ANSI
    bool utf8 = false;     // the caller's terminal is a UTF-8 one

    void SetUp() override {
        if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
        if (access(python, X_OK) != 0) GTEST_SKIP() << "no python3";
        if (!inst.make(node_caller + options())) GTEST_SKIP() << "velk or velk-bbs not built";
        before = inst.exitinfo_fields();
    }

    // What the caller's terminal can do, on top of the caller's record.
    virtual std::string options() const { return ""; }

    void screens_agree(const char* step) {
        const std::string d = screens_differ(line, sysop, avatar, 5, utf8);
        if (d.starts_with("skip:")) GTEST_SKIP() << d;
        if (!d.empty()) keep_caller_bytes();
        ASSERT_EQ(d, "") << "after: " << step;
    }

    // What the caller received, for a look at a failure.
    void keep_caller_bytes() {
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        write_file(fs::path(VELK_BINARY_DIR) / ("e2e-" + std::string(t->name()) + ".caller"), line.screen);
    }

    // The caller types keys and waits for text; then both screens agree.
    void caller_step(const std::string& keys, const std::string& text, const char* step) {
        line.type(keys);
        ASSERT_TRUE(line.wait_for(text)) << line.screen;
        screens_agree(step);
    }

    // The caller at the menu checks a partition, opens the info screen and
    // quits.
    void short_session() {
        STEP(screens_agree("the menu"));
        EXPECT_TRUE(inst.activity_file_present());
        STEP(caller_step("a", "Press RETURN 2 go on ", "the partition screen"));
        STEP(caller_step("\r", " Your Choise ? ", "Enter, back to the menu"));
        STEP(caller_step("n", "Velk (c) the Velk authors", "the info screen"));
        // The info screen leaves its key for the menu, which ignores a blank.
        STEP(caller_step(" ", " Your Choise ? ", "back to the menu"));
        quit_to_the_bbs();
    }

    // The caller at the menu quits and the door ends well.
    void quit_to_the_bbs() {
        line.type("q");
        ASSERT_TRUE(line.wait_for(" Returning you to : ")) << line.screen;
        EXPECT_EQ(sysop.wait_exit(10), 0);
    }

    // The door on a telnet line, with more_env besides the BBS's, and the
    // caller connected to it and at the menu.
    void call_at_menu(const std::vector<std::string>& more_env = {}) {
        const int port = free_port();
        std::vector<std::string> env = inst.env("telnet-listen:127.0.0.1:" + std::to_string(port));
        env.insert(env.end(), more_env.begin(), more_env.end());
        ASSERT_TRUE(sysop.start(inst, env));
        ASSERT_TRUE(line.connect_telnet(port, 10));
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    }

    // The caller at the menu pages the sysop, typing the reason and Enter;
    // the sysop's screen shows it as shown_as.
    void page_the_sysop(const std::string& reason, const std::string& shown_as) {
        line.type("p");
        ASSERT_TRUE(line.wait_for("Reason to disturb the SySop : ")) << line.screen;
        line.type(reason + "\r");
        ASSERT_TRUE(line.wait_for(" Yelling at the SySop.. ")) << line.screen;
        const std::string shown = sysop.showing("press C to chat or A to abort");
        EXPECT_NE(shown.find("His or her reason to chat is : " + shown_as), std::string::npos) << shown;
    }

    // What the BBS finds after a call that ended well.
    void call_handed_back(bool checked_a_drive) {
        const std::string after = inst.exitinfo_fields();
        EXPECT_EQ(field(after, "UserName"), "Ena Tester");
        EXPECT_EQ(field(after, "SecurityLevel"), field(before, "SecurityLevel"));
        EXPECT_NE(field(after, "WriteTime"), field(before, "WriteTime"));
        EXPECT_EQ(field(after, "WriteTime").size(), 5u) << after;
        EXPECT_FALSE(inst.activity_file_present());
        const std::string log = inst.log();
        EXPECT_NE(log.find("User entered VELK ver.: "), std::string::npos) << printable(log);
        EXPECT_EQ(log.find("User Checked some drive") != std::string::npos, checked_a_drive) << printable(log);
    }
};

TEST_F(Call, TelnetCallerAndSysopSeeTheSameScreens) {
    STEP(call_at_menu());
    STEP(short_session());
    call_handed_back(true);
}

TEST_F(Call, PtyCallerAndSysopSeeTheSameScreens) {
    line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line.fd, 0);
    ASSERT_EQ(grantpt(line.fd), 0);
    ASSERT_EQ(unlockpt(line.fd), 0);
    ASSERT_TRUE(sysop.start(inst, inst.env(ptsname(line.fd))));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    STEP(short_session());
    call_handed_back(true);
}

}  // namespace

namespace {

// The sysop's own terminal: the status bar below the caller's rows names the
// caller, and ALT-Q typed there hands the caller back to the BBS.
TEST_F(Call, TheSysopEndsTheCallFromItsKeyboard) {
    STEP(call_at_menu());
    STEP(screens_agree("the menu"));
    const std::string shown = sysop.screen_text();
    EXPECT_NE((row_of(shown, 24) + "\n" + row_of(shown, 25)).find("Ena Tester"), std::string::npos) << shown;
    EXPECT_EQ(line.screen.find("Ena Tester, you have"), std::string::npos) << "the status bar reached the caller";

    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "M-q"}).code, 0);
    EXPECT_EQ(sysop.wait_exit(10), 0);
    call_handed_back(false);
    line.settle(100, 2);
    EXPECT_TRUE(line.gone) << "the caller's line was not let go";
}

}  // namespace

namespace {

// A page: the caller's reason is for the sysop's eyes only and shows there
// exactly as typed, display codes and all; the sysop answers from its own
// keyboard, and both screens agree again on the menu.
TEST_F(Call, TheCallerPagesAndTheSysopAnswers) {
    STEP(call_at_menu());
    STEP(page_the_sysop("disk `f4:full", "disk `f4:full"));
    line.settle();
    EXPECT_EQ(line.screen.find("His or her reason"), std::string::npos) << "the caller saw the sysop's lines";

    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "a"}).code, 0);
    ASSERT_TRUE(line.wait_for("SySop aborted your yell ")) << line.screen;
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    STEP(screens_agree("the menu after the page"));
    STEP(quit_to_the_bbs());
    call_handed_back(false);
}

}  // namespace

namespace {

// The sysop shrinks the terminal window in the middle of the call and then
// gives it its size back: the call goes on, and the sysop's screen shows the
// caller's again.
TEST_F(Call, TheSysopResizesTheTerminalWindow) {
    STEP(call_at_menu());
    ASSERT_EQ(sysop.tmux({"resize-window", "-t", "velk", "-x", "40", "-y", "12"}).code, 0);
    EXPECT_EQ(sysop.query("#{pane_width}x#{pane_height}"), "40x12");
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << line.screen;
    std::this_thread::sleep_for(300ms);
    ASSERT_EQ(sysop.tmux({"resize-window", "-t", "velk", "-x", "81", "-y", "30"}).code, 0);
    line.type(" ");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    ASSERT_EQ(sysop.tmux({"resize-window", "-t", "velk", "-x", "80", "-y", "25"}).code, 0);
    STEP(screens_agree("the menu after the window changed size"));
    STEP(quit_to_the_bbs());
    call_handed_back(false);
}

}  // namespace

namespace {

// A caller whose terminal speaks AVATAR: the door's AVATAR codes and the
// .AVT display files draw on it what the sysop sees.
class AvatarCall : public Call {
protected:
    std::string options() const override { return "Ansi = no\nAvatar = yes\n"; }
    void SetUp() override {
        avatar = true;
        Call::SetUp();
    }
};

TEST_F(AvatarCall, AvatarCallerAndSysopSeeTheSameScreens) {
    STEP(call_at_menu());
    STEP(short_session());
    EXPECT_NE(line.screen.find('\x16'), std::string::npos) << "no AVATAR codes came";
    EXPECT_EQ(line.screen.find("\x1B["), std::string::npos) << "ANSI reached a caller without it";
    call_handed_back(true);
}

}  // namespace

namespace {

// Today's terminals send DEL for Backspace: it erases in the page reason, in
// the split-screen chat the page answer opens, and in the line chat.
TEST_F(Call, TheCallersDelErasesLikeBackspace) {
    STEP(call_at_menu());
    STEP(page_the_sysop("dixx\x7F\x7Fsk full", "disk full"));

    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "c"}).code, 0);
    line.settle();
    line.type("hellp\x7Fo split");
    std::string shown = sysop.showing("hello split");
    EXPECT_NE(shown.find("hello split"), std::string::npos) << shown;
    STEP(screens_agree("DEL in the split-screen chat"));
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "Escape"}).code, 0);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;

    // ALT-Shift-C: the line chat.
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "M-C"}).code, 0);
    ASSERT_TRUE(line.wait_for("Sysop breaking in for a chat:")) << line.screen;
    line.type("lime\x7F\x7Fne chat");
    shown = sysop.showing("line chat");
    EXPECT_NE(shown.find("line chat"), std::string::npos) << shown;
    line.settle();
    EXPECT_NE(line.screen.find("lime\b \b\b \bne chat"), std::string::npos) << printable(line.screen);
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "Escape"}).code, 0);
    ASSERT_TRUE(line.wait_for("Sysop chat mode ended")) << line.screen;
    quit_to_the_bbs();
}

}  // namespace

namespace {

// A caller in an ordinary UTF-8 terminal with VELK_CHARSET=utf-8: the boxes
// and blocks arrive as UTF-8 and the screen is the sysop's; what the caller
// types in UTF-8 reaches the door as CP437, "?" where CP437 has no form.
TEST_F(Call, Utf8CallerAndSysopSeeTheSameScreens) {
    utf8 = true;
    STEP(call_at_menu({"VELK_CHARSET=utf-8"}));
    STEP(screens_agree("the menu"));
    EXPECT_NE(line.screen.find("\u2502"), std::string::npos) << "no box drawing in UTF-8";
    EXPECT_NE(line.screen.find("\u2588"), std::string::npos) << "no block in UTF-8";
    STEP(caller_step("a", "Press RETURN 2 go on ", "the partition screen"));
    line.type("\r");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    STEP(page_the_sysop("Gr\u00FC\u00DFe \u20AC\u2591", "Gr\u00FC\u00DFe ?\u2591"));
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "a"}).code, 0);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    STEP(screens_agree("the menu after the page"));
    STEP(quit_to_the_bbs());
    call_handed_back(true);
}

}  // namespace

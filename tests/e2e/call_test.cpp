// A whole call with the real door, as a sysop runs it: the stand-in BBS's
// system, the door with its samples, the sysop's screen a real terminal
// (tmux) and the caller's bytes drawn by a real terminal emulator (pyte).
// After every step both show the same thing; at the end the BBS gets its
// record back.
#include <fcntl.h>
#include <stdlib.h>

#include "door_run.h"

// A step of a session: on a failure or a skip the session stops there.
#define STEP(...)                                  \
    do {                                           \
        __VA_ARGS__;                               \
        if (IsSkipped() || HasFatalFailure()) return; \
    } while (0)

using namespace e2e;

namespace {

const std::string telnet_caller =
    "UserName = Ena Tester\nLocation = Loopback\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\n"
    // A node of a multi-line system: the door keeps an activity file.
    "MultiLine = 1\n";

class Call : public ::testing::Test {
protected:
    installation inst;
    tmux_door sysop;
    caller line;
    std::string before;

    void SetUp() override {
        if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
        if (access(python, X_OK) != 0) GTEST_SKIP() << "no python3";
        if (!inst.make(telnet_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        before = inst.exitinfo_fields();
    }

    void screens_agree(const char* step) {
        const std::string d = screens_differ(line, sysop);
        if (d.starts_with("skip:")) GTEST_SKIP() << d;
        if (!d.empty()) keep_caller_bytes();
        ASSERT_EQ(d, "") << "after: " << step;
    }

    // What the caller received, for a look at a failure.
    void keep_caller_bytes() {
        const auto* t = ::testing::UnitTest::GetInstance()->current_test_info();
        write_file(fs::path(VELK_BINARY_DIR) / ("e2e-" + std::string(t->name()) + ".caller"), line.screen);
    }

    // The caller checks a partition, opens the info screen and quits.
    void short_session() {
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
        STEP(screens_agree("the menu"));
        EXPECT_TRUE(inst.activity_file_present());
        line.type("a");
        ASSERT_TRUE(line.wait_for("Press RETURN 2 go on ")) << line.screen;
        STEP(screens_agree("the partition screen"));
        line.type("\r");
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
        STEP(screens_agree("Enter, back to the menu"));
        line.type("n");
        ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << line.screen;
        STEP(screens_agree("the info screen"));
        // The info screen leaves its key for the menu, which ignores a blank.
        line.type(" ");
        ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
        STEP(screens_agree("back to the menu"));
        line.type("q");
        ASSERT_TRUE(line.wait_for(" Returning you to : ")) << line.screen;
    }

    // What the BBS finds after a call that ended well.
    void call_handed_back(const std::string& last_log_line) {
        const std::string after = inst.exitinfo_fields();
        EXPECT_EQ(field(after, "UserName"), "Ena Tester");
        EXPECT_EQ(field(after, "SecurityLevel"), field(before, "SecurityLevel"));
        EXPECT_NE(field(after, "WriteTime"), field(before, "WriteTime"));
        EXPECT_EQ(field(after, "WriteTime").size(), 5u) << after;
        EXPECT_FALSE(inst.activity_file_present());
        const std::string log = inst.log();
        EXPECT_NE(log.find("User entered VELK ver.: "), std::string::npos) << log;
        EXPECT_NE(log.find("User Checked some drive"), std::string::npos) << log;
        if (!last_log_line.empty()) {
            EXPECT_NE(log.find(last_log_line), std::string::npos) << log;
        }
    }
};

TEST_F(Call, TelnetCallerAndSysopSeeTheSameScreens) {
    const int port = free_port();
    ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port))));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    short_session();
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(sysop.wait_exit(10), 0);
    call_handed_back("");
}

TEST_F(Call, PtyCallerAndSysopSeeTheSameScreens) {
    line.fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(line.fd, 0);
    ASSERT_EQ(grantpt(line.fd), 0);
    ASSERT_EQ(unlockpt(line.fd), 0);
    ASSERT_TRUE(sysop.start(inst, inst.env(ptsname(line.fd))));
    short_session();
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_EQ(sysop.wait_exit(10), 0);
    call_handed_back("");
}

}  // namespace

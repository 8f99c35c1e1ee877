// What the sysop reads in the BBS log after a call: a page with its reason
// and its outcome, a hang-up of the sysop's own as that and not as a lost
// carrier, and the BBS's termination signal.
#include <sys/socket.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

// The log's lines that the door wrote after the caller entered it.
std::string door_lines(const installation& inst) {
    const std::string log = inst.log();
    const size_t entered = log.find("User entered VELK ver.: ");
    // When the entry line is the first of the log, rfind gives npos, and npos + 1 wraps to 0, so
    // the text starts at the log's beginning. Without an entry line the whole log comes back,
    // which lets a failing check print all there is.
    return entered == std::string::npos ? log : log.substr(log.rfind('\n', entered) + 1);
}

}  // namespace

TEST(SysopLog, APageItsReasonItsAnswerAndTheSysopsHangUp) {
    if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
    installation inst;
    if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
    tmux_door sysop;
    caller line;
    const int port = free_port();
    ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port))));
    ASSERT_TRUE(line.connect_telnet(port, 10));
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);

    // Each step waits for the prompt it answers, so no key is typed before the door asks for it.
    line.type("p");
    ASSERT_TRUE(line.wait_for("Reason to disturb the SySop : ")) << printable(line.screen);
    // An empty reason is refused and the menu returns; the log still gets a line for it, checked
    // first below.
    line.type("\r");
    ASSERT_TRUE(line.wait_for("That is no good reason !!!")) << printable(line.screen);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);
    line.type("p");
    ASSERT_TRUE(line.wait_for("Reason to disturb the SySop : ")) << printable(line.screen);
    line.type("the disk is full\r");
    const std::string shown = sysop.showing("press C to chat or A to abort");
    ASSERT_NE(shown.find("press C to chat or A to abort"), std::string::npos) << shown;
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "a"}).code, 0);
    ASSERT_TRUE(line.wait_for("SySop aborted your yell ")) << printable(line.screen);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen);

    // M-h is how tmux names Alt-H. The menu has come back by now, so the key reaches the door
    // after the page is over.
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "M-h"}).code, 0);
    EXPECT_EQ(sysop.wait_exit(20), 0);
    EXPECT_EQ(field(inst.exitinfo_fields(), "WriteTime").size(), 5u);  // the record went back

    const std::string log = door_lines(inst);
    const char* in_order[] = {"User wanted to page the sysop and gave no reason",
                              "User paged the sysop, reason: the disk is full", "Sysop turned the page down",
                              "Sysop hung up on the user (ALT-H)."};
    // The search resumes where the last text was found, so a line that exists but stands too early
    // fails as well as one that is missing.
    size_t at = 0;
    for (const char* text : in_order) {
        at = log.find(text, at);
        ASSERT_NE(at, std::string::npos) << text << " is not in the log, or not in its place:\n" << printable(log);
    }
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << printable(log);
}

TEST(SysopLog, TheBbsTakingItsLineBackWithSigterm) {
    installation inst;
    if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    caller line;
    line.fd = sv[1];
    line.telnet = true;
    detached_door door;
    door.start(inst, inst.env("telnet:fd:3"), sv[0]);
    // The test drops its copy of the door's end once the door has started; while it stayed open,
    // the caller's end would see no end of file when the door exits.
    close(sv[0]);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen) << read_file(inst.dir / "door.out");
    ASSERT_EQ(kill(door.pid, SIGTERM), 0);
    // Exit code 0 means the door handled the signal and finished its own way, after the menu
    // showed that the call was under way.
    EXPECT_EQ(door.wait_exit(20), 0);
    const std::string log = door_lines(inst);
    EXPECT_NE(log.find("The BBS asked for its line back (a termination signal), back to the BBS."), std::string::npos)
        << printable(log);
    EXPECT_EQ(log.find("Carrier lost."), std::string::npos) << printable(log);
}

// The real door started the ways Linux BBSes start doors: a DOOR32.SYS that
// names the telnet socket the BBS left open for it, found where the BBS
// keeps its drop files or in a node directory named on the command line.
#include <fcntl.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string record_caller = "UserName = Record Caller\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\n";

std::string door32(int handle) {
    return "2\r\n" + std::to_string(handle) +
           "\r\n38400\r\nLinux BBS 1.0\r\n7\r\nSocket Caller\r\nSock\r\n100\r\n30\r\n1\r\n2\r\n";
}

// A telnet connection on 127.0.0.1: the BBS's end (handed to the door) and
// the caller's.
struct telnet_pair {
    int bbs_end = -1;
    caller line;

    bool open() {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            close(listener);
            return false;
        }
        line.telnet = true;
        line.fd = test_support::connect_loopback(ntohs(a.sin_port), 50);
        bbs_end = line.fd >= 0 ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
        close(listener);
        return bbs_end >= 0;
    }

    ~telnet_pair() {
        if (bbs_end >= 0) close(bbs_end);
    }
};

class LinuxBbs : public ::testing::Test {
protected:
    installation inst;
    telnet_pair tp;
    detached_door door;

    void SetUp() override {
        if (!inst.make(record_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        // This BBS leaves no RemoteAccess drop file.
        fs::remove(inst.bbs / "EXITINFO.BBS");
        fs::remove(inst.bbs / "DORINFO1.DEF");
        ASSERT_TRUE(tp.open());
    }

    // The door's environment without any port setting: the drop file alone
    // says where the caller is.
    std::vector<std::string> env() const {
        std::vector<std::string> e;
        for (const std::string& v : inst.env(""))
            if (!v.starts_with("VELK_COM1=")) e.push_back(v);
        return e;
    }

    // The caller reaches the menu over telnet and goes back to the BBS.
    void call_and_quit(const std::vector<std::string>& args = {}) {
        door.start(inst, env(), tp.bbs_end, args);
        close(tp.bbs_end);  // the door holds the line now, as after a BBS's exec
        tp.bbs_end = -1;
        ASSERT_TRUE(tp.line.wait_for(" Your Choise ? ")) << printable(tp.line.screen) << read_file(inst.dir / "door.out");
        // The door spoke telnet on the socket: its offers were taken out.
        EXPECT_GT(tp.line.received, tp.line.screen.size());
        tp.line.type("q");
        EXPECT_TRUE(tp.line.wait_for(" Returning you to : ")) << printable(tp.line.screen);
        EXPECT_EQ(door.wait_exit(20), 0) << read_file(inst.dir / "door.out");
        // A DOOR32.SYS BBS gets no record back, and none is made up for it.
        EXPECT_FALSE(fs::exists(inst.bbs / "EXITINFO.BBS"));
        // The node is the file's: the log lines say which.
        EXPECT_NE(inst.log().find(" RA02 "), std::string::npos) << inst.log();
    }
};

}  // namespace

TEST_F(LinuxBbs, Door32SysNamesTheInheritedTelnetSocket) {
    write_file(inst.bbs / "door32.sys", door32(3));
    call_and_quit();
}

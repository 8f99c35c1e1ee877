// A drop file that is missing, cut short or damaged, as a sysop meets it
// with the real door: standard error and the BBS log name the file and
// what was wrong, in one line; a file that gives a caller starts the call,
// one that does not ends the door at once instead of running a call
// nobody is on.
#include "tests/support/door_run.h"

using namespace e2e;

namespace {

struct run {
    std::optional<int> code;
    std::string err, log;
};

// The door detached, with the drop file named on its command line, on a
// socketpair whose other end (the caller) reads until the door ends; at
// the menu the caller quits.
run door_with(const installation& inst, const fs::path& drop, caller& c) {
    int sv[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    c.fd = sv[1];
    c.telnet = true;
    detached_door door;
    door.start(inst, inst.env("telnet:fd:3"), sv[0], {drop.string()});
    close(sv[0]);
    const auto end = steady::now() + 30s;
    bool quit = false;
    while (!door.code && steady::now() < end) {
        c.pump(20);
        if (!quit && c.screen.find(" Your Choise ? ") != std::string::npos) {
            c.type("q");
            quit = true;
        }
        door.wait_exit(0.01);
    }
    return {door.code, read_file(inst.dir / "door.out"), inst.log()};
}

TEST(DropFileDiagnostics, AMissingShortOrDamagedFileIsNamedWithWhatWasWrong) {
    const std::string door32 = "2\r\n3\r\n38400\r\nBBS\r\n1\r\nEna Tester\r\nEna\r\nhigh\r\n30\r\n1\r\n1\r\n";
    struct row {
        const char* what;
        const char* file;     // in a node directory of its own
        std::string text;
        std::string told;     // on standard error and in the log
        bool at_menu;         // the call starts
    } rows[] = {
        {"missing", "door32.sys", "", "No drop file: @: No such file or directory; named on the command line", false},
        {"cut after its first four lines", "door.sys", "COM1:\r\n38400\r\n8\r\n1\r\n",
         "DOOR.SYS @ is damaged: it ends after line 4 of 31; no caller's name on line 10: the call cannot start", false},
        {"a security level that is no number", "door32.sys", door32,
         "DOOR32.SYS @ is damaged: line 8 (the security level) \"high\" is not a number, read as 0", true},
        {"COM0 with a remote speed", "DORINFO1.DEF",
         "BBS\r\nSam\r\nSysop\r\nCOM0\r\n2400 BAUD,N,8,1\r\n0\r\nEna\r\nTester\r\nHere\r\n1\r\n10\r\n30\r\n",
         "Cannot open the caller's line COM0: the drop files name no COM port for a caller they say is remote "
         "(--link names the caller's line)",
         false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        installation inst;
        if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        const fs::path drop = inst.bbs / "node2" / r.file;
        fs::create_directories(drop.parent_path());
        if (std::string(r.what) != "missing") write_file(drop, r.text);
        caller c;
        const run got = door_with(inst, drop, c);
        ASSERT_TRUE(got.code.has_value()) << "the door did not end";
        EXPECT_EQ(*got.code, 0);
        std::string told = r.told;  // "@" stands for the drop file
        if (const size_t at = told.find('@'); at != std::string::npos) told.replace(at, 1, drop.string());
        EXPECT_NE(got.err.find("velk: " + told + "\n"), std::string::npos) << got.err;
        EXPECT_NE(got.log.find(" " + told + "\r\n"), std::string::npos) << printable(got.log);
        EXPECT_EQ(got.log.find("Carrier lost."), std::string::npos) << printable(got.log);
        EXPECT_EQ(c.screen.find(" Your Choise ? ") != std::string::npos, r.at_menu) << printable(c.screen);
        // Only the sysop hears of it: the caller's line has no path of the BBS machine.
        EXPECT_EQ(c.screen.find(inst.bbs.string()), std::string::npos) << printable(c.screen);
    }
}

}  // namespace

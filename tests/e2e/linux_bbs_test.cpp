// The real door started the ways Linux BBSes start doors: a DOOR32.SYS that
// names the telnet socket the BBS left open for it, found where the BBS
// keeps its drop files or in a node directory named on the command line.
#include <fcntl.h>

#include <functional>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

const std::string record_caller = "UserName = Record Caller\nBaud = 38400\nComPort = 1\nAnsi = yes\nTimeLeft = 30\n";

std::string door32(const std::string& handle) {
    return "2\r\n" + handle +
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
    write_file(inst.bbs / "door32.sys", door32("3"));
    call_and_quit();
}

TEST_F(LinuxBbs, ANodeDirectoryOnTheCommandLine) {
    // Where the BBS keeps one directory a node: nothing in the system
    // directory, the door told where to look.
    fs::create_directories(inst.dir / "node2");
    write_file(inst.dir / "node2" / "DOOR32.SYS", door32("3"));
    call_and_quit({(inst.dir / "node2").string()});
}

// A handle that cannot carry a call is refused as a line that cannot be
// opened, naming the handle and what it is: not a number (never the
// machine's serial port instead), a file, a directory, a socket that is not
// a connected stream, a pipe, a device that is no terminal, or the door's
// own standard error.
TEST_F(LinuxBbs, Door32SysHandlesThatAreNoLine) {
    struct handle_case {
        const char* what;
        std::string handle;
        std::function<int()> open;  // the descriptor handed over as 3; none: -1
        std::string told;
    };
    const fs::path plain = inst.dir / "plain.txt";
    write_file(plain, "some text\n");
    const handle_case cases[] = {
        {"no number", "-1", [] { return -1; }, "(DOOR32.SYS=telnet:fd:-1): fd:-1: not a descriptor number"},
        {"a regular file", "3", [&] { return ::open(plain.c_str(), O_RDWR | O_CLOEXEC); },
         "descriptor 3 is a regular file"},
        {"a directory", "3", [&] { return ::open(inst.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
         "descriptor 3 is a directory"},
        {"a listening socket", "3",
         [] {
             const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_in a{};
             a.sin_family = AF_INET;
             a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
             return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(s, 1) == 0 ? s : -1;
         },
         "descriptor 3 is a listening socket"},
        {"a datagram socket", "3",
         [] {
             int sv[2];
             if (socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
             close(sv[1]);
             return sv[0];
         },
         "descriptor 3 is a datagram socket"},
        {"a pipe", "3",
         [] {
             int p[2];
             if (pipe2(p, O_CLOEXEC) != 0) return -1;
             close(p[1]);
             return p[0];
         },
         "descriptor 3 is a pipe"},
        {"/dev/zero", "3", [] { return ::open("/dev/zero", O_RDWR | O_CLOEXEC); },
         "descriptor 3 is a device that is not a terminal"},
        {"standard error", "2", [] { return -1; }, "descriptor 2 is the door's standard error"},
    };
    for (const handle_case& hc : cases) {
        SCOPED_TRACE(hc.what);
        write_file(inst.bbs / "door32.sys", door32(hc.handle));
        const int fd = hc.open();
        ASSERT_TRUE(fd >= 0 || hc.handle != "3");
        detached_door refused;
        refused.start(inst, env(), fd);
        if (fd >= 0) close(fd);
        EXPECT_EQ(refused.wait_exit(20), 0);
        const std::string said = read_file(inst.dir / "door.out"), logged = inst.log();
        for (const std::string& text : {std::string("Cannot open the caller's line COM1 (DOOR32.SYS=telnet:fd:"), hc.told}) {
            EXPECT_NE(said.find(text), std::string::npos) << said;
            EXPECT_NE(logged.find(text), std::string::npos) << printable(logged);
        }
        EXPECT_EQ(said.find("ttyS"), std::string::npos) << said;
        EXPECT_EQ(said.find("\xFF"), std::string::npos) << "telnet's offers went to standard error";
    }
}

namespace {

// The door run by hand: its exit code and all it wrote, both streams.
program_result by_hand(const std::string& program, const std::string& args) {
    return run_program({"/bin/sh", "-c", "'" + program + "' " + args + " 2>&1"}, tool_env);
}

}  // namespace

TEST(CommandLine, HelpVersionAndMistakes) {
    if (!fs::exists(velk_program)) GTEST_SKIP() << "velk not built";
    const std::string velk = velk_program.string();
    program_result help = by_hand(velk, "--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: velk [OPTION]... [DROPFILE | DIR]\n")) << help.out;
    for (const char* option : {"--link", "--node", "--drives", "--sysop-tty", "--utf8", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(by_hand(velk, "-h").out, help.out);
    program_result version = by_hand(velk, "--version");
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "velk 0.20\n");

    struct mistake {
        const char* args;
        const char* said;
    } mistakes[] = {
        {"--bogus", "velk: unknown option '--bogus'"},
        {"-x", "velk: unknown option '-x'"},
        {"--link", "velk: option '--link' needs a value"},
        {"--drives=", "velk: option '--drives' needs a value"},
        {"--node 0", "velk: --node needs a node number from 1 to 255, not '0'"},
        {"--node two", "velk: --node needs a node number from 1 to 255, not 'two'"},
        {"/tmp/no-such-thing.txt", "velk: '/tmp/no-such-thing.txt' is neither a directory nor a drop file"},
        {"door.sys door32.sys", "velk: one drop file or directory only, not also 'door32.sys'"},
        {"--drives garbage", "velk: --drives needs a drive map such as C=/,D=/srv/files, not 'garbage': 'garbage'"},
        {"--drives C=/,D", "velk: --drives needs a drive map such as C=/,D=/srv/files, not 'C=/,D': 'D'"},
        {"--sysop-tty /dev/nonexistent",
         "velk: --sysop-tty needs a terminal device or none, not '/dev/nonexistent': No such file or directory"},
        {"--sysop-tty /etc/passwd", "velk: --sysop-tty needs a terminal device or none, not '/etc/passwd': not a"},
        {"--link bogus", "velk: --link needs a line, not 'bogus': no such device"},
        {"--link /etc/passwd", "velk: --link needs a line, not '/etc/passwd': not a terminal device"},
        {"--link fd:three", "velk: --link needs a line, not 'fd:three': fd: needs a descriptor number"},
        {"--link telnet:/dev/ttyS0", "velk: --link needs a line, not 'telnet:/dev/ttyS0': telnet: needs stdio"},
        {"--link telnet-listen:2323", "velk: --link needs a line, not 'telnet-listen:2323': telnet-listen: needs"},
        {"--link tcp-connect:localhost:telnet", "velk: --link needs a line, not 'tcp-connect:localhost:telnet'"},
    };
    for (const mistake& m : mistakes) {
        program_result r = by_hand(velk, m.args);
        EXPECT_EQ(r.code, 2) << m.args;
        EXPECT_TRUE(r.out.starts_with(m.said)) << m.args << ": " << r.out;
        EXPECT_NE(r.out.find("velk --help"), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    }
}

TEST(Install, TheInstalledDoorRunsACallThroughItsLink) {
    if (!fs::exists(velk_program) || access("/usr/bin/cmake", X_OK) != 0) GTEST_SKIP() << "velk or cmake missing";
    installation inst;
    if (!inst.make(record_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
    const fs::path dest = inst.dir / "dest", prefix = "/usr/local";
    program_result r = run_program({"/usr/bin/cmake", "--install", VELK_BINARY_DIR, "--prefix", prefix.string()},
                                   {"PATH=/usr/bin:/bin", "DESTDIR=" + dest.string()}, 120);
    ASSERT_EQ(r.code, 0) << r.out;
    const fs::path root = dest / prefix.relative_path();
    for (const char* program : {"velk", "velk-bbs", "velk-sysop"}) {
        EXPECT_TRUE(fs::is_symlink(root / "bin" / program)) << program;
        EXPECT_EQ(fs::read_symlink(root / "bin" / program), fs::path("../lib/velk") / program);
        EXPECT_TRUE(fs::exists(root / "lib/velk" / program)) << program;
    }
    for (const char* sample : {"VELK.CTL", "PAGE.RA", "VELK_MNU.ANS", "log_velk.AVT"})
        EXPECT_TRUE(fs::exists(root / "lib/velk" / sample)) << sample;
    EXPECT_TRUE(fs::exists(root / "share/doc/velk/install.md"));

    // The door run from bin finds VELK.CTL beside its real file: without it
    // there would be no menu. The line comes from the command line.
    fs::remove_all(inst.door);
    inst.door = root / "bin";
    std::vector<std::string> env;
    for (const std::string& v : inst.env(""))
        if (!v.starts_with("VELK_COM1=")) env.push_back(v);
    const int port = free_port();
    detached_door door;
    door.start(inst, env, -1, {"--link", "telnet-listen:127.0.0.1:" + std::to_string(port)});
    caller line;
    ASSERT_TRUE(line.connect_telnet(port, 10)) << read_file(inst.dir / "door.out");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen) << read_file(inst.dir / "door.out");
    line.type("q");
    EXPECT_TRUE(line.wait_for(" Returning you to : ")) << printable(line.screen);
    EXPECT_EQ(door.wait_exit(20), 0);
    EXPECT_EQ(field(inst.exitinfo_fields(), "WriteTime").size(), 5u);  // the record went back
}

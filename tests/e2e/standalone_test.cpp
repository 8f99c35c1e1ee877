// The standalone door server of install.md, its script taken from the page
// and run as written: under socat each of two callers at once gets a node of
// its own, which velk-sysop lists; under inetd (the socket on all three
// standard files) the script works for an unprivileged user, and the caller
// reads the door and nothing of the shell's.
#include <sys/socket.h>
#include <sys/wait.h>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

// The user the recipe's services run as; when the tests are not root, the
// tests' own user stands in for it.
constexpr uid_t service_uid = 65534;

std::vector<std::string> as_service_user() {
    if (geteuid() != 0) return {};
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(service_uid), "--regid=" + std::to_string(service_uid),
            "--clear-groups"};
}

// The script as install.md gives it, for the folder base and the door
// installed in inst.
std::string recipe_script(const fs::path& base, const installation& inst) {
    const std::string page = read_file(fs::path(VELK_SOURCE_DIR) / "docs" / "install.md");
    const size_t at = page.find("The script (`velk-call.sh`):\n\n");
    if (at == std::string::npos) return {};
    std::istringstream lines(page.substr(page.find("\n\n", at) + 2));
    std::string script, line;
    while (std::getline(lines, line) && (line.empty() || line.starts_with("    ")))
        script += line.empty() ? "\n" : line.substr(4) + "\n";
    for (auto [from, to] : {std::pair<std::string, std::string>{"/srv/velk", base.string()},
                            {"/usr/local/bin/velk ", (inst.door / "velk").string() + " "}})
        for (size_t p; (p = script.find(from)) != std::string::npos;) script.replace(p, from.size(), to);
    return script;
}

class Standalone : public ::testing::Test {
protected:
    installation inst;
    fs::path base, script;

    void SetUp() override {
        if (!inst.make(node_caller)) GTEST_SKIP() << "velk or velk-bbs not built";
        if (access("/usr/bin/flock", X_OK) != 0) GTEST_SKIP() << "no flock";
        // The folder the service user owns, as install.md sets it up; the
        // script itself is root's.
        base = inst.dir / "srv";
        fs::create_directories(base);
        fs::permissions(base, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(base.c_str(), service_uid, service_uid), 0);
        }
        script = inst.dir / "velk-call.sh";
        const std::string text = recipe_script(base, inst);
        ASSERT_TRUE(text.starts_with("#!/bin/sh\n")) << "no script in install.md";
        write_file(script, text);
        fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    }

    // A program with the standard files given (-1: /dev/null) and nothing
    // else inherited.
    pid_t spawn(std::vector<std::string> argv, int stdio = -1) {
        const std::vector<std::string> user = as_service_user();
        argv.insert(argv.begin(), user.begin(), user.end());
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(stdio >= 0 ? stdio : null, fd);
            for (int fd = 3; fd < 256; ++fd) close(fd);
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            char path[] = "PATH=/usr/bin:/bin";
            char* env[] = {path, nullptr};
            execve(args[0], args.data(), env);
            _exit(127);
        }
        return pid;
    }

    std::string log() const { return read_file(base / "TOVA.LOG"); }
};

}  // namespace

TEST_F(Standalone, SocatGivesEachCallerANodeOfItsOwn) {
    if (access("/usr/bin/socat", X_OK) != 0) GTEST_SKIP() << "no socat";
    const int port = free_port();
    const pid_t server = spawn({"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                                "EXEC:" + script.string()});
    ASSERT_GT(server, 0);
    caller first, second;
    ASSERT_TRUE(first.connect_telnet(port, 10));
    ASSERT_TRUE(second.connect_telnet(port, 10));
    ASSERT_TRUE(first.wait_for(" Your Choise ? ")) << printable(first.screen) << read_file(base / "call.log");
    ASSERT_TRUE(second.wait_for(" Your Choise ? ")) << printable(second.screen) << read_file(base / "call.log");

    // Both on line at once: two nodes, and the sysop's console sees both.
    const program_result list =
        run_program({sysop_program.string()}, {"PATH=/usr/bin:/bin", "VELK_SYSOP_DIR=" + (base / "consoles").string()});
    EXPECT_EQ(list.code, 0) << list.out;
    size_t callers = 0;
    for (size_t p = list.out.find("Guest Caller"); p != std::string::npos; p = list.out.find("Guest Caller", p + 1))
        ++callers;
    EXPECT_EQ(callers, 2u) << list.out;
    EXPECT_NE(log().find(" RA01 "), std::string::npos) << printable(log());
    EXPECT_NE(log().find(" RA02 "), std::string::npos) << printable(log());

    for (caller* c : {&first, &second}) {
        c->type("q");
        EXPECT_TRUE(c->wait_for(" Returning you to : ")) << printable(c->screen);
        for (int i = 0; i < 200 && !c->gone; ++i) c->pump(50);
        EXPECT_TRUE(c->gone) << "the connection stayed open";
    }
    // Each call takes its node folder with it once the door has ended.
    const auto node_folders = [&] {
        std::vector<fs::path> left;
        for (const auto& f : fs::directory_iterator(base / "nodes"))
            if (f.is_directory()) left.push_back(f.path());
        return left;
    };
    for (int i = 0; i < 200 && !node_folders().empty(); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(node_folders().empty()) << node_folders().front() << " was left behind";
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(read_file(base / "call.log"), "");
}

TEST_F(Standalone, InetdRunsTheScriptAsAnUnprivilegedUser) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    const pid_t service = spawn({script.string()}, sv[0]);
    close(sv[0]);
    ASSERT_GT(service, 0);
    caller line;
    line.fd = sv[1];
    line.telnet = true;
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << printable(line.screen) << read_file(base / "call.log");
    line.type("q");
    EXPECT_TRUE(line.wait_for(" Returning you to : ")) << printable(line.screen);
    int status = -1;
    for (int i = 0; i < 400 && waitpid(service, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    line.settle(100, 2);
    for (const char* shell_talk : {"mkdir", "denied", "velk-call.sh", "not found"})
        EXPECT_EQ(line.screen.find(shell_talk), std::string::npos) << shell_talk << " reached the caller";
    EXPECT_NE(log().find(" RA01 "), std::string::npos) << printable(log());
}

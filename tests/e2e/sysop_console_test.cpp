// The sysop's console for a door that runs detached, as a BBS starts it: no
// terminal, standard input /dev/null. The caller is on telnet, drawn by a
// real terminal emulator; the console (velk-sysop) runs in a tmux pane of
// 80 x 26, its own line below the node's 25 rows.
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>

#include "tests/support/door_run.h"

using namespace e2e;

namespace {

// Waits until the pane shows text (anywhere), for a few seconds.
bool pane_shows(const tmux_door& pane, const std::string& text, double seconds = 10) {
    return pane.showing(text, seconds).find(text) != std::string::npos;
}

class Console : public ::testing::Test {
protected:
    installation inst;
    detached_door door;
    caller line;
    std::string before;

    void SetUp() override {
        if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
        if (access(python, X_OK) != 0) GTEST_SKIP() << "no python3";
        if (!fs::exists(sysop_program) || !inst.make(node_caller)) GTEST_SKIP() << "programs not built";
        before = inst.exitinfo_fields();
    }

    fs::path node_socket(int node = 1) const { return inst.bbs / "velk" / ("node" + std::to_string(node) + ".sock"); }

    // A node's door started detached on a telnet line, with more_env besides
    // its BBS's, and its caller at the menu.
    static void door_at_menu(const installation& node, detached_door& d, caller& c,
                             const std::vector<std::string>& more_env = {}) {
        const int port = free_port();
        std::vector<std::string> env = node.env("telnet-listen:127.0.0.1:" + std::to_string(port));
        env.insert(env.end(), more_env.begin(), more_env.end());
        d.start(node, env);
        ASSERT_TRUE(c.connect_telnet(port, 10));
        ASSERT_TRUE(c.wait_for(" Your Choise ? ")) << c.screen;
    }

    // The door started detached with the caller at the menu and the
    // console's socket in place.
    void call_at_menu() {
        STEP(door_at_menu(inst, door, line));
        const auto end = steady::now() + 5s;
        while (!fs::exists(node_socket()) && steady::now() < end) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(fs::exists(node_socket()));
    }

    // The sysop's environment: where the BBS is, and no caller's line.
    std::vector<std::string> sysop_env() const {
        return {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8", "RA=" + inst.bbs.string(),
                "VELK_DRIVES=C=" + inst.dir.string() + ",D=" + inst.bbs.string()};
    }

    void attach(tmux_door& console, int node = 1) {
        ASSERT_TRUE(console.start(inst, sysop_env(), {sysop_program.string(), std::to_string(node)}, 26));
        ASSERT_TRUE(pane_shows(console, "Ctrl-] detach")) << console.screen_text();
    }

    void keys(const tmux_door& console, const std::vector<std::string>& k) {
        std::vector<std::string> args = {"send-keys", "-t", "velk"};
        args.insert(args.end(), k.begin(), k.end());
        ASSERT_EQ(console.tmux(args).code, 0);
    }

    void screens_agree(const tmux_door& console, const char* step) {
        const std::string d = screens_differ(line, console);
        if (d.starts_with("skip:")) GTEST_SKIP() << d;
        ASSERT_EQ(d, "") << "after: " << step;
    }

    program_result sysop_list() const {
        std::vector<std::string> env = sysop_env();
        return run_program({sysop_program.string()}, env);
    }
};

// Attached in the middle of a call: the caller's rows and the status bar,
// F2 turns its page; a second console watches only; the controlling one
// killed mid-call leaves the call running, and the next console controls it.
TEST_F(Console, AttachMidCallShowsAndSteersTheNode) {
    STEP(call_at_menu());
    tmux_door first;
    STEP(attach(first));
    STEP(screens_agree(first, "attach at the menu"));
    ASSERT_TRUE(pane_shows(first, "controlling")) << first.screen_text();
    std::string shown = first.screen_text();
    const std::string page1 = row_of(shown, 24) + row_of(shown, 25);
    EXPECT_NE(page1.find("Ena Tester"), std::string::npos) << shown;
    EXPECT_EQ(line.screen.find("Ena Tester, you have"), std::string::npos) << "the status bar reached the caller";

    STEP(keys(first, {"F2"}));
    const auto end = steady::now() + 5s;
    while (row_of(first.screen_text(), 24) + row_of(first.screen_text(), 25) == page1 && steady::now() < end)
        std::this_thread::sleep_for(50ms);
    shown = first.screen_text();
    EXPECT_NE(row_of(shown, 24) + row_of(shown, 25), page1) << shown;

    tmux_door second;
    STEP(attach(second));
    ASSERT_TRUE(pane_shows(second, "WATCH ONLY")) << second.screen_text();
    STEP(screens_agree(second, "a second console"));
    STEP(keys(second, {"M-q"}));  // a watcher's keys go nowhere
    std::this_thread::sleep_for(500ms);
    EXPECT_FALSE(door.wait_exit(0)) << "a watching console ended the call";

    ASSERT_EQ(kill(first.pid(), SIGKILL), 0);
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << line.screen;
    STEP(screens_agree(second, "the info screen after the controller was killed"));
    line.type(" ");
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;

    tmux_door third;
    STEP(attach(third));
    ASSERT_TRUE(pane_shows(third, "controlling")) << third.screen_text();
    EXPECT_NE(sysop_list().out.find("yes"), std::string::npos) << "the list does not show the console";
}

// ALT-C from the console: both sides type in the line chat and both screens
// agree; detached and attached again in the middle of it; ALT-Q from the
// console hands the caller back to the BBS with the record written.
TEST_F(Console, ChatFromTheConsoleAndTheCallEndedThere) {
    STEP(call_at_menu());
    {
        tmux_door console;
        STEP(attach(console));
        STEP(keys(console, {"M-c"}));
        line.settle();
        STEP(keys(console, {"-l", "hello from the sysop"}));
        STEP(keys(console, {"Enter"}));
        line.type("hi from the caller\r");
        ASSERT_TRUE(line.wait_for("hello from the sysop")) << line.screen;
        STEP(screens_agree(console, "a line typed on each side"));
        STEP(keys(console, {"C-]"}));  // detach mid-chat
        ASSERT_TRUE(console.wait_exit(5).has_value()) << console.screen_text();
    }
    line.type("still there\r");
    line.settle();
    tmux_door again;
    STEP(attach(again));
    STEP(screens_agree(again, "attached again in the chat"));
    EXPECT_NE(again.screen_text().find("still there"), std::string::npos) << again.screen_text();
    STEP(keys(again, {"Escape"}));
    line.settle();
    STEP(keys(again, {"M-q"}));
    ASSERT_EQ(door.wait_exit(10), 0);
    const std::string after = inst.exitinfo_fields();
    EXPECT_EQ(field(after, "UserName"), "Ena Tester");
    EXPECT_NE(field(after, "WriteTime"), field(before, "WriteTime"));
    EXPECT_FALSE(fs::exists(node_socket())) << "the socket outlived the door";
}

// A page: --watch announces it with the reason exactly as typed, and
// --watch --attach attaches to the paging node by itself, where C answers
// it and starts the chat.
TEST_F(Console, APageIsAnnouncedAndAnsweredFromTheConsole) {
    STEP(call_at_menu());
    const fs::path watched = inst.dir / "watch.out";
    pid_t watcher = fork();
    if (watcher == 0) {
        int o = open(watched.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        std::vector<std::string> env = sysop_env();
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string prog = sysop_program.string();
        char* const argv[] = {const_cast<char*>(prog.c_str()), const_cast<char*>("--watch"), nullptr};
        execve(prog.c_str(), argv, envp.data());
        _exit(127);
    }
    tmux_door console;
    ASSERT_TRUE(console.start(inst, sysop_env(), {sysop_program.string(), "--watch", "--attach"}, 26));
    ASSERT_TRUE(pane_shows(console, "Waiting for a page")) << console.screen_text();
    line.type("p");
    ASSERT_TRUE(line.wait_for("Reason to disturb the SySop : ")) << line.screen;
    line.type("disk `f4:full\r");
    ASSERT_TRUE(pane_shows(console, "press C to chat or A to abort")) << console.screen_text();
    const auto end = steady::now() + 5s;
    while (read_file(watched).find("pages the sysop") == std::string::npos && steady::now() < end) std::this_thread::sleep_for(50ms);
    kill(watcher, SIGTERM);
    waitpid(watcher, nullptr, 0);
    const std::string announced = read_file(watched);
    EXPECT_NE(announced.find("\aNode 1: Ena Tester pages the sysop: disk `f4:full\n"), std::string::npos)
        << printable(announced);
    EXPECT_NE(row_of(console.screen_text(), 24) + row_of(console.screen_text(), 25), "") << console.screen_text();
    STEP(keys(console, {"c"}));
    line.settle();
    STEP(keys(console, {"-l", "sysop answering"}));  // typed in the chat the page opened
    ASSERT_TRUE(line.wait_for("sysop answering")) << line.screen;
    STEP(screens_agree(console, "the chat the page opened"));
    EXPECT_EQ(line.screen.find("SySop isnt there"), std::string::npos) << line.screen;
    EXPECT_EQ(line.screen.find("SySop aborted"), std::string::npos) << line.screen;
}

// Only the door's user and root may connect: another user's console is
// refused, and the BBS log says so. The socket is opened up for the test,
// as a careless sysop might (the folder only as far as a console still
// trusts it); the door still checks who is calling.
TEST_F(Console, AnotherUsersConsoleIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as nobody";
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
    STEP(call_at_menu());
    struct stat st;
    ASSERT_EQ(stat((inst.bbs / "velk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the folder is open to others";
    ASSERT_EQ(stat(node_socket().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the socket is open to others";
    chmod(node_socket().c_str(), 0777);
    for (fs::path p = node_socket().parent_path(); p != inst.dir.parent_path(); p = p.parent_path()) chmod(p.c_str(), 0755);
    std::vector<std::string> env = sysop_env();
    program_result r = run_program({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                    sysop_program.string()}, env);
    EXPECT_EQ(r.out.find("Ena Tester"), std::string::npos) << r.out;
    const auto end = steady::now() + 5s;
    while (inst.log().find("refused") == std::string::npos && steady::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_NE(inst.log().find("Sysop console of user 65534 refused"), std::string::npos) << printable(inst.log());
    line.type("n");
    EXPECT_TRUE(line.wait_for("Velk (c) the Velk authors")) << "the call did not go on";
}

// A console that speaks garbage, or one far too long, is dropped; the call
// goes on and the next console is served.
TEST_F(Console, GarbageDropsTheConsoleNotTheCall) {
    STEP(call_at_menu());
    const std::vector<std::string> garbage = {
        std::string("H\0\0\0\x08" "1 attach", 13) + "Zjunk",         // no such message
        std::string("H\0\0\0\x08" "1 attach", 13) + std::string("K\x7f\xff\xff\xff", 5),  // 2 GB of keys
        std::string("K\0\0\0\x01" "q", 6),                                 // keys before the hello
        std::string("H\0\0\0\x08" "9 attach", 13),                         // a version the door does not speak
    };
    for (const std::string& bytes : garbage) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, node_socket().c_str(), sizeof a.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        // The door closes its end: reads reach the end within a few seconds.
        pollfd p{fd, POLLIN, 0};
        char buf[65536];
        ssize_t n = 1;
        const auto end = steady::now() + 5s;
        while (n > 0 && steady::now() < end && poll(&p, 1, 100) >= 0)
            if (p.revents) n = read(fd, buf, sizeof buf);
        EXPECT_EQ(n, 0) << "the door kept a console that sent " << printable(bytes);
        close(fd);
    }
    line.type("n");
    ASSERT_TRUE(line.wait_for("Velk (c) the Velk authors")) << "the call did not go on";
    tmux_door console;
    STEP(attach(console));
    ASSERT_TRUE(pane_shows(console, "controlling")) << console.screen_text();
}

// Detached while the ALT-O prompt waits for the sysop's key: the prompt
// ends unanswered (no key can come), and both the sysop and the log are
// told; the call goes on. On a terminal wider than 80 columns the watching
// console's own row is whole.
TEST_F(Console, DetachingAtAPromptIsToldAndTheConsolesRowIsWhole) {
    STEP(call_at_menu());
    tmux_door first;
    STEP(attach(first));
    tmux_door second;
    STEP(attach(second));
    ASSERT_EQ(second.tmux({"resize-window", "-t", "velk", "-x", "120", "-y", "26"}).code, 0);
    const std::string row = "node 1: WATCH ONLY (another controls)  Ctrl-] detach  Ctrl-\\ Scroll Lock off";
    const auto end = steady::now() + 5s;
    while (row_of(second.screen_text(), 26).size() < 100 && steady::now() < end) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(row_of(second.screen_text(), 26).substr(0, row.size()), row) << second.screen_text();
    EXPECT_NE(second.screen_text().find("Ena Tester"), std::string::npos) << "the node's screen went with the resize";

    STEP(keys(first, {"M-o"}));
    ASSERT_TRUE(pane_shows(first, "(H/O/N)")) << first.screen_text();
    STEP(keys(first, {"C-]"}));
    ASSERT_TRUE(first.wait_exit(10).has_value()) << first.screen_text();
    std::string said = first.screen_text();
    std::erase(said, '\n');  // the message wraps at 80 columns
    EXPECT_NE(said.find("the call goes on; the door says: the sysop prompt that was open is closed unanswered"),
              std::string::npos) << first.screen_text();
    const auto logged = steady::now() + 5s;
    while (inst.log().find("at a sysop prompt") == std::string::npos && steady::now() < logged)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(inst.log().find("Sysop console detached at a sysop prompt"), std::string::npos) << printable(inst.log());
    line.type("n");
    EXPECT_TRUE(line.wait_for("Velk (c) the Velk authors")) << "the call did not go on";
}

// The door's peak resident memory, from /proc, in KB.
long peak_rss_kb(pid_t pid) {
    std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
    return -1;
}

// The caller's key answered, and how long it took, while the controlling
// console may send keys without pause.
double seconds_to_info_screen(caller& line) {
    const auto asked = steady::now();
    line.type("n");
    if (!line.wait_for("Velk (c) the Velk authors", 30)) return -1;
    const double took = seconds_since(asked);
    line.type(" ");
    return line.wait_for(" Your Choise ? ", 30) ? took : -1;
}

// A controlling console that sends keys as fast as the door takes them
// (keys the menu has no use for) must not keep the caller's keys waiting
// nor fill the door's memory: the caller's key is answered while the flood
// goes on. The flood stops by itself after 40 s; how long the key took,
// beside the same key without a flood, is printed for the record.
TEST_F(Console, AConsolesKeyFloodDoesNotStarveTheCaller) {
    STEP(call_at_menu());
    ASSERT_GE(seconds_to_info_screen(line), 0) << line.screen;  // the screen's file found once
    const double quiet = seconds_to_info_screen(line);
    ASSERT_GE(quiet, 0) << line.screen;
    const long rss_before = peak_rss_kb(door.pid);

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, node_socket().c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string hello("H\0\0\0\x08" "1 attach", 13);
    ASSERT_EQ(send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), 13);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> sent{0};
    std::thread flood([&] {
        std::string keys("K\0\0\x10\0", 5);
        keys.append(4096, 'z');
        std::string many;
        for (int i = 0; i < 16; ++i) many += keys;
        const auto end = steady::now() + 40s;
        size_t at = 0;
        while (!stop && steady::now() < end) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char frames[65536];
            if (p.revents & POLLIN && recv(fd, frames, sizeof frames, MSG_DONTWAIT) == 0) break;
            if (!(p.revents & POLLOUT)) continue;
            const ssize_t n = send(fd, many.data() + at, many.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN) break;
            if (n > 0) {
                sent += static_cast<uint64_t>(n);
                at = (at + static_cast<size_t>(n)) % many.size();
            }
        }
    });
    // The flood under way: the door has taken a good deal of it.
    const auto end = steady::now() + 20s;
    while (sent < (8u << 20) && steady::now() < end) std::this_thread::sleep_for(10ms);
    const uint64_t before_key = sent;
    const double flooded = seconds_to_info_screen(line);
    const uint64_t during_key = sent - before_key;
    const bool flood_went_on = !stop && flood.joinable();
    stop = true;
    flood.join();
    close(fd);
    const long rss_after = peak_rss_kb(door.pid);
    std::printf("caller's key at the menu: %.4f s without a flood, %.4f s during a console's key flood "
                "(%.1f MB of keys sent before the key, %.1f MB while it was answered); door peak RSS %ld KB before, %ld KB after\n",
                quiet, flooded, before_key / 1048576.0, during_key / 1048576.0, rss_before, rss_after);
    EXPECT_GE(before_key, 8u << 20) << "the flood did not get under way";
    ASSERT_GE(flooded, 0) << "the caller's key was not answered during the flood";
    EXPECT_TRUE(flood_went_on);
#if !defined(__SANITIZE_ADDRESS__)  // its quarantine keeps what the door let go
    EXPECT_LT(rss_after, rss_before + 4096) << "the keys piled up in the door";
#endif
    line.type("q");
    EXPECT_EQ(door.wait_exit(10), 0);
}

// Nodes of one BBS share the consoles' folder: the list shows each with its
// caller; a socket left by a door that died is replaced by the node's next
// door.
TEST_F(Console, TheListShowsEveryNodeInUse) {
    installation other;
    ASSERT_TRUE(other.make("UserName = Olli Other\nLocation = Elsewhere\nBaud = 38400\nComPort = 1\nAnsi = yes\n"
                           "TimeLeft = 45\nMultiLine = 1\nNode = 2\n"));
    const fs::path shared = inst.dir / "consoles";
    const std::vector<std::string> in_folder = {"VELK_SYSOP_DIR=" + shared.string()};
    STEP(door_at_menu(inst, door, line, in_folder));
    detached_door door2;
    caller line2;
    STEP(door_at_menu(other, door2, line2, in_folder));
    // A stale socket of a node whose door died.
    {
        detached_door dead;
        caller gone;
        installation was;
        ASSERT_TRUE(was.make("UserName = Gone Caller\nBaud = 38400\nComPort = 1\nTimeLeft = 9\nMultiLine = 1\nNode = 3\n"));
        STEP(door_at_menu(was, dead, gone, in_folder));
        kill(dead.pid, SIGKILL);
        dead.wait_exit(5);
    }
    ASSERT_TRUE(fs::exists(shared / "node3.sock"));
    std::vector<std::string> env = sysop_env();
    env.insert(env.end(), in_folder.begin(), in_folder.end());
    EXPECT_EQ(run_program({sysop_program.string()}, env).out.find("Gone Caller"), std::string::npos)
        << "a dead door's node is listed";
    // Node 3 again: its next door replaces the socket the dead one left.
    detached_door revived;
    caller line3;
    installation third;
    ASSERT_TRUE(third.make("UserName = Next Caller\nBaud = 38400\nComPort = 1\nTimeLeft = 9\nMultiLine = 1\nNode = 3\n"));
    STEP(door_at_menu(third, revived, line3, in_folder));
    program_result r = run_program({sysop_program.string()}, env);
    ASSERT_EQ(r.code, 0) << r.out;
    std::istringstream rows(r.out);
    std::string header, one, two, three, more;
    std::getline(rows, header);
    std::getline(rows, one);
    std::getline(rows, two);
    std::getline(rows, three);
    EXPECT_TRUE(three.starts_with("3    Next Caller")) << r.out;
    EXPECT_TRUE(one.starts_with("1    Ena Tester")) << r.out;
    EXPECT_NE(one.find("Loopback"), std::string::npos) << r.out;
    EXPECT_TRUE(two.starts_with("2    Olli Other")) << r.out;
    EXPECT_NE(two.find("Elsewhere"), std::string::npos) << r.out;
    EXPECT_NE(two.find(" 45 "), std::string::npos) << r.out;
    EXPECT_FALSE(std::getline(rows, more)) << r.out;
}

}  // namespace

// The link over real host lines: a pty, a loopback telnet socket, an
// inherited socket and the standard files. Each caller types, hangs up in
// the middle of output, or stops reading; the door must see every byte in
// order, never spin, and notice when the caller is gone.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/loopback.h"
#include "tests/support/open_files.h"
#include "tests/support/output_redirect.h"
#include "tests/support/slot_override.h"
#include "bbs/records.h"
#include "link/link.h"
#include "console/posix_pc.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "posix/posix.h"
#include "posix/serial_line.h"
#include "posix/serial_telnet.h"

using namespace velk;

using namespace std::chrono_literals;
using platform::telnet::IAC;

namespace {

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s += static_cast<char>(c);
    return s;
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads from the caller's end until want bytes came or the time is up.
std::string caller_read(int fd, size_t want, int ms = 3000) {
    std::string got;
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.size() < want && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[65536];
        ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

void caller_write(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// What the door reads within a few seconds, the way the key poll does it.
std::string door_read(size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; ++i) {
        while (got.size() < want && link::link_char_ready()) got += static_cast<char>(link::link_receive_char());
        if (got.size() < want) link::link_give_slice();
    }
    return got;
}

// Sends until the door sees the carrier gone; the bound only keeps a broken
// link from hanging the test.
size_t door_send_until_gone(size_t block, int max_blocks) {
    std::string text(block, 'x');
    size_t sent = 0;
    for (int i = 0; i < max_blocks && link::link_carrier(); ++i) {
        link::link_send_text(text);
        sent += block;
    }
    return sent;
}

using test_support::connect_loopback;
using test_support::free_loopback_port;

// The waits the link needs from the machine, without a sysop terminal: block
// on the caller's line until input or the next tick.
void wait_for_line(unsigned ms) {
    int fd = platform::pc.serial.wait_fd ? platform::pc.serial.wait_fd() : -1;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(ms));
}
void sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// Nothing of the machine but those waits; the line is put in by each test.
platform::pc_slots line_waits() {
    platform::pc_slots waits;
    waits.idle_wait = wait_for_line;
    waits.delay_ms = sleep_ms;
    waits.drain_wait = platform::posix_drain_wait;
    return waits;
}

const std::string offers = bytes({IAC, 251, 1, IAC, 251, 3, IAC, 251, 0, IAC, 253, 0, IAC, 253, 3});

struct LinkLine : ::testing::Test {
    void SetUp() override {
        platform::use_posix_serial();
    }
    test_support::slot_override<platform::pc_slots> machine{platform::pc, line_waits()};
    void TearDown() override {
        link::link_close();
        unsetenv("VELK_COM1");
    }
    void open_port(const std::string& value) {
        setenv("VELK_COM1", value.c_str(), 1);
        link::link_set_port(0);
        link::link_open();
        ASSERT_EQ(link::state().port, 0);
    }
};

struct pty_pair {
    int master = -1;
    std::string slave;
    pty_pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master);
        unlockpt(master);
        slave = ptsname(master);
    }
    void hang_up() {
        if (master >= 0) close(master);
        master = -1;
    }
    ~pty_pair() { hang_up(); }
};

}  // namespace

TEST_F(LinkLine, PtyCarriesEveryByteBothWays) {
    pty_pair pty;
    termios found{};
    tcgetattr(pty.master, &found);
    open_port(pty.slave);
    EXPECT_TRUE(link::link_carrier());

    // Raw line: no echo, no CR/LF changes, every byte value as it is (but
    // XON/XOFF, left on as the pty was found, belong to the tty).
    std::string typed = bytes({'a', 'b', 13, 10, 3, 27, '[', 'A', 0, 255});
    caller_write(pty.master, typed);
    EXPECT_EQ(door_read(typed.size()), typed);

    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    link::link_send_text(all);
    link::link_status();  // gathered bytes go to the line at a status call, a drain or a wait
    EXPECT_EQ(caller_read(pty.master, all.size()), all);
    EXPECT_EQ(link::link_status() & (link::status_carrier | link::status_output_empty),
              link::status_carrier | link::status_output_empty);

    // The BBS gets its terminal back as it left it.
    link::link_close();
    termios back{};
    tcgetattr(pty.master, &back);
    EXPECT_EQ(back.c_lflag, found.c_lflag);
    EXPECT_EQ(back.c_iflag, found.c_iflag);
    EXPECT_EQ(back.c_oflag, found.c_oflag);
}

TEST_F(LinkLine, PtyHangsUpOnDtrOff) {
    pty_pair pty;
    open_port(pty.slave);
    link::link_set_dtr(false);
    EXPECT_FALSE(link::link_carrier());
    char c;
    EXPECT_LE(read(pty.master, &c, 1), 0);  // the caller's side sees the line drop
}

// Write calls this process made so far (the kernel's own count).
long write_calls() {
    std::FILE* f = std::fopen("/proc/self/io", "r");
    if (!f) return -1;
    char name[32];
    long value = -1, found = -1;
    while (std::fscanf(f, "%31s %ld", name, &value) == 2)
        if (std::string(name) == "syscw:") found = value;
    std::fclose(f);
    return found;
}

TEST_F(LinkLine, OutputGoesOutInBlocks) {
    if (write_calls() < 0) GTEST_SKIP() << "no /proc/self/io";
    pty_pair pty;
    open_port(pty.slave);
    constexpr size_t total = 200000;
    std::string got;
    std::thread caller([&] { got = caller_read(pty.master, total, 5000); });
    long before = write_calls();
    for (size_t i = 0; i < total; ++i) link::link_send_char(static_cast<uint8_t>('a' + i % 26));
    link::link_drain_output();
    long writes = write_calls() - before;
    caller.join();
    EXPECT_EQ(got.size(), total);
    EXPECT_LT(writes, static_cast<long>(total / 512)) << "bytes are not gathered into blocks";
}

// A caller who takes a little at a time: the pty is full after each write
// that it took only part of, so that write is followed by a wait for room,
// never by one more write that finds none. The bytes count up (no two
// stretches alike), so a stretch sent twice, lost or out of place shows.
// The door is back at its work (and the caller's keys) each time the line
// has taken a step's worth, not only once a whole block is gone.
TEST_F(LinkLine, SlowPtyCallerGetsEveryByteInOrderAndAWritePerRoom) {
    if (write_calls() < 0) GTEST_SKIP() << "no /proc/self/io";
    pty_pair pty;
    open_port(pty.slave);
    std::string sent;
    for (uint32_t i = 0; sent.size() < 600000; ++i) sent += std::to_string(i) + ' ';
    std::string got;
    std::atomic<size_t> taken{0};
    long caller_reads = 0;
    std::thread caller([&] {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (got.size() < sent.size() && std::chrono::steady_clock::now() < until) {
            pollfd p{pty.master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(pty.master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            taken = got.size();
            ++caller_reads;
            std::this_thread::sleep_for(1ms);
        }
    });
    const long before = write_calls();
    size_t longest_away = 0, seen = 0;
    for (size_t at = 0; at < sent.size(); at += 1000) {
        link::link_send_text(std::string_view(sent).substr(at, 1000));
        longest_away = std::max(longest_away, taken - seen);
        seen = taken;
    }
    link::link_drain_output();
    const long writes = write_calls() - before;
    caller.join();
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes, first difference at "
                             << std::mismatch(got.begin(), got.end(), sent.begin(), sent.end()).first - got.begin();
    // Each read of the caller makes room once; a write that finds none would double this.
    EXPECT_LE(writes, caller_reads + static_cast<long>(sent.size() / platform::line_step_size) + 4)
        << caller_reads << " reads of the caller";
    EXPECT_LT(longest_away, 2 * platform::line_step_size) << "the caller took that much while the door waited";
}

TEST_F(LinkLine, PtyHangupInTheMiddleOfOutput) {
    pty_pair pty;
    open_port(pty.slave);
    std::thread caller([&] {
        caller_read(pty.master, 20000);
        pty.hang_up();
    });
    size_t sent = door_send_until_gone(1000, 100000);
    caller.join();
    EXPECT_FALSE(link::link_carrier());
    EXPECT_LT(sent, 100000000u);
    link::link_send_text("after the caller left");  // lost, and harmless
    link::link_drain_output();
}

TEST_F(LinkLine, PtyCallerStopsReadingThenHangsUp) {
    pty_pair pty;
    open_port(pty.slave);
    std::thread caller([&] {
        std::this_thread::sleep_for(1500ms);  // reads nothing, then goes
        pty.hang_up();
    });
    double cpu0 = cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    door_send_until_gone(1 << 20, 64);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = cpu_seconds() - cpu0;
    caller.join();
    EXPECT_FALSE(link::link_carrier());
    std::printf("[ figure   ] blocked write on a pty: %.2f s waited, %.3f s CPU\n", waited, cpu);
}

TEST_F(LinkLine, FrozenCallerCountsAsGoneAfterTheStallLimit) {
    link::state().line_stall_limit_ms = 700;
    pty_pair pty;
    open_port(pty.slave);
    door_send_until_gone(1 << 20, 64);  // the caller never reads
    EXPECT_FALSE(link::link_carrier());
    link::link_drain_output();        // returns at once now
}

TEST_F(LinkLine, SignalCutsAStalledDrainShortButTheDrainStillEnds) {
    link::state().line_stall_limit_ms = 700;
    pty_pair pty;
    open_port(pty.slave);
    platform::note_signal(SIGTERM);
    link::link_send_text(std::string(1 << 20, 'x'));
    link::link_drain_output();  // returns so the door can act on the signal
    EXPECT_TRUE(link::link_carrier());
    platform::take_signal();  // the door acts on it
    link::link_drain_output();  // the caller never reads: gone after the stall limit
    EXPECT_FALSE(link::link_carrier());
}

TEST_F(LinkLine, TelnetListenerNegotiatesAndStripsSplitCommands) {
    int port = free_loopback_port();
    std::string from_door;
    std::thread caller([&] {
        int s = connect_loopback(port);
        ASSERT_GE(s, 0);
        from_door = caller_read(s, offers.size());
        // Commands cut across separate writes (and so, often, separate reads).
        const std::string pieces[] = {
            "h", bytes({'i', 13}), bytes({0, 'x', 13}), bytes({10, IAC}), bytes({253}), bytes({24, IAC, 250, 31}),
            bytes({0, 80, 0, 24, IAC}), bytes({240, IAC, 251}), bytes({31, 'y', IAC}), bytes({IAC})};
        for (const auto& p : pieces) {
            caller_write(s, p);
            std::this_thread::sleep_for(20ms);
        }
        from_door += caller_read(s, 6 + 4);  // the two refusals, then the door's text
        close(s);
    });
    open_port("telnet-listen:127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(door_read(6), bytes({'h', 'i', 13, 'x', 13, 'y'}));
    EXPECT_EQ(door_read(1), bytes({255}));
    link::link_send_text(bytes({'a', 255, 'b'}));
    link::link_status();
    caller.join();
    EXPECT_EQ(from_door, offers + bytes({IAC, 252, 24, IAC, 254, 31}) + bytes({'a', 255, 255, 'b'}));
}

TEST_F(LinkLine, TelnetCallerDropsInTheMiddleOfOutput) {
    int port = free_loopback_port();
    std::thread caller([&] {
        int s = connect_loopback(port);
        caller_read(s, 50000);
        close(s);
    });
    open_port("telnet-listen:127.0.0.1:" + std::to_string(port));
    door_send_until_gone(1000, 1000000);
    caller.join();
    EXPECT_FALSE(link::link_carrier());
}

TEST_F(LinkLine, TelnetCallerStopsReadingThenHangsUp) {
    int port = free_loopback_port();
    std::thread caller([&] {
        int s = connect_loopback(port);
        std::this_thread::sleep_for(1500ms);
        close(s);  // with unread data: the door sees a reset
    });
    open_port("telnet-listen:127.0.0.1:" + std::to_string(port));
    double cpu0 = cpu_seconds();
    door_send_until_gone(1 << 20, 256);
    double cpu = cpu_seconds() - cpu0;
    caller.join();
    EXPECT_FALSE(link::link_carrier());
    std::printf("[ figure   ] blocked write on a socket: %.3f s CPU\n", cpu);
}

TEST_F(LinkLine, FrozenTelnetCallerCountsAsGone) {
    link::state().line_stall_limit_ms = 700;
    int port = free_loopback_port();
    int s = -1;
    std::thread caller([&] { s = connect_loopback(port); });
    open_port("telnet-listen:127.0.0.1:" + std::to_string(port));
    caller.join();
    door_send_until_gone(1 << 20, 256);  // connected, never reading
    EXPECT_FALSE(link::link_carrier());
    close(s);
}

long wakeups_of_this_thread() {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return ru.ru_nvcsw + ru.ru_nivcsw;
}

// A caller whose window is shut: the drain sleeps until the stall limit
// says the caller is gone. A caller who reads ends it, and the writes after
// it have the socket's own setting back.
TEST_F(LinkLine, DrainToATelnetCallerWaitsForTheCallersWindow) {
    link::state().line_stall_limit_ms = 700;
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "the caller reads after a while" : "the caller never reads");
        int port = free_loopback_port();
        int s = -1;
        std::thread caller([&] { s = connect_loopback(port, 300, 10ms, 4096); });
        open_port("telnet-listen:127.0.0.1:" + std::to_string(port));
        caller.join();
        std::string got;
        std::thread reader;
        if (reads) reader = std::thread([&got, s] {
            std::this_thread::sleep_for(300ms);
            got = caller_read(s, 12000 + offers.size(), 5000);
        });
        link::link_send_text(std::string(12000, 'x'));
        const long woke0 = wakeups_of_this_thread();
        link::link_drain_output();
        std::printf("[ figure   ] drain to a telnet caller who %s: %ld wake-ups\n", reads ? "reads" : "never reads",
                    wakeups_of_this_thread() - woke0);
        if (reads) reader.join();
        EXPECT_EQ(link::link_carrier(), reads);
        if (reads) {
            EXPECT_EQ(got.size(), 12000 + offers.size());
            link::link_send_char('y');
            link::link_status();
            int lowat = -1;
            socklen_t len = sizeof lowat;
            ASSERT_EQ(getsockopt(platform::line.out_fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowat, &len), 0);
            EXPECT_EQ(lowat, 0);
        }
        link::link_close();
        close(s);
    }
}

// The wait for the next byte of a key: the byte ends it, the caller hanging
// up ends it at once, and without either it lasts its time.
TEST_F(LinkLine, WaitForTheCallersNextByte) {
    enum class then { byte, hang_up, nothing };
    for (const then t : {then::byte, then::hang_up, then::nothing}) {
        pty_pair pty;
        open_port(pty.slave);
        std::thread caller([&] {
            std::this_thread::sleep_for(100ms);
            if (t == then::byte) caller_write(pty.master, "A");
            if (t == then::hang_up) pty.hang_up();
        });
        const auto t0 = std::chrono::steady_clock::now();
        const bool ready = link::link_wait_char(t == then::nothing ? 300 : 20000);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        caller.join();
        EXPECT_EQ(ready, t == then::byte);
        EXPECT_EQ(link::link_carrier(), t != then::hang_up);
        EXPECT_GE(waited, 0.09);
        EXPECT_LT(waited, 10.0) << "the wait did not end for the byte or the hang-up";
        if (ready) {
            EXPECT_EQ(link::link_receive_char(), 'A');
        }
        link::link_close();
    }
}

// The line closes the descriptors it opened, however it ends, and never one
// the BBS gave it: once the link is closed, this process holds the same
// files as before it opened.
TEST_F(LinkLine, TheLineClosesWhatItOpenedAndNothingElse) {
    pty_pair pty;
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // The BBS's end of a connection back: its queue takes the connections.
    const int bbs = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(bbs, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(bbs, 8), 0);
    ASSERT_EQ(getsockname(bbs, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string back = "tcp-connect:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    const std::string given = "fd:" + std::to_string(sv[0]);
    struct way {
        const char* what;
        std::string setting;
        bool hang_up;  // DTR off before the link closes
    };
    const way ways[] = {
        {"a pty by its path", pty.slave, false},
        {"a pty by its path, hung up", pty.slave, true},
        {"a socket the BBS gave", given, false},
        {"a socket the BBS gave, hung up", given, true},
        {"a connection back to the BBS", back, false},
        {"a connection back to the BBS, hung up", back, true},
    };
    const auto open_files = [] {
        std::vector<std::string> names = test_support::open_file_names();
        std::sort(names.begin(), names.end());
        return names;
    };
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        const std::vector<std::string> before = open_files();
        open_port(w.setting);
        EXPECT_TRUE(link::link_carrier());
        if (w.hang_up) link::link_set_dtr(false);
        link::link_close();
        EXPECT_EQ(open_files(), before);
    }
    close(bbs);
    close(sv[0]);
    close(sv[1]);
}

TEST_F(LinkLine, InheritedSocketHangsUpOnDtrOff) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    open_port("fd:" + std::to_string(sv[0]));
    link::link_send_text(bytes({'o', 'k', 255}));
    link::link_status();
    EXPECT_EQ(caller_read(sv[1], 3), bytes({'o', 'k', 255}));  // no telnet: 255 as it is
    link::link_set_dtr(false);
    EXPECT_FALSE(link::link_carrier());
    char c;
    EXPECT_EQ(read(sv[1], &c, 1), 0);  // the caller's side sees the hang-up
    close(sv[0]);
    close(sv[1]);
}

TEST_F(LinkLine, LocalOnlyAndSendHook) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    open_port("fd:" + std::to_string(sv[0]));
    static std::string hooked;
    hooked.clear();
    link::state().send_hook = [](uint8_t c) { hooked += static_cast<char>(c); };

    caller_write(sv[1], "k");
    link::state().local_only = true;
    link::link_send_text("sysop only");
    link::link_give_slice();
    EXPECT_FALSE(link::link_char_ready());
    link::state().local_only = false;
    EXPECT_TRUE(link::link_char_ready());  // the key waited for us
    EXPECT_EQ(link::link_receive_char(), 'k');
    EXPECT_EQ(hooked, "");

    link::link_send_text("on");
    link::link_status();
    EXPECT_EQ(caller_read(sv[1], 2, 500), "on");
    close(sv[1]);
    std::this_thread::sleep_for(20ms);
    link::link_send_text("off");  // carrier gone: the hook sees it, nobody else
    EXPECT_EQ(hooked, "onoff");
    EXPECT_FALSE(link::link_carrier());
    close(sv[0]);
}

TEST_F(LinkLine, TelnetBreakAfterPurge) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    open_port("telnet:fd:" + std::to_string(sv[0]));
    EXPECT_EQ(caller_read(sv[1], offers.size()), offers);
    bbs::config().c.SendBreak = 1;
    link::link_purge_output();
    EXPECT_EQ(caller_read(sv[1], 2), bytes({IAC, 243}));
    close(sv[0]);
    close(sv[1]);
}

TEST_F(LinkLine, StandardFilesAsTheLine) {
    int to_door[2], from_door[2];
    ASSERT_EQ(pipe(to_door), 0);
    ASSERT_EQ(pipe(from_door), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(to_door[0], 0);
        dup2(from_door[1], 1);
        close(to_door[1]);
        close(from_door[0]);
        setenv("VELK_COM1", "stdio", 1);
        link::link_set_port(0);
        link::link_open();
        bool ok = platform::pc.serial.hangup_is_caller();
        ok = ok && door_read(4) == "ping";
        link::link_send_text("pong");
        for (int i = 0; i < 100 && link::link_carrier(); ++i) link::link_give_slice();
        ok = ok && !link::link_carrier();  // end of input: the caller is gone
        _exit(ok ? 0 : 1);
    }
    close(to_door[0]);
    close(from_door[1]);
    caller_write(to_door[1], "ping");
    EXPECT_EQ(caller_read(from_door[0], 4), "pong");
    close(to_door[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(from_door[0]);
}

TEST_F(LinkLine, PortThatCannotBeOpenedIsLikeAMissingDriver) {
    static std::string shown;
    test_support::output_redirect to_shown([](std::string_view s) { shown += s; });
    for (const char* value : {"/nonexistent/ttyS9", "/dev/null", "fd:999", "telnet-listen:256.1.1.1:23"}) {
        shown.clear();
        setenv("VELK_COM1", value, 1);
        link::link_set_port(0);
        int code = -1;
        try {
            link::link_open();
        } catch (const platform::halt_request& h) {
            code = h.code;
        }
        EXPECT_EQ(code, 0) << value;
        EXPECT_EQ(shown, "Unable to initialize fossil driver!!\r\n\a\a\a") << value;
        EXPECT_EQ(link::state().port, 255) << value;
        EXPECT_FALSE(link::link_carrier());
    }
}

// What the door costs while it waits for the caller: the real machine's
// waits, a real pty line, the real key poll, ten seconds without a key.
// The figure is reported, not asserted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "bbs/records.h"
#include "console/posix_pc.h"
#include "link/link.h"
#include "pc/pc.h"
#include "posix/serial_line.h"
#include "supervise/keys.h"
#include "term/screen_ops.h"

using namespace velk;

using namespace std::chrono_literals;

namespace {

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// The real machine, a door on line over a pty; returns the caller's end.
int door_on_a_pty() {
    setenv("VELK_SYSOP_TTY", "none", 1);
    platform::use_posix_pc();
    platform::use_posix_serial();

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    setenv("VELK_COM1", ptsname(master), 1);

    bbs::session().d.TimeLeft = 60;
    bbs::session().d.Baud = 2400;
    term::screen().door_active = true;
    link::link_set_port(0);
    link::link_open();
    return master;
}

void door_off_the_pty(int master) {
    link::link_close();
    term::screen().door_active = false;
    close(master);
    unsetenv("VELK_COM1");
}

}  // namespace

TEST(IdleCpu, DoorWaitingTenSecondsForAKey) {
    int master = door_on_a_pty();
    ASSERT_GE(master, 0);

    std::thread caller([master] {
        std::this_thread::sleep_for(10s);
        (void)!write(master, "k", 1);
    });
    double cpu0 = thread_cpu_seconds();
    auto t0 = std::chrono::steady_clock::now();
    uint8_t key = supervise::key_get();
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = thread_cpu_seconds() - cpu0;
    caller.join();

    EXPECT_EQ(key, 'k');
    std::printf("[ figure   ] waiting %.1f s for a key: %.1f ms CPU (%.3f%%)\n", waited, cpu * 1000,
                100 * cpu / waited);
    door_off_the_pty(master);
}

// A sysop-only text with the caller's key unread: the key stays waiting on
// the line, and the pause must still sleep.
TEST(IdleCpu, PauseWhileACallerKeyWaitsUnread) {
    int master = door_on_a_pty();
    ASSERT_GE(master, 0);
    (void)!write(master, "k", 1);
    std::this_thread::sleep_for(50ms);
    link::state().local_only = true;
    double cpu0 = thread_cpu_seconds();
    supervise::supervised_delay(2000);
    double cpu = thread_cpu_seconds() - cpu0;
    link::state().local_only = false;
    EXPECT_TRUE(link::link_char_ready());
    std::printf("[ figure   ] 2 s pause, sysop-only, a caller key unread: %.1f ms CPU\n", cpu * 1000);
    door_off_the_pty(master);
}

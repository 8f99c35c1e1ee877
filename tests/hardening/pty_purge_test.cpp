// A display ended with a key waiting purges the link's output after it has
// drained. On a pty the kernel reports its queue as empty while the bytes
// still wait for the other side, so a purge there must not throw away what
// the caller is still to read: the menu screen after the info screen went
// missing this way on a pty caller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bbs/records.h"
#include "console/posix_pc.h"
#include "link/link.h"
#include "pc/pc.h"
#include "posix/serial_line.h"

using namespace velk;

namespace {

std::string read_all(int fd, size_t want) {
    std::string got;
    for (int idle = 0; got.size() < want && idle < 40;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 25) <= 0) {
            ++idle;
            continue;
        }
        char buf[8192];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

TEST(PtyPurge, DrainedBytesReachTheCallerDespiteAPurge) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    setenv("VELK_SYSOP_TTY", "none", 1);
    setenv("VELK_COM1", ptsname(master), 1);
    platform::use_posix_pc();
    platform::use_posix_serial();
    bbs::session().d.Baud = 38400;
    link::link_set_port(0);
    link::link_open();

    // A screen of a display file, drained, then the purge of a stop key.
    const std::string screen(2500, 'x');
    int short_rounds = 0;
    for (int round = 0; round < 100; ++round) {
        link::link_send_text(screen);
        link::link_drain_output();
        link::link_purge_output();
        if (read_all(master, screen.size()).size() != screen.size()) ++short_rounds;
    }
    EXPECT_EQ(short_rounds, 0) << "rounds in which the caller lost drained bytes";
    link::link_close();
    close(master);
    unsetenv("VELK_COM1");
}

}  // namespace

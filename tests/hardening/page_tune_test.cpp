// A tune file whose steps take no time (a sysop's "TONE 440" without its
// duration, or "WAIT 0") must not hold the page for ever: the paging time
// counts only what was played, so a pass over such a tune played nothing,
// and the door spun at full speed until someone answered.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/app_call.h"
#include "chat/page.h"

using namespace velk;

namespace {

using velk_test::call_fixture;
using velk_test::write_file;

struct ZeroTune : call_fixture {};

TEST_F(ZeroTune, ATuneOfStepsWithoutDurationStillEndsWithThePagingTime) {
    for (const char* tune : {"TONE 440\r\nTONE 880\r\n", "WAIT 0\r\n", "TONE 440 0\r\n; nothing else\r\n"}) {
        SCOPED_TRACE(tune);
        write_config(2);
        write_file(dir / "PAGE.RA", tune);
        start();
        // In a child, so a page that never ends fails the test instead of
        // hanging it.
        const pid_t child = fork();
        if (child == 0) {
            alarm(10);
            const uint64_t began = platform::sim.elapsed_ms;
            const uint8_t key = chat::page_sysop("AaCc\x1b", " ", "page.ra");
            const uint64_t took = platform::sim.elapsed_ms - began;
            // Two seconds of paging, in quarter-second passes.
            _exit(key == 0 && took >= 2000 && took < 3000 ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "the page never ended (signal " << WTERMSIG(status) << ")";
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "answered, or the wrong paging time";
        }
        if (term::term_device_installed()) term::term_restore_device();
        term::screen().door_active = false;
        link::link_close();
    }
}

}  // namespace

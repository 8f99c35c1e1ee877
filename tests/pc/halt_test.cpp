// Termination: the exit procedure runs once on every way out.
#include <gtest/gtest.h>
#include <link.h>

#include <new>
#include <stdexcept>
#include <string>

#include "pc/halt.h"
#include "pc/screen.h"
#include "pc/sim.h"

using namespace velk;

using namespace platform;

namespace {

// Small lambdas go through run_program, and the exit code it returns is checked against what the
// exit procedure saw. That procedure takes no arguments, so it leaves its findings in these
// globals; the fixture resets the counters before a test and uninstalls the procedure after it.
// The last test needs none of this and exercises only the pending signal.
int exit_proc_runs = 0;
// -1 means the exit procedure has not run, since 0 is what it sees when there was no error.
int seen_error = -1;
bool seen_address = false;
int destroyed = 0;

void counting_exit_proc() {
    ++exit_proc_runs;
    seen_error = termination.error_number;
    seen_address = termination.has_error_address;
}

struct Termination : ::testing::Test {
    void SetUp() override {
        sim_install();
        exit_proc_runs = 0;
        seen_error = -1;
        destroyed = 0;
        set_exit_proc(counting_exit_proc);
    }
    void TearDown() override { set_exit_proc(nullptr); }
};

struct guard {
    ~guard() { ++destroyed; }
};

void descend(int depth) {
    guard g;
    if (depth < 0) return;
    if (depth > 0)
        descend(depth - 1);
    else
        halt(3);
}

TEST_F(Termination, HaltDeepInACallStackUnwinds) {
    EXPECT_EQ(run_program([] { descend(50); }), 3);
    // Depths 50 down to 0 hold one guard each, so 51 destructors run.
    EXPECT_EQ(destroyed, 51);
    EXPECT_EQ(exit_proc_runs, 1);
    EXPECT_EQ(seen_error, 0);
}

TEST_F(Termination, NormalEndRunsTheExitProcedureToo) {
    EXPECT_EQ(run_program([] {}), 0);
    EXPECT_EQ(exit_proc_runs, 1);
}

uintptr_t image_base() {
    uintptr_t base = 0;
    // Returning 1 stops after the first object, the main program; its load offset turns run-time
    // addresses into image addresses.
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        *static_cast<uintptr_t*>(data) = info->dlpi_addr;
        return 1;
    }, &base);
    return base;
}

// Inlined into the lambda, the call would lie outside the address range tested below.
__attribute__((noinline)) void failing_step() {
    run_error(255);
}

TEST_F(Termination, RunErrorGivesNumberAndImageAddress) {
    EXPECT_EQ(run_program([] { failing_step(); }), 255);
    EXPECT_EQ(exit_proc_runs, 1);
    EXPECT_EQ(seen_error, 255);
    EXPECT_TRUE(seen_address);
    // The address lies inside the function that raised the error.
    uintptr_t fn = reinterpret_cast<uintptr_t>(&failing_step) - image_base();
    EXPECT_GE(termination.error_address, fn);
    EXPECT_LT(termination.error_address, fn + 64);
    // The console shows it in the usual form.
    char expect[40];
    // High word, then low word: 0x00012345 reads 0001:2345.
    snprintf(expect, sizeof expect, "Runtime error 255 at %04X:%04X.", termination.error_address >> 16,
             termination.error_address & 0xFFFF);
    std::string row;
    for (int c = 0; c < 80; ++c) row += static_cast<char>(cell_char(c, 0));
    EXPECT_EQ(row.substr(0, strlen(expect)), expect);
}

TEST_F(Termination, EscapedExceptionsAreRunTimeErrors) {
    EXPECT_EQ(run_program([] { throw std::bad_alloc(); }), 203);
    EXPECT_EQ(seen_error, 203);
    EXPECT_TRUE(seen_address);
    EXPECT_EQ(run_program([] { throw std::runtime_error("x"); }), 217);
    EXPECT_EQ(seen_error, 217);
    // One installation serves both runs.
    EXPECT_EQ(exit_proc_runs, 2);
}

TEST_F(Termination, ExitProcedureThatHaltsEndsWithItsCode) {
    set_exit_proc([] {
        ++exit_proc_runs;
        halt(0);  // e.g. the drop file could not be written back
        ++exit_proc_runs;
    });
    EXPECT_EQ(run_program([] { run_error(101); }), 0);
    // Neither the line after halt nor a second call of the procedure adds to the count.
    EXPECT_EQ(exit_proc_runs, 1);
    EXPECT_EQ(termination.error_number, 101);
}

TEST_F(Termination, PendingSignalIsTakenOnce) {
    note_signal(SIGTERM);
    EXPECT_EQ(take_signal(), 15);
    EXPECT_EQ(take_signal(), 0);
}

}  // namespace

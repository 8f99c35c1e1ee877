// Termination: one exit procedure, registered before the main program runs,
// that runs exactly once on every way out (a halt with a code, a run-time
// error, SIGTERM, SIGHUP). A halt deep inside a call stack unwinds to
// run_program, which runs the exit procedure and returns the exit code.
#pragma once
#include <csignal>
#include <cstdint>

namespace velk::platform {

// The signals whose default would end the door without its exit procedure
// (the real-time signals besides, which have no constant numbers): each
// but SIGHUP counts as SIGTERM. The faults a bug raises (SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS) keep their default and their
// core dump, and SIGXFSZ is ignored, so a write past the BBS's file size
// limit fails as a full disk does.
inline constexpr int ending_signals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM,
                                         SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};

struct halt_request {
    int code;
};

[[noreturn]] void halt(int code);
// A run-time error: remembers the number and the address of the call (as an
// offset in the program image), then halts with the number as exit code.
[[noreturn]] void run_error(int number);

struct termination_state {
    void (*exit_proc)() = nullptr;
    int exit_code = 0;
    int error_number = 0;          // > 0 after a run-time error
    bool has_error_address = false;
    uint32_t error_address = 0;    // image-relative; shown as SSSS:OOOO
    volatile std::sig_atomic_t pending_signal = 0;  // SIGTERM or SIGHUP not yet acted on; set by the handler
    bool line_wanted_back = false;  // the call ends on the BBS's SIGTERM
    bool caller_never_came = false;  // the wait for a caller gave up: nothing to hand back
    bool exit_proc_ran = false;
};

extern termination_state termination;

void set_exit_proc(void (*proc)());
// Runs main_program under the termination rules and returns the exit code.
// Exceptions that escape are run-time errors (203 out of memory, 217 other).
int run_program(void (*main_program)());
// The same run in parts, for a program whose steps are called from outside
// (a door in another language calls in for each): begin_program, then each
// step through run_part, which is false once a step ended the program (a
// halt, a run-time error, an escaped exception; its exit code kept), then
// end_program, which runs the exit procedure and returns the exit code.
void begin_program();
bool run_part(void (*step)(void*), void* data);
int end_program();
// A signal that ends the call has come: it waits to be acted on. Every one
// but a hang-up counts as SIGTERM, and the BBS asking for its line back
// outweighs a hang-up that may only be the sysop's terminal going away.
// Async-signal-safe: the machine's handler calls it, the simulated PC's
// signals are the same call.
void note_signal(int sig);
// Takes a pending SIGTERM/SIGHUP (0 when none).
int take_signal();
// A wait for the caller's line gives up now: a signal waits to be acted on,
// or the BBS asked for its line back and must not wait for a slow caller.
bool waits_cut_short();

}  // namespace velk::platform

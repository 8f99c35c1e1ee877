// Termination: halts, run-time errors and the one exit procedure.
#include "pc/halt.h"

#include <link.h>

#include <csignal>

#include <cstdio>
#include <new>

#include "pc/pc.h"
#include "pc/screen.h"

namespace velk::platform {

termination_state termination;

namespace {

int first_object(dl_phdr_info* info, size_t, void* data) {
    *static_cast<uintptr_t*>(data) = info->dlpi_addr;
    return 1;  // the first object is the program itself
}

// Where the program image was loaded, so an address can be reported as an
// offset that addr2line understands.
uintptr_t image_base() {
    static uintptr_t base = [] {
        uintptr_t b = 0;
        dl_iterate_phdr(first_object, &b);
        return b;
    }();
    return base;
}

void note_exception(int number) {
    // An escaped exception has no call address of its own to report.
    termination.error_number = number;
    termination.has_error_address = true;
    termination.error_address = 0;
    termination.exit_code = number;
}

// Runs a step of the program, or the exit procedure, so that a halt or an
// escaped exception sets the exit code and ends it; false when it did.
bool run_guarded(void (*proc)(void*), void* data) {
    try {
        proc(data);
        return true;
    } catch (const halt_request& h) {
        termination.exit_code = h.code;
    } catch (const std::bad_alloc&) {
        note_exception(203);
    } catch (...) {
        note_exception(217);
    }
    return false;
}

// data: the address of a plain function pointer.
void call_plain(void* data) { (*static_cast<void (**)()>(data))(); }

void report_run_error() {
    if (termination.error_number <= 0) return;
    char msg[64];
    int n = snprintf(msg, sizeof msg, "Runtime error %d at %04X:%04X.\r\n", termination.error_number,
                     termination.error_address >> 16, termination.error_address & 0xFFFF);
    crt_write(msg, static_cast<size_t>(n));
    if (pc.present) pc.present(true);
}

}  // namespace

void halt(int code) {
    throw halt_request{code};
}

__attribute__((noinline)) void run_error(int number) {
    // One byte back from the return address lies inside the failing call, so
    // addr2line names the line that made it.
    auto ret = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    termination.error_number = number;
    termination.has_error_address = true;
    termination.error_address = static_cast<uint32_t>(ret - 1 - image_base());
    throw halt_request{number};
}

void set_exit_proc(void (*proc)()) {
    termination.exit_proc = proc;
}

void begin_program() {
    termination.exit_code = 0;
    termination.error_number = 0;
    termination.has_error_address = false;
    termination.error_address = 0;
    termination.exit_proc_ran = false;
    termination.line_wanted_back = false;
    termination.caller_never_came = false;
}

bool run_part(void (*step)(void*), void* data) { return run_guarded(step, data); }

int end_program() {
    if (termination.exit_proc && !termination.exit_proc_ran) {
        termination.exit_proc_ran = true;
        run_guarded(call_plain, &termination.exit_proc);
    }
    report_run_error();
    return termination.exit_code;
}

int run_program(void (*main_program)()) {
    begin_program();
    run_guarded(call_plain, &main_program);
    return end_program();
}

bool waits_cut_short() { return termination.pending_signal != 0 || termination.line_wanted_back; }

void note_signal(int sig) {
    // An interrupt, a quit, a timer or a user signal from whoever started
    // us asks for the line back as SIGTERM does: the record must go back
    // first, so no core dump and no silent end.
    if (sig != SIGHUP) sig = SIGTERM;
    if (sig == SIGTERM || termination.pending_signal != SIGTERM) termination.pending_signal = sig;
}

int take_signal() {
    if (termination.pending_signal == 0) return 0;
    // A signal that came between the look and the clearing would be lost:
    // the handler waits until both are done.
    sigset_t ending, before;
    sigfillset(&ending);  // the real-time signals among them
    sigprocmask(SIG_BLOCK, &ending, &before);
    int s = termination.pending_signal;
    termination.pending_signal = 0;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return s;
}

}  // namespace velk::platform

// The sysop's terminal: the tty on which the local screen is drawn and the
// local keyboard is read. Chosen at start-up: VELK_SYSOP_TTY when set (a
// device, or "none"), else standard input/output when both are a tty that
// is not the caller's line; otherwise the door runs detached.
#pragma once
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <string>

#include "pc/pc.h"
#include "posix/unique_fd.h"

namespace velk::platform {

struct sysop_terminal_state {
    int in_fd = -1;                 // one of the two below, or standard input
    int out_fd = -1;                // one of the two below, or standard output
    bool attached = false;
    unique_fd opened;               // the terminal opened from VELK_SYSOP_TTY
    unique_fd own_out;              // our own non-blocking open of the terminal for output
    bool raw = false;               // saved holds the mode to put back
    termios saved{};
    bool virtual_console = false;   // a Linux console: KIOCSOUND, KDGKBLED
    int cols = 80, rows = 25;
    volatile sig_atomic_t resized = 0;  // SIGWINCH seen
    volatile sig_atomic_t hung_up = 0;  // SIGHUP of this terminal seen
    // Bytes written that the terminal has not taken yet; they go out first.
    std::string waiting;
};

extern sysop_terminal_state sysop;

// Picks the terminal by the settings and puts it in raw mode; the mode is
// put back at exit.
void sysop_terminal_open();
// Why a VELK_SYSOP_TTY value will not do (the system's reason, or "not a
// terminal"); empty for "none" and for a terminal that opens.
std::string sysop_tty_mistake(const std::string& named);
// The terminal went away (hang-up, read error): stop using it.
void sysop_terminal_detach();
// Gives the terminal its mode back (at exit); the screen stays as drawn.
void sysop_terminal_restore();
// Writes what the terminal takes without waiting and keeps the rest, which
// goes out before anything written later. Nothing is dropped: a frame cut
// in two would leave the terminal inside a sequence or a character, and the
// next frame would land a column off. Whoever writes keeps what waits small
// (the renderer draws no frame while one waits).
void sysop_write(const char* p, size_t n);
// Whether bytes wait for the terminal; a wait includes its room (POLLOUT on
// out_fd) then, and sysop_push_output sends them on.
bool sysop_output_waiting();
// Sends what waits, as far as the terminal takes it, waiting for room up to
// wait_ms in all (0: not at all).
void sysop_push_output(int wait_ms = 0);
// Acts on a hang-up noticed by the signal handler.
void sysop_terminal_check();
// Reads the terminal's size into cols and rows.
void sysop_terminal_size();
// A local session: the sysop is the caller, so the terminal the door was
// started on is the sysop's even where the call's choice or a port's setting
// gave the standard files to the caller; it is taken now if it was not at
// start. False when there is none to take, with said telling why; else said
// names the setting left unused (empty when none gave the standard files).
bool sysop_terminal_for_local_session(const line_choice& chosen, std::string& said);
// Whether the call's choice or a port setting (VELK_COM1 to 8) puts the
// caller on standard input/output or on the terminal standard input is.
bool stdio_is_callers_line(const line_choice& chosen);
// Async-signal-safe: whether the terminal reports a hang-up right now.
bool sysop_terminal_hung_up_now();
// Whether the sysop terminal is there: false when the door runs detached, and
// after the sysop's terminal went away (a SIGHUP of that terminal alone
// detaches the screen and keyboard instead of ending the call).
bool sysop_terminal_attached();
// The caller's link is on descriptor fd: when that is the sysop terminal,
// the door has none (the caller's bytes are never read as sysop keys). Call
// it before setting the line up: the terminal's mode is given back first.
void caller_line_uses(int fd);

}  // namespace velk::platform

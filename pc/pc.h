// The machine the door runs on: one record of procedure slots for every
// device service that must be swappable. The POSIX filling (use_posix_pc,
// console/posix_pc.h) is installed by the door's main; tests install the
// simulated PC instead (pc/sim.h). Nothing above the machine's layers (pc/,
// posix/, console/) makes a system call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace velk::platform {

// Extended keys are delivered the PC way: read_key returns 0, then the scan
// code on the next call.
struct shift_state {
    bool shift = false;        // reported for the key that came with it
    bool scroll_lock = false;
};

// Everything the FOSSIL-like serial link of the caller needs from the host.
// The link layer (link/) stands on these; each link kind of the host
// (termios device, stdio, fd, telnet, telnet-listen) fills them. Bytes are
// gathered and written in blocks; a caller that stops taking them makes the
// writes wait (in poll, never spinning) for at most a minute without a byte
// leaving, after which the line counts as gone, as if the carrier had dropped.
// Which line the call's caller is on, where the call says so itself ahead
// of the port's own setting (posix/port_line.h). Empty: it does not say.
struct line_choice {
    std::string every_port;       // the door's command line names the line of every port
    std::string from_drop_file;   // the drop file names it (a socket the BBS left open)
};

// A minute without a byte leaving and the caller counts as gone, so a
// frozen client can never keep the door from handing the call back.
constexpr int64_t line_stall_limit_ms = 60000;

struct serial_slots {
    // Opens the port's line as the call chose it; stall_limit_ms is how long
    // the line may take no byte before the caller counts as gone. False: no
    // driver answers; why then names the line and the reason.
    bool (*open)(int port, const line_choice& chosen, int64_t stall_limit_ms, std::string& why) = nullptr;
    void (*close)() = nullptr;
    bool (*carrier)() = nullptr;               // cheap: the line is looked at every few ms
    bool (*char_ready)() = nullptr;            // also takes in what the line holds
    int (*receive)() = nullptr;                // next byte, -1 when none
    // Blocks until a byte of the caller's is ready, the line is gone, a
    // termination signal comes or max_ms passed; true when a byte is ready.
    // Only the caller's line is watched: the sysop's keys stay queued.
    bool (*wait_input)(unsigned max_ms) = nullptr;
    void (*send)(const uint8_t* bytes, size_t n) = nullptr;  // queued, in order
    void (*flush)() = nullptr;                 // write out what is queued
    bool (*output_empty)() = nullptr;          // queued and line's own buffer both empty
    void (*purge_output)() = nullptr;
    void (*set_break)(bool on) = nullptr;
    void (*set_dtr)(bool on) = nullptr;        // off hangs up: the carrier is gone after it
    int (*wait_fd)() = nullptr;                // descriptor to poll for input, -1 none
    // How a drain waits for the line's own queue to move: the descriptor
    // whose POLLOUT says the part not yet sent is gone (-1: none to watch),
    // with look_ms lowered to the longest sleep before the queue must be
    // looked at again (the time a serial line takes for its bytes, a short
    // look at bytes in flight, what is left of the stall limit).
    int (*drain_event)(unsigned& look_ms) = nullptr;
    // True when a SIGHUP means the caller's line went away (the line is the
    // process's terminal or its standard files); false when it can only
    // come from the sysop's terminal.
    bool (*hangup_is_caller)() = nullptr;
};

struct pc_slots {
    // Clock.
    uint32_t (*bios_ticks)() = nullptr;        // 1193180/65536 per second since midnight
    void (*get_date)(int& year, int& month, int& day, int& day_of_week) = nullptr;
    void (*get_time)(int& hour, int& minute, int& second, int& hundredths) = nullptr;
    // Plain delay. The sysop's screen is brought up to date and the queued
    // caller bytes are written out (serial.flush) first. A termination
    // signal or the caller's line hanging up ends it early.
    void (*delay_ms)(unsigned ms) = nullptr;

    // Waiting: block until the local keyboard or the link has input, a
    // termination signal arrives, or max_ms passed (0: the next clock tick
    // is due). Never spins. Like delay_ms it
    // draws the screen and flushes the link first. This is also the "give up
    // the time slice" of a multitasker.
    void (*idle_wait)(unsigned max_ms) = nullptr;
    // A drain's wait: until the caller's line's queue can have moved
    // (serial.drain_event), a termination signal, the line going, or max_ms;
    // with keys, also input from either keyboard. Draws and flushes first.
    void (*drain_wait)(unsigned max_ms, bool keys) = nullptr;

    // Local keyboard of the sysop.
    bool (*key_pressed)() = nullptr;
    // Waits for a key; extended keys come as 0, then the scan code on the
    // next call. When no key can come (no sysop terminal, or a termination
    // signal is pending) it returns 0 and then 0.
    uint8_t (*read_key)() = nullptr;
    // Shift of the key read last (ESC + capital letter), Scroll Lock now.
    shift_state (*shift_flags)() = nullptr;
    // A local session: the sysop, the caller, is at the terminal the door
    // was started on, whatever line the call's choice or a port's setting
    // names. False when there is no such terminal, said telling why; said
    // otherwise names a setting left unused, for the log (empty: none).
    bool (*local_session_terminal)(const line_choice& chosen, std::string& said) = nullptr;

    // Local screen: bring the sysop's terminal up to date with screen memory.
    // force false: only when a frame is due (at most about 60 a second);
    // force true: now. Also sounds the console bell (console.bell).
    void (*present)(bool force) = nullptr;

    // PC speaker. 18 Hz or less is silence, as on the PC's timer.
    void (*sound)(unsigned hz) = nullptr;
    void (*nosound)() = nullptr;

    // Disk total and free bytes by DOS drive number (1 = A, 3 = C); -1 when
    // the drive is not mapped or cannot be read.
    int64_t (*disk_total)(int drive) = nullptr;
    int64_t (*disk_free)(int drive) = nullptr;

    // The sysop consoles that attach by socket (console/sysop_console.h):
    // listen in the folder dir as node, and let them all go at the end.
    // Empty on the simulated PC.
    bool (*console_listen)(const char* dir, int node) = nullptr;
    void (*console_close)() = nullptr;

    serial_slots serial;
};

extern pc_slots pc;

}  // namespace velk::platform

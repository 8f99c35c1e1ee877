// The machine the door runs on: one record of procedure slots for every
// device service that must be swappable. The POSIX filling (use_posix_pc)
// is installed by the door's main; tests install the simulated PC instead
// (platform/sim.h). Nothing above platform/ makes a system call.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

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
struct serial_slots {
    bool (*open)(int port) = nullptr;          // false: no driver answers
    void (*close)() = nullptr;
    bool (*carrier)() = nullptr;               // cheap: the line is looked at every few ms
    bool (*char_ready)() = nullptr;            // also takes in what the line holds
    int (*receive)() = nullptr;                // next byte, -1 when none
    void (*send)(const uint8_t* bytes, size_t n) = nullptr;  // queued, in order
    void (*flush)() = nullptr;                 // write out what is queued
    bool (*output_empty)() = nullptr;          // queued and line's own buffer both empty
    void (*purge_output)() = nullptr;
    void (*set_break)(bool on) = nullptr;
    void (*set_dtr)(bool on) = nullptr;        // off hangs up: the carrier is gone after it
    int (*wait_fd)() = nullptr;                // descriptor to poll for input, -1 none
    // True when a SIGHUP means the caller's line went away (the line is the
    // process's terminal or its standard files); false when it can only
    // come from the sysop's terminal.
    bool (*hangup_is_caller)() = nullptr;
};

// Fill pc.serial with the host's link kinds (platform/serial_*.cpp); the
// port's kind is chosen from VELK_COM<p+1> when it is opened.
void use_posix_serial();

struct pc_slots {
    // Clock.
    uint32_t (*bios_ticks)() = nullptr;        // 1193180/65536 per second since midnight
    void (*get_date)(int& year, int& month, int& day, int& day_of_week) = nullptr;
    void (*get_time)(int& hour, int& minute, int& second, int& hundredths) = nullptr;
    void (*delay_ms)(unsigned ms) = nullptr;   // plain delay; screen drawn first

    // Waiting: block until the local keyboard or the link has input, or the
    // next clock tick is due (or max_ms passed). Never spins.
    void (*idle_wait)(unsigned max_ms) = nullptr;

    // Local keyboard of the sysop.
    bool (*key_pressed)() = nullptr;
    uint8_t (*read_key)() = nullptr;           // waits; 0 then scan for extended keys
    shift_state (*shift_flags)() = nullptr;

    // Local screen: bring the sysop's terminal up to date with screen memory.
    void (*present)(bool force) = nullptr;

    // PC speaker.
    void (*sound)(unsigned hz) = nullptr;
    void (*nosound)() = nullptr;

    // Disk total and free bytes by DOS drive number (1 = A, 3 = C); -1 when
    // the drive is not mapped or cannot be read.
    int64_t (*disk_total)(int drive) = nullptr;
    int64_t (*disk_free)(int drive) = nullptr;

    serial_slots serial;
};

extern pc_slots pc;

// Fill pc with the real machine.
void use_posix_pc();

}  // namespace platform

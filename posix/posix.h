// The POSIX fillings of the pc slots that need neither the sysop's terminal
// nor the consoles, one service per file; use_posix_pc (console/posix_pc.h)
// puts them in place with the rest.
#pragma once
#include <cstdint>

#include "pc/pc.h"

namespace velk::platform {

// Clock (posix_clock.cpp).
uint32_t posix_bios_ticks();
void posix_get_date(int& year, int& month, int& day, int& day_of_week);
void posix_get_time(int& hour, int& minute, int& second, int& hundredths);
// Ends early when a termination signal comes.
void posix_delay_ms(unsigned ms);
// Milliseconds of a clock that never jumps.
int64_t posix_monotonic_ms();
// Milliseconds until the tick count next changes (rounded up, at least 1).
unsigned posix_ms_to_next_tick();

// Termination signals (posix_signals.cpp).
// SIGHUP and every other signal whose default ends the process (as SIGTERM)
// are recorded in termination.pending_signal and wake any wait; SIGWINCH
// redraws the screen; SIGPIPE and SIGXFSZ are ignored, so a write to a
// caller who has gone, or past the file size limit, fails instead of ending
// the door.
void install_signal_handlers();
// The handlers also write to a pipe, so a poll that watches its read end
// (-1 before the handlers are in place) wakes for every signal; a wait that
// woke for it empties it with drain_wake_pipe.
int signal_wake_fd();
void drain_wake_pipe();

// Disk space (posix_disk.cpp).
int64_t posix_disk_total(int drive);
int64_t posix_disk_free(int drive);

}  // namespace velk::platform

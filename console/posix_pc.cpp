// The real machine in the pc slots.
#include "console/posix_pc.h"
#include "console/sysop_console.h"
#include "console/sysop_keyboard.h"
#include "posix/posix.h"
#include "posix/sysop_term.h"

namespace velk::platform {

void use_posix_pc() {
    install_signal_handlers();
    sysop_terminal_open();
    pc.bios_ticks = posix_bios_ticks;
    pc.get_date = posix_get_date;
    pc.get_time = posix_get_time;
    pc.delay_ms = posix_delay_ms;
    // Shares wait_for with drain_wait, which also wakes when the caller's output queue can have
    // moved.
    pc.idle_wait = posix_idle_wait;
    pc.drain_wait = posix_drain_wait;
    pc.key_pressed = local_key_pressed;
    pc.read_key = local_read_key;
    pc.shift_flags = local_shift_flags;
    pc.local_session_terminal = sysop_terminal_for_local_session;
    // wait_for forces a frame through this slot before it sleeps, so the screen is current during
    // the wait.
    pc.present = render_present;
    pc.sound = posix_sound;
    pc.nosound = posix_nosound;
    pc.disk_total = posix_disk_total;
    pc.disk_free = posix_disk_free;
    pc.console_listen = console_listen;
    // Tries to send each console its waiting output before removing the node's socket.
    pc.console_close = console_close;
}

}  // namespace velk::platform

// The pc slots that the real machine fills where the sysop's terminal and
// the consoles attached by socket meet: waits, the speaker, the frames of
// the local screen; and use_posix_pc, which puts every POSIX filling in
// place (the others in posix/posix.h and the keyboard's in
// console/sysop_keyboard.h).
#pragma once
#include "posix/render.h"

namespace velk::platform {

// Fill pc with the real machine: clock, waits, termination signals, the
// sysop terminal (renderer, keyboard, speaker) and disk space. The serial
// slots are the link's (use_posix_serial, posix/serial_line.h).
void use_posix_pc();

// Waiting (posix_wait.cpp).
void posix_idle_wait(unsigned max_ms);
// The same for the local keyboard alone (read_key waits there, so a caller
// typing meanwhile does not make it spin).
void posix_wait_local_key();
void posix_drain_wait(unsigned max_ms, bool keys);

// Speaker (posix_speaker.cpp).
void posix_sound(unsigned hz);
void posix_nosound();

// The sysop terminal's renderer, and the present slot (posix_present.cpp):
// draws a frame on the sysop terminal when one is due (about 60 a second)
// or at once with force, and sounds the console bell; the same for the
// consoles attached by socket (console/sysop_console.h).
extern renderer_state renderer;
void render_present(bool force);

}  // namespace velk::platform

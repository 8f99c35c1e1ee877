// The present slot of the real machine: frames of screen memory for the
// sysop's terminal and the consoles attached by socket.
#include <utility>

#include "console/posix_pc.h"
#include "console/sysop_console.h"
#include "posix/sysop_term.h"

namespace velk::platform {

renderer_state renderer;

void render_present(bool force) {
    const bool bell = console.bell;
    console.bell = false;
    console_present(force, bell);
    if (!sysop.attached) return;
    sysop_terminal_check();
    if (sysop.resized) {
        sysop.resized = 0;
        sysop_terminal_size();
        renderer.valid = false;
    }
    // A bell rung between frames goes with the next one. A terminal still
    // taking the last frame is not drawn on: what changed since stays to be
    // drawn once it has all of it, and the call goes on meanwhile. Whether a
    // frame is due is asked first: it costs no system call, and most writes
    // find none due.
    renderer.bell = renderer.bell || bell;
    if (!frame_due(renderer, force)) return;
    sysop_push_output();
    if (sysop_output_waiting()) return;
    renderer.out.clear();
    render_frame(renderer, renderer.out, sysop.cols, sysop.rows);
    if (std::exchange(renderer.bell, false)) renderer.out += '\a';
    sysop_write(renderer.out.data(), renderer.out.size());
}

}  // namespace velk::platform

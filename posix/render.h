// The sysop-terminal renderer: draws screen memory on the sysop's terminal
// as UTF-8 with ANSI colours, sending only what changed since the last
// frame.
#pragma once
#include <cstdint>
#include <string>

#include "pc/screen.h"

namespace velk::platform {

struct renderer_state {
    uint8_t shown[screen_bytes];   // what the terminal shows
    bool valid = false;            // false: the next frame redraws everything
    int cursor_x = 0, cursor_y = 0;  // cursor shown, 1-based; 0 unknown
    uint64_t last_frame_us = 0;
    bool bell = false;             // rung, and not yet sent with a frame
    std::string out;               // reused frame buffer
};

// Appends to out what turns a terminal showing r.shown into console.mem,
// for a terminal of cols x rows (larger screens are clipped), and the cursor
// at the console cursor; r.shown then equals console.mem. Needs no tty.
void render_frame(renderer_state& r, std::string& out, int cols, int rows);

// Whether r is to be drawn now: at once with force or when it shows
// nothing valid, else about 60 times a second. Marks the frame as made.
bool frame_due(renderer_state& r, bool force);
uint64_t monotonic_us();

}  // namespace velk::platform

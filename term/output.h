// The door output device: every write to standard output runs through the
// pipeline (stop check, AVATAR stage, code stage, sending, local ANSI stage);
// every read from standard input is one line typed on either keyboard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/served.h"
#include "pc/stdtext.h"
#include "term/stop_check.h"

namespace velk::term {

constexpr size_t device_buffer_size = 128;
// A longer write goes through the pipeline this much at a time.
constexpr size_t stretch_size = 32 * device_buffer_size;
// Room for typed characters: the device buffer less the line end.
constexpr size_t read_line_room = device_buffer_size - 2;

struct device_state {
    uint8_t buf[device_buffer_size];
    size_t count = 0;
    bool installed = false;
    // The local stage wrote screen memory during the run without showing it.
    bool local_unshown = false;
    // The console devices in force before installation; the local stage
    // writes to the saved output, and exit puts both back.
    platform::text_device saved_output;
    platform::text_device saved_input;
};

inline device_state& device() { return common::served<device_state>(); }

void term_install_device();
void term_restore_device();          // gives the saved console devices back
void term_restore_device(device_state& d);  // the same for the call that owns d
bool term_device_installed();
void term_flush_output();            // processes what the device buffer holds
void term_read_line(std::string& line);

// Standard output and input as the door sees them (through whatever device
// is installed).
void write(std::string_view s);
void write_line(std::string_view s);
std::string read_line();

// Straight to the local screen through the saved console output (the local
// stage and the chat use it).
void local_write(std::string_view s);
// The local stage's text while a run is processed: the n bytes at p up to
// the first ESC, and how many they were. On the console they go straight
// into screen memory, and the sysop's screen is brought up to date once,
// when the run is done, rather than after every few characters between two
// colour changes.
size_t local_run_text(const uint8_t* p, size_t n);
// The same for a character (not ESC) repeated.
void local_run_repeat(uint8_t c, size_t times);
// The local stage's sink over the two above.
struct local_sink;
extern const local_sink local_screen;

}  // namespace velk::term

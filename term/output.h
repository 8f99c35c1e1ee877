// The door output device: every write to standard output runs through the
// pipeline (stop check, AVATAR stage, code stage, sending, local ANSI stage);
// every read from standard input is one line typed on either keyboard.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace term {

// Stop keys of the running display (empty: output cannot be stopped; a first
// byte 0: output is stopped).
extern std::string stop_keys;

void term_install_device();
void term_restore_device();          // gives the saved console devices back
bool term_device_installed();
void term_flush_output();            // processes what the device buffer holds
void term_read_line(std::string& line);

// Standard output and input as the door sees them (through whatever device
// is installed).
void write(std::string_view s);
void write_line(std::string_view s);
std::string read_line();

}  // namespace term

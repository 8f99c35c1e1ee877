// The standard input and output text devices. At start they are the plain
// console (bytes go to the local screen uninterpreted; lines are read from
// the local keyboard with echo); the door's output device replaces them and
// gives them back at exit.
#pragma once
#include <string>
#include <string_view>

namespace velk::platform {

struct text_device {
    void (*write)(std::string_view request) = nullptr;   // one write request
    void (*read_line)(std::string& line) = nullptr;      // one typed line, no line end
};

extern text_device std_output;
extern text_device std_input;
extern const text_device console_device;  // the plain console

void out(std::string_view s);          // write request
void out_line(std::string_view s);     // s + CR LF as one request

}  // namespace velk::platform

// VELK.CTL: the sysop's settings, one "KEY = value" a line, read by the kit's
// control-file reader.
#pragma once
#include <velk/door.h>

#include <string>

namespace velk::app {

using kit::ctl_file;
using kit::ctl_open;
using kit::read_ctl_line;

// The values of VELK.CTL.
struct settings_record {
    std::string sysname;
    std::string no_drives;
    std::string drive[10];      // menu entries A .. J
    std::string nopage;
};

settings_record& settings();

// Reads VELK.CTL from the program directory; ends the program on any error
// and when no SYSNAME was given.
void read_control_file();

}  // namespace velk::app

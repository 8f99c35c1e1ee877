// VELK.CTL: the sysop's settings, one "KEY = value" a line, and the general
// line reader that any control file of the door can use.
#pragma once
#include <cstdint>
#include <string>

#include "common/served.h"
#include "posix/dosfile.h"

namespace velk::app {

// An open control file: the line count belongs to the file, so it starts at
// 0 whenever the file is opened, and the name is kept as it was opened for
// the error reports.
struct ctl_file {
    platform::text_file text;
    std::string name;
    uint16_t lines_read = 0;
};

// The file closes when f goes.
int ctl_open(ctl_file& f, const std::string& name);

// Reads lines until one holds a key and a value. True when the file ended
// before any key was found; false with key, value and its line number set.
// A malformed line is reported and ends the program.
bool read_ctl_line(ctl_file& f, uint16_t& line_no, std::string& key, std::string& value);

// The values of VELK.CTL.
struct settings_record {
    std::string sysname;
    std::string no_drives;
    std::string drive[10];      // menu entries A .. J
    std::string nopage;
};

inline settings_record& settings() { return common::served<settings_record>(); }

// Reads VELK.CTL from the program directory; ends the program on any error
// and when no SYSNAME was given.
void read_control_file();

}  // namespace velk::app

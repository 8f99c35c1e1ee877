// A door's command line, in the habits of Linux programs. Each of the kit's
// options stands for a setting of the environment the door already reads, so
// a BBS can give either; the one argument says where the BBS left its drop
// file; the door's own options are taken as it declared them and handed to it.
#pragma once
#include <velk/door.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk::kit {

struct command_line {
    enum class request { call, help, version, mistake } what = request::call;
    std::string mistake;  // what was wrong, when what is mistake
    // Environment settings the options stand for, in the order given.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string link;     // --link: the caller's line, whatever port is named
    std::string drop;     // the DROPFILE or DIR argument
    options_given own;    // the door's own options
};

// args: the arguments after the program's name; own: the door's options.
command_line parse_command_line(const std::vector<std::string>& args, const std::vector<option>& own = {});
// command: the program as it is typed.
std::string help_text(const door_info& door, const std::string& command);
// The program as it is typed: the door's word for it, else argv[0]'s base name.
std::string command_name(const door_info& door, int argc, char** argv);

// Takes the command line in before the call starts: its settings and the
// drop file's place are in force afterwards, the door's own options in own.
// Returns the exit code when the program ends here (help and version 0, a
// mistake 2), nothing for a call.
std::optional<int> take_command_line(int argc, char** argv, const door_info& door, options_given& own);

}  // namespace velk::kit

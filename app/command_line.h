// The door's command line, in the habits of Linux programs. Each option
// stands for a setting of the environment the door already reads, so a BBS
// can give either; the one argument says where the BBS left its drop file.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velk::app {

struct command_line {
    enum class request { call, help, version, mistake } what = request::call;
    std::string mistake;  // what was wrong, when what is mistake
    // Environment settings the options stand for, in the order given.
    std::vector<std::pair<std::string, std::string>> settings;
    std::string link;     // --link: the caller's line, whatever port is named
    std::string drop;     // the DROPFILE or DIR argument
};

// args: the arguments after the program's name.
command_line parse_command_line(const std::vector<std::string>& args);
std::string help_text();

// Takes the command line in before the call starts: its settings and the
// drop file's place are in force afterwards. Returns the exit code when the
// program ends here (help and version 0, a mistake 2), nothing for a call.
std::optional<int> take_command_line(int argc, char** argv);

}  // namespace velk::app

// Environment and the program's own path.
#pragma once
#include <string>
#include <string_view>

namespace velk::platform {

// The variable's value; a name that is not set is tried in upper case too.
std::string get_env(std::string_view name);
// Sets a variable for the rest of the run, as if the BBS had set it.
void set_env(std::string_view name, std::string_view value);
// Full path of the running program ("/usr/local/bin/velk").
std::string program_path();

}  // namespace velk::platform

// The BBS log and the who-is-doing-what activity file. Neither ever fails
// visibly: a line that cannot be written is lost, nothing more.
#pragma once
#include <string_view>

namespace velk::bbs {

void log_line(std::string_view text);
void set_activity(std::string_view text);
void clear_activity();

}  // namespace velk::bbs

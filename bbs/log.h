// The BBS log and the who-is-doing-what activity file. Neither ever fails
// visibly: a line that cannot be written is lost, nothing more.
#pragma once
#include <string_view>

namespace velk::bbs {

void log_line(std::string_view text);
// A failure the sysop must learn of also on a node that runs detached: the
// text goes to the BBS log and to the door's standard error, never to the
// caller.
void report_failure(std::string_view text);
void set_activity(std::string_view text);
void clear_activity();

}  // namespace velk::bbs

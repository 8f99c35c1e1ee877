// The BBS log and the who-is-doing-what activity file. Neither ever fails
// where the caller would see it: a line that cannot be written is lost, and
// the sysop is told why, once for each reason.
#pragma once
#include <string>
#include <string_view>

#include "common/served.h"

namespace velk::bbs {

// The reasons the sysop was last told for each file, so that a log that
// refuses every line is not reported with every line.
struct log_state {
    std::string log_refused, activity_refused;
};
inline log_state& log_record() { return common::served<log_state>(); }

void log_line(std::string_view text);
void set_activity(std::string_view text);
void clear_activity();

}  // namespace velk::bbs

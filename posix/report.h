// Telling the sysop why the door could not start or open something: a BBS
// runs doors detached, so the local screen alone is never seen there.
#pragma once
#include <string_view>

#include "pc/pc.h"

namespace velk::platform {

// One line ("velk: " + text) on standard error, unless standard error is
// the caller's line (a BBS that hands the connection over on all three
// standard files, or the line the call chose): the caller must never read
// the sysop's diagnosis.
void report_to_sysop(std::string_view text, const line_choice& chosen);

}  // namespace velk::platform

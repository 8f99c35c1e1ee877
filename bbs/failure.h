// A failure to start or to open something, told to the sysop where he will
// look: the BBS log (once its name is known) and standard error.
#pragma once
#include <string_view>

namespace velk::bbs {

// text names the file, device or address, the places searched and the
// system's reason. What the caller sees is the failing Part's own business.
void report_failure(std::string_view text);

}  // namespace velk::bbs

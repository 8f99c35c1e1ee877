// The caller paging the sysop with a reason, and the info screen.
#pragma once

namespace velk::app {

void page_request();
void info_screen();

}  // namespace velk::app

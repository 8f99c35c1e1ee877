// What a door asks of the machine beneath the call: the drives, a plain
// pause, and a failure told to the sysop.
#include <velk/door.h>

#include <algorithm>

#include "bbs/failure.h"
#include "pc/pc.h"

namespace velk::kit {

long long disk_total(int drive) {
    return drive < 1 || drive > 26 ? -1 : platform::pc.disk_total(drive);
}

long long disk_free(int drive) {
    return drive < 1 || drive > 26 ? -1 : platform::pc.disk_free(drive);
}

void sleep(int milliseconds) { platform::pc.delay_ms(static_cast<unsigned>(std::max(milliseconds, 0))); }

void report(std::string_view text) { bbs::report_failure(text); }

}  // namespace velk::kit

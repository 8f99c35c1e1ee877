// The BBS's bearings at start-up: what the local screen is, where the system
// directory is, and the configuration found there.
#include "door/configure.h"

#include <string>

#include "bbs/records.h"
#include "bbs/sysconfig.h"
#include "common/text.h"
#include "link/link.h"
#include "posix/env.h"

namespace velk::door {

void configure_system() {
    link::link_detect_screen();
    std::string& dir = bbs::config().SystemDirectory;
    dir = platform::get_env("RA");
    if (!dir.empty()) dir = common::add_backslash(dir);
    bbs::read_config();
    // Straight into video memory only where no multitasker keeps a shadow
    // of it. There is no CGA here, so SnowCheckOn has nothing to slow down.
    link::state().direct_video = bbs::config().c.DirectVideoOn != 0 && !link::state().desqview_present;
}

}  // namespace velk::door

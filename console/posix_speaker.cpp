// The PC speaker: the Linux console's tone generator, or the terminal's
// bell elsewhere, and the bell of the consoles attached by socket; silent
// without any of them.
#include <linux/kd.h>
#include <sys/ioctl.h>

#include "console/posix_pc.h"
#include "console/sysop_console.h"
#include "posix/sysop_term.h"

namespace velk::platform {

void posix_sound(unsigned hz) {
    if (hz > 18) console_ring();
    if (!sysop.attached) return;
    if (sysop.virtual_console) {
        // The timer divisor of the PC: 18 Hz or less does not fit and is silence.
        ioctl(sysop.out_fd, KIOCSOUND, hz > 18 ? 1193180 / hz : 0);
    } else if (hz > 18) {
        sysop_write("\a", 1);  // a terminal has no tones: ring once per tone
    }
}

void posix_nosound() {
    if (sysop.attached && sysop.virtual_console) ioctl(sysop.out_fd, KIOCSOUND, 0);
}

}  // namespace velk::platform

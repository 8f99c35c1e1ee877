// Any bytes written to the door output, for every emulation: the door keeps
// running, the cursor stays on the screen and nothing is written outside the
// screen memory (AddressSanitizer watches the memory).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bbs/records.h"
#include "fuzz_input.h"
#include "link/link.h"
#include "pc/halt.h"
#include "pc/screen.h"
#include "pc/sim.h"
#include "supervise/keys.h"
#include "supervise/status.h"
#include "term/avatar_stage.h"
#include "term/code_stage.h"
#include "term/control_codes.h"
#include "term/local_ansi.h"
#include "term/output.h"
#include "term/screen_ops.h"
#include "term/terminal.h"

using namespace velk;

namespace {

void fresh_door(uint8_t flags) {
    platform::sim_install();
    fuzz_input::fresh_call();
    // ^A waits for Enter, and a repeat code makes hundreds of ^A out of one
    // input byte: the sysop presses Enter whenever the door waits for a key.
    platform::sim.on_idle = [] {
        if (platform::sim.keys.empty()) platform::sim_push_key('\r');
    };
    platform::crt_reset();
    term::terminal().ansi = flags & 1;
    term::terminal().avatar = flags & 2;
    term::terminal().clear_codes = flags & 4;
    bbs::session().d.TimeLeft = 32000;
    if (flags & 8) {
        supervise::status().current_page = 1;
        platform::crt_window(1, 1, 80, 23);
    }
    link::link_set_port(0);
    link::link_open();
    term::term_install_device();
    term::screen().door_active = true;
}

void check_screen() {
    const platform::console_state& c = platform::console;
    if (c.cur_x < 1 || c.cur_x > platform::screen_cols || c.cur_y < 1 || c.cur_y > platform::screen_rows) std::abort();
    if (c.cur_x < c.win_x1 || c.cur_x > c.win_x2 || c.cur_y < c.win_y1 || c.cur_y > c.win_y2) std::abort();
    if (term::code().len > term::display_code_max || term::avatar().len > sizeof term::avatar().seq) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fresh_door(data[0]);
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        // In pieces, so sequences are split across writes as well.
        while (!bytes.empty()) {
            const size_t n = bytes.size() < 37 ? bytes.size() : 37;
            term::write(bytes.substr(0, n));
            bytes.remove_prefix(n);
            check_screen();
        }
    } catch (const platform::halt_request&) {
        // ^K X hangs up: the call ends the way it should.
    }
    check_screen();
    platform::sim_take_sent();
    return 0;
}

// Any bytes from the caller's line through the key poll: control keys and
// ANSI cursor sequences become key pairs, the type-ahead buffer stays a
// text, and reading them all ends.
#include "fuzz_input.h"
#include "door/hotkeys.h"
#include "supervise/hotkeys.h"
#include "supervise/status.h"
#include "term/output.h"
#include "term/screen_ops.h"

using namespace velk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input::fresh_door();
    bbs::session().d.Baud = 2400;
    bbs::session().d.UserName.set("Fuzz Caller");
    bbs::session().d.TimeLeft = 32000;
    bbs::config().c.StatusBack = 7;
    supervise::clear_hot_keys();
    door::install_default_hot_keys();
    link::link_set_port(0);
    link::link_open();
    term::term_install_device();
    term::screen().door_active = true;
    for (size_t i = 0; i < size; ++i) platform::sim.received.push_back(data[i]);

    fuzz_input::may_halt([&] {
        // Each key read takes at least one byte off the line.
        for (size_t keys = 0; keys <= 2 * size + 2; ++keys) {
            if (!supervise::key_poll()) return;
            // Bytes are taken while it holds fewer than 250; a key pair or a
            // cursor sequence may take it a little further, never past a text.
            if (supervise::keys().remote_buf.size() > 255) std::abort();
            supervise::key_get();
        }
        std::abort();   // more keys than the caller sent bytes
    });
    term::screen().door_active = false;
    link::link_close();
    return 0;
}

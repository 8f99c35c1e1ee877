#include "term/sending.h"

#include "link/link.h"

namespace velk::term {

void send_bytes(std::string_view s) {
    sending().pending.append(s);
}

void send_byte(uint8_t c) {
    sending().pending.push_back(static_cast<char>(c));
}

void send_flush() {
    if (sending().pending.empty()) return;
    // The link may call back into the door (its send hook); hand it a stable
    // copy of the bytes by swapping the buffer out first.
    std::string out;
    out.swap(sending().pending);
    ++sending().link_calls;
    link::link_send_text(out);
    out.clear();
    if (sending().pending.empty()) sending().pending.swap(out);  // keep the capacity
}

void send_flush_if_idle() {
    if (sending().run_depth == 0) send_flush();
}

}  // namespace velk::term

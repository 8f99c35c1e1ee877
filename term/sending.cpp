#include "term/sending.h"

#include "link/link.h"

namespace velk::term {

void send_bytes(std::string_view s) {
    sending().pending.append(s);
}

void send_byte(uint8_t c) {
    sending().pending.push_back(static_cast<char>(c));
}

void send_flush(sending_state& st, const sending_sink& to) {
    if (st.pending.empty()) return;
    // The sink may call back into the door (the link's send hook); hand it a
    // stable copy of the bytes by swapping the buffer out first.
    std::string out;
    out.swap(st.pending);
    ++st.link_calls;
    to.send(to.user, out);
    out.clear();
    if (st.pending.empty()) st.pending.swap(out);  // keep the capacity
}

void send_flush() {
    static constexpr sending_sink to_link{nullptr, [](void*, std::string_view bytes) { link::link_send_text(bytes); }};
    send_flush(sending(), to_link);
}

void send_flush_if_idle() {
    if (sending().run_depth == 0) send_flush();
}

}  // namespace velk::term

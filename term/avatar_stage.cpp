#include "term/avatar_stage.h"

namespace velk::term {

void avatar_stage(avatar_state& st, uint8_t b, byte_buf<2>& out, const avatar_sink& sink) {
    const common::avatar_event e = common::avatar_next(st.tokens, b);
    switch (e.token) {
    case common::avatar_token::text:
        out.put(b);
        return;
    case common::avatar_token::not_command:
        out.put(st.seq[0]);
        out.put(b);
        st.len = 0;
        return;
    default:
        break;
    }
    if (st.len == sizeof st.seq) {
        // Only a repeat pattern outgrows the buffer: the whole sequence
        // (pattern and count) is passed over, on neither screen.
        if (e.complete) st.len = 0;
        return;
    }
    st.seq[st.len++] = b;
    if (!e.complete) return;
    const uint16_t n = st.len;
    st.len = 0;  // the sequence may write output, which must find none pending
    sink.sequence(sink.user, st.seq, n);
}

}  // namespace velk::term

#include "term/avatar_stage.h"

#include "common/avatar_codes.h"

namespace velk::term {

namespace {

constexpr uint8_t ctl_l = common::avt_clear, ctl_v = common::avt_command, ctl_y = common::avt_repeat;
constexpr const uint8_t (&command_length)[26] = common::avatar_command_length;

}  // namespace

void avatar_stage(avatar_state& st, uint8_t b, byte_buf<2>& out, const avatar_sink& sink) {
    if (st.skip > 0) {
        --st.skip;
        return;
    }
    if (st.len == 0) {
        if (b == ctl_l) {
            sink.sequence(sink.user, &b, 1);
        } else if (b == ctl_v || b == ctl_y) {
            st.seq[0] = b;
            st.len = 1;
        } else {
            out.put(b);
        }
        return;
    }
    uint8_t* s = st.seq;
    s[st.len++] = b;
    uint16_t need;
    if (s[0] == ctl_y) {
        need = 3;
    } else {
        const uint8_t cmd = s[1];
        if (cmd > ctl_y || command_length[cmd] == 0) {
            out.put(s[0]);
            out.put(cmd);
            st.len = 0;
            return;
        }
        if (cmd != ctl_y) {
            need = command_length[cmd];
        } else if (st.len < 3) {
            return;
        } else {
            need = static_cast<uint16_t>(s[2] + 4);
            if (need > sizeof st.seq) {
                // The pattern cannot be held: the whole sequence (pattern
                // and count) is passed over, on neither screen.
                st.skip = static_cast<uint16_t>(s[2] + 1);
                st.len = 0;
                return;
            }
        }
    }
    if (st.len < need) return;
    st.len = 0;  // the sequence may write output, which must find none pending
    sink.sequence(sink.user, s, need);
}

}  // namespace velk::term

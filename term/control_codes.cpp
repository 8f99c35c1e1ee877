/*
 * Frames the ^F and ^K codes with flags kept between calls. control_byte raises a flag for a lead
 * byte, and control_take, which must be asked first, uses the following bytes until the code is
 * complete and its sink function is called.
 */
#include "term/control_codes.h"

#include <string_view>

#include "common/text.h"

namespace velk::term {

bool control_take(control_state& st, uint8_t b, stage_out& out, const control_sink& sink) {
    if (st.colour_active) {
        st.colour[st.colour_len++] = static_cast<char>(common::upper_char(b));
        if (st.colour_len == 2) {
            // Cleared before the sink runs, so the collector no longer claims bytes if the sink
            // writes output; the other branches do the same.
            st.colour_active = false;
            sink.colour(sink.user, common::hex_to_byte(std::string_view(st.colour, 2)));
        }
        return true;
    }
    if (st.prompt_active) {
        st.prompt[st.prompt_len++] = static_cast<char>(common::upper_char(b));
        if (st.prompt_len == 3) {
            st.prompt_active = false;
            out.put(sink.prompt(sink.user, std::string_view(st.prompt, 3)));
        }
        return true;
    }
    if (st.k_pending) {
        st.k_pending = false;
        // A bracket only switches to a collector: ^K ] 0 1 2 asks for prompt "012" on its fifth
        // byte.
        if (b == '[') {
            st.colour_active = true;
            st.colour_len = 0;
        } else if (b == ']') {
            st.prompt_active = true;
            st.prompt_len = 0;
        } else {
            out.put(sink.code(sink.user, ctl_k, b));
        }
        return true;
    }
    if (st.f_pending) {
        st.f_pending = false;
        out.put(sink.code(sink.user, ctl_f, b));
        return true;
    }
    return false;
}

void control_byte(control_state& st, uint8_t b, stage_out& out, const control_sink& sink) {
    // The bytes singled out here must match control_passes in the header; ^Z is swallowed.
    switch (b) {
    case ctl_f: st.f_pending = true; break;
    case ctl_k: st.k_pending = true; break;
    case 1:
    case 7:
    case 23: sink.action(sink.user, b); break;
    case 26: break;
    default: out.put(b); break;
    }
}

}  // namespace velk::term

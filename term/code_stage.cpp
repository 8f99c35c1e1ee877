/*
 * Recognises display codes in a byte stream, one byte per call, so a code may arrive split over
 * several writes. Each byte is offered to the control-code stage first; what it leaves either
 * starts or extends the pending code, or goes on as ordinary output. A pending run ends as a sink
 * event, a single backquote, or the held text given out unchanged.
 */
#include "term/code_stage.h"

#include <algorithm>
#include <string_view>

#include "common/text.h"

namespace velk::term {

namespace {

// The quote has a class of its own so that a second backquote is not rejected as cls_other before
// the doubling test sees it.
enum : uint8_t { cls_other = 0, cls_arg = 1, cls_colon = 2, cls_letter = 4, cls_quote = 8 };

// Character classes of the display-code grammar.
constexpr auto make_classes() {
    struct table {
        uint8_t c[256] = {};
    } t;
    auto at = [&t](char ch) -> uint8_t& { return t.c[static_cast<uint8_t>(ch)]; };
    for (int d = '0'; d <= '9'; ++d) t.c[d] = cls_arg;
    at('+') = at(',') = at('-') = cls_arg;
    at(':') = cls_colon;
    for (char l : std::string_view("ABCDFGHLXY")) {
        t.c[static_cast<uint8_t>(l)] = cls_letter;
        t.c[static_cast<uint8_t>(l + ('a' - 'A'))] = cls_letter;
    }
    at('`') = cls_quote;
    return t;
}
constexpr auto classes = make_classes();

void give_out_pending(code_state& st, stage_out& out) {
    out.put(std::string_view(st.pending, st.len));
    st.len = 0;
}

}  // namespace

bool display_code_part(uint8_t c) { return (classes.c[c] & (cls_arg | cls_letter)) != 0; }

bool code_none_after_backquote(uint8_t b) { return classes.c[b] == cls_other; }

void code_stage(code_state& st, uint8_t b, stage_out& out, const code_sink& sink) {
    if (sink.control_take(sink.user, b, out)) return;
    if (st.len == 0) {
        if (b == '`') {
            st.pending[0] = '`';
            st.len = 1;
        } else {
            sink.control_byte(sink.user, b, out);
        }
        return;
    }
    const uint8_t cls = classes.c[b];
    if (cls == cls_other || st.len == display_code_max) {
        // Not a code after all (or longer than any code): shown as typed.
        give_out_pending(st, out);
        out.put(b);
        return;
    }
    st.pending[st.len++] = static_cast<char>(b);
    // The second byte decides: two backquotes give out one, while a backquote and a digit, sign,
    // comma or colon go out unchanged.
    if (st.len == 2 && cls != cls_letter) {
        if (b == '`') {
            st.len = 0;
            out.put('`');
        } else {
            give_out_pending(st, out);
        }
        return;
    }
    // After the letter only arguments or the colon may follow; the offending byte is already in
    // pending, so it goes out too, and a backquote here starts no new code.
    if (st.len > 2 && (cls & (cls_arg | cls_colon)) == 0) {
        give_out_pending(st, out);
        return;
    }
    if (cls == cls_colon) {
        const char letter = static_cast<char>(common::upper_char(static_cast<uint8_t>(st.pending[1])));
        char arg[display_code_max];
        // Backquote, letter and colon are not argument: `A15: has len 5 and leaves 2, `H: leaves
        // 0.
        const size_t arg_len = st.len - 3u;
        // Copied because output written by the sink may come back through this stage and overwrite
        // pending.
        std::copy(st.pending + 2, st.pending + 2 + arg_len, arg);
        st.len = 0;  // the code may write output, which must find none pending
        sink.display_code(sink.user, letter, std::string_view(arg, arg_len));
    }
}

std::string term_literal(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        out += c;
        if (c == '`') out += c;
    }
    return out;
}

}  // namespace velk::term

#include "term/output.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"
#include "pc/screen.h"
#include "pc/text_chain.h"
#include "term/avatar_actions.h"
#include "term/avatar_stage.h"
#include "term/bbs_codes.h"
#include "term/code_stage.h"
#include "term/control_codes.h"
#include "term/display_codes.h"
#include "term/key_slots.h"
#include "term/local_ansi.h"
#include "term/screen_ops.h"
#include "term/sending.h"
#include "term/stop_check.h"

namespace velk::term {

namespace {

// What the caller will see of a run: display codes count nothing, ^F and ^K
// codes count as what they stand for, and the line ends at CR or LF.
size_t visible_length(const uint8_t* p, size_t n) {
    size_t len = 0;
    for (size_t i = 0; i < n;) {
        const uint8_t c = p[i];
        if (c == '\r' || c == '\n') break;
        if (c == '`') {
            ++i;
            while (i < n && display_code_part(p[i])) ++i;
            if (i < n && p[i] == ':') ++i;
        } else if (c == 6 || c == 11) {
            size_t used = 0;
            len += measure_control(p + i, n - i, used);
            i += used;
        } else {
            ++len;
            ++i;
        }
    }
    return len;
}

void centre(const uint8_t* p, size_t n) {
    const size_t len = visible_length(p, n);
    const uint8_t x = len <= 80 ? static_cast<uint8_t>(41 - len / 2) : 1;
    term_goto_xy(x, term_where_y());
}

const platform::text_device& local_output() {
    return device().installed ? device().saved_output : platform::std_output;
}

// The stages' events, carried out on the call being served.
constexpr avatar_sink avatar_events{
    nullptr, [](void*, const uint8_t* seq, uint16_t len) { run_avatar_sequence(seq, len); }};
constexpr control_sink control_events{
    nullptr,
    [](void*, uint8_t lead, uint8_t letter) { return control_text(lead, letter, true); },
    [](void*, std::string_view digits) { return prompt_text(digits); },
    [](void*, uint8_t attr) { set_code_colour(attr); },
    [](void*, uint8_t b) { run_control_action(b); },
};
constexpr code_sink code_events{
    nullptr,
    [](void*, char letter, std::string_view arg) { run_display_code(letter, arg); },
    [](void*, uint8_t b, stage_out& out) { return control_take(control(), b, out, control_events); },
    [](void*, uint8_t b, stage_out& out) { control_byte(control(), b, out, control_events); },
};

void process_byte(uint8_t b, const local_sink& text_sink) {
    if (!stop_check(stops(), keys_above())) return;
    byte_buf<2> plain;
    avatar_stage(avatar(), b, plain, avatar_events);
    if (plain.n == 0) return;
    stage_out t;
    code_state& codes = code();
    for (size_t i = 0; i < plain.n; ++i) code_stage(codes, plain.b[i], t, code_events);
    if (t.n == 0) return;
    send_bytes(t.view());
    ansi_state& local = ansi();
    screen_state& screens = screen();
    for (size_t i = 0; i < t.n; ++i) term_local_ansi(local, screens, text_sink, t.b[i]);
}

// The bytes some stage acts on: every other byte passes the stages as it
// stands while no stop keys are set and no sequence or code is pending.
const byte_set acted_on([](uint8_t b) { return common::avatar_leads(b) || code_acts_on(b) || !control_passes(b); });

// How many of the n bytes at p pass the stages as they stand: none that a
// stage acts on, but for a backquote that begins no display code, with the
// byte after it, which the code stage gives out as they stand (art draws
// with backquotes). While the stages pass plain bytes only.
size_t plain_span(const uint8_t* p, size_t n) {
    size_t i = acted_on.span_outside(p, n);
    while (n - i >= 2 && code_acts_on(p[i]) && !acted_on.contains(p[i + 1]) && code_none_after_backquote(p[i + 1]))
        i += 2 + acted_on.span_outside(p + i + 2, n - i - 2);
    return i;
}

bool stages_pass_plain_bytes() {
    return stop_keys().empty() && avatar_idle(avatar()) && code_idle(code()) && control_idle(control());
}

// The local stage's text straight into screen memory, when the local
// screen's device is the console's: the run is drawn once it is done.
const local_sink screen_memory{nullptr, nullptr, [](void*, uint8_t c) { platform::crt_write_char(c); }};

// Which of 16 bytes end a stretch of text for the stages or the local
// screen, as bits: the bytes below 32 and the backquotes.
unsigned avatar_text_stops(platform::vec::bytes16 v) {
    namespace vec = platform::vec;
    return vec::below_32(v) | vec::lane_bits(reinterpret_cast<vec::bytes16>(v == '`'));
}

// Text, ^V ^A colours, ^Y repeats and the control bytes that only the
// console takes, one after the other as AVATAR art has them, into screen
// memory (platform::crt_text_chain), while the local screen takes text as
// it stands: how far they go within the n bytes at p (readable there to
// read). Anything else (a byte for the stages, an ESC) stops the chain.
// Out of line, so that its loop has the registers to itself.
[[gnu::noinline]] size_t avatar_chain(screen_state& scr, const uint8_t* p, size_t n, size_t readable,
                                      platform::text_cursor& at) {
    namespace vec = platform::vec;
    // Nothing to take at every ESC of ANSI art: nothing kept.
    if (n == 0 || p[0] == 27) return 0;
    return platform::crt_text_chain<false>(
        p, n, readable, at, avatar_text_stops,
        [&scr](const uint8_t* q, size_t left, platform::text_cursor& c, platform::cells_ahead& ahead) -> size_t {
            const uint8_t b = q[0], what = q[1], more = q[2];
            // A sequence's bytes lie within the run. A colour's attribute
            // and a repeat's bytes may be below 32.
            const bool whole = left >= 3;
            if (whole && b == common::avt_command && what == 1) {
                // The colour alone moves no cursor.
                avatar_colour_on_local_screen(scr, more);
                c.set_attr(platform::text_attr());
                return 3;
            }
            if (whole && b == common::avt_repeat && what != 27 && !platform::crt_acts_on(what) &&
                ahead.takes(c, more)) {
                // A repeat that does not wrap, sixteen at a time.
                const vec::bytes16 copies = vec::bytes16{} + what;
                size_t times = more;
                for (; times > 16; times -= 16) ahead.store(c, copies, 16);
                ahead.store(c, copies, times);
                return 3;
            }
            if (b != 27 && !acted_on.contains(b)) {
                // A control byte that only the console takes.
                ahead.across(c, [b](platform::text_cursor from) { return platform::crt_write_char(from, b); });
                return 1;
            }
            return 0;
        });
}

// A stretch of the run that the stages pass on as it stands: plain bytes
// and whole AVATAR sequences that the caller gets unchanged. Such a
// sequence would go through the AVATAR stage a byte at a time, leave it
// idle and be carried out and sent whole; here its text and sequences are
// carried out on the local screen in their order, and the stretch is sent
// in one piece. How long it was; 0 when the next byte takes the stages. The
// local screen may read up to readable bytes at p.
size_t pass_stretch(const uint8_t* p, size_t n, size_t readable, const local_sink& text_sink) {
    namespace vec = platform::vec;
    if (!stages_pass_plain_bytes()) return 0;
    ansi_state& local = ansi();
    screen_state& screens = screen();
    // Whether the local screen takes text as it stands, and where its cursor
    // is: found again after anything but text and colours, and given back
    // before anything else.
    bool at_rest = term_local_at_rest(local, screens, text_sink);
    platform::text_cursor at = platform::crt_text_cursor();
    size_t i = 0;
    while (i < n) {
        if (at_rest) {
            i += avatar_chain(screens, p + i, n - i, readable - i, at);
            if (i == n) break;
        }
        if (at_rest && n - i >= 16) {
            // A few characters and a colour, as the chain above takes them,
            // but exactly: at the window's edge and at the end of the run.
            const vec::bytes16 v = vec::load16(p + i, 16);
            const size_t plain = vec::first_lane(avatar_text_stops(v));
            const size_t stored = plain > 0 ? platform::crt_store_cells(at, v, plain) : 0;
            i += stored;
            if (plain == 16 && stored == 16) continue;
            // What stopped the text: the window's edge, a colour, a control
            // byte that only the console acts on (CR, LF), or one for the
            // stages or the ANSI reading below.
            if (stored == plain && n - i >= 3 && p[i] == common::avt_command && p[i + 1] == 1) {
                // The colour alone moves no cursor.
                avatar_colour_on_local_screen(screens, p[i + 2]);
                at.set_attr(platform::text_attr());
                i += 3;
                continue;
            }
            if (stored < plain || (p[i] != 27 && !acted_on.contains(p[i]))) {
                platform::crt_put_text_cursor(at);
                platform::crt_write_char(p[i++]);  // it wraps, or the console acts on it
                at = platform::crt_text_cursor();
                continue;
            }
            if (stored > 0) continue;
        }
        const size_t text = plain_span(p + i, n - i);
        const size_t seq = text > 0 ? 0 : common::avatar_sequence_length(p + i, n - i);
        if (text == 0 && (seq == 0 || !avatar_passes_unchanged(p + i))) break;
        platform::crt_put_text_cursor(at);
        if (text > 0) {
            term_local_ansi_run(local, screens, text_sink, p + i, text, readable - i);
            i += text;
        } else {
            avatar_on_local_screen(p + i, static_cast<uint16_t>(seq));
            i += seq;
        }
        at_rest = term_local_at_rest(local, screens, text_sink);
        at = platform::crt_text_cursor();
    }
    platform::crt_put_text_cursor(at);
    send_bytes(std::string_view(reinterpret_cast<const char*>(p), i));
    return i;
}

void process_run(const uint8_t* p, size_t n, size_t readable) {
    const platform::text_device& out = local_output();
    const bool to_memory = !out.write || out.write == platform::console_device.write;
    if (to_memory) device().local_unshown = true;
    const local_sink& text_sink = to_memory ? screen_memory : local_screen;
    for (size_t i = 0; i < n;) {
        const size_t passed = pass_stretch(p + i, n - i, readable - i, text_sink);
        if (passed > 0) i += passed;
        else process_byte(p[i++], text_sink);
    }
}

bool centring(const uint8_t* p, size_t n) {
    return n >= 3 && p[0] == '`' && (p[1] == 'C' || p[1] == 'c') && p[2] == ':';
}

struct run_guard {
    run_guard() { ++sending().run_depth; }
    ~run_guard() { --sending().run_depth; }
};

// The n bytes at p, pieces of the buffer's size and what is left, through
// the pipeline as one run, sent and shown. A piece that begins with a
// centre code is centred, as the buffer's pieces are: the run is cut there.
// The local screen may read up to readable bytes there, and takes the n
// alone.
void process_pieces(const uint8_t* p, size_t n, size_t readable) {
    {
        run_guard guard;
        for (size_t at = 0; at < n;) {
            if (centring(p + at, n - at)) centre(p + at, std::min(n - at, device_buffer_size));
            size_t end = at + device_buffer_size;
            while (end < n && !centring(p + end, n - end)) end += device_buffer_size;
            end = std::min(end, n);
            process_run(p + at, end - at, readable - at);
            at = end;
        }
    }
    send_flush();
    if (device().local_unshown) {
        device().local_unshown = false;
        if (platform::pc.present) platform::pc.present(false);
    }
}

// A write longer than the buffer: whole pieces go through the pipeline
// straight from the request, a stretch of them at a time, with the keys
// looked at after each stretch.
void device_write(std::string_view request) {
    while (!request.empty()) {
        if (device().count == 0 && request.size() > device_buffer_size) {
            const size_t take = std::min(request.size() / device_buffer_size * device_buffer_size, stretch_size);
            process_pieces(reinterpret_cast<const uint8_t*>(request.data()), take, request.size());
            keys_above().poll();
            request.remove_prefix(take);
            continue;
        }
        const size_t take = std::min(request.size(), device_buffer_size - device().count);
        std::memcpy(device().buf + device().count, request.data(), take);
        device().count += take;
        request.remove_prefix(take);
        if (device().count == device_buffer_size) {
            term_flush_output();
            keys_above().poll();
        }
    }
    term_flush_output();
}

void device_read_line(std::string& line) {
    term_read_line(line);
    keys_above().poll();
}

}  // namespace

void term_flush_output() {
    // The run works on its own copy, so writes made while it is processed
    // (patterns, repeats, a plain caller's moves, echo) start a fresh buffer.
    uint8_t run[device_buffer_size];
    const size_t n = device().count;
    std::memcpy(run, device().buf, n);
    device().count = 0;
    if (n > 0) process_pieces(run, n, n);
}

void term_install_device() {
    if (device().installed) return;  // the saved devices must stay the console's
    device().saved_output = platform::std_output;
    device().saved_input = platform::std_input;
    const platform::text_device door_device{device_write, device_read_line};
    platform::std_output = door_device;
    platform::std_input = door_device;
    device().installed = true;
}

void term_restore_device(device_state& d) {
    if (!d.installed) return;
    platform::std_output = d.saved_output;
    platform::std_input = d.saved_input;
    d.installed = false;
}

void term_restore_device() { term_restore_device(device()); }

bool term_device_installed() { return device().installed; }

void term_read_line(std::string& line) {
    line.clear();
    for (;;) {
        const uint8_t k = keys_above().get();
        if (k == 0) {
            keys_above().get();  // the scan code of an extended key
        } else if (k == 8) {
            if (!line.empty()) {
                line.pop_back();
                write("\b \b");
            }
        } else if (k == 13) {
            write("\r\n");
            return;
        } else if (k >= 32 && line.size() < read_line_room) {
            // A backquote is doubled so the code stage shows it once.
            write(k == '`' ? std::string_view("``") : std::string_view(reinterpret_cast<const char*>(&k), 1));
            line.push_back(static_cast<char>(k));
        }
    }
}

void write(std::string_view s) {
    if (platform::std_output.write) platform::std_output.write(s);
}

void write_line(std::string_view s) {
    std::string request(s);
    request += "\r\n";
    write(request);
}

std::string read_line() {
    std::string line;
    if (platform::std_input.read_line) platform::std_input.read_line(line);
    return line;
}

void local_write(std::string_view s) {
    const platform::text_device& out = local_output();
    if (out.write) out.write(s);
    else platform::console_device.write(s);
}

size_t local_run_text(const uint8_t* p, size_t n) {
    const platform::text_device& out = local_output();
    if (out.write && out.write != platform::console_device.write) {
        const auto* esc = static_cast<const uint8_t*>(std::memchr(p, 27, n));
        const size_t text = esc ? static_cast<size_t>(esc - p) : n;
        if (text > 0) out.write(std::string_view(reinterpret_cast<const char*>(p), text));
        return text;
    }
    device().local_unshown = true;
    return platform::crt_write_until(p, n, 27);
}

void local_run_repeat(uint8_t c, size_t times) {
    const platform::text_device& out = local_output();
    if (out.write && out.write != platform::console_device.write) {
        out.write(std::string(times, static_cast<char>(c)));
        return;
    }
    device().local_unshown = true;
    platform::crt_write_repeat(c, times);
}

const local_sink local_screen{
    nullptr,
    [](void*, const uint8_t* p, size_t n) { return local_run_text(p, n); },
    [](void*, uint8_t c) {
        const char ch = static_cast<char>(c);
        local_write(std::string_view(&ch, 1));
    },
};

}  // namespace velk::term

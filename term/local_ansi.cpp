#include "term/local_ansi.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "pc/byte_vectors.h"
#include "pc/screen.h"
#include "pc/text_chain.h"
#include "term/screen_ops.h"

namespace velk::term {

namespace {

enum class final_kind : uint8_t { none, up, down, right, left, move, erase, clear_eol, ins, del, attr, save, restore, ignore };

// What each byte does as the last byte of a sequence.
constexpr auto make_finals() {
    struct table {
        final_kind k[256] = {};
    } t;
    auto at = [&t](char ch) -> final_kind& { return t.k[static_cast<uint8_t>(ch)]; };
    at('A') = final_kind::up;
    at('B') = final_kind::down;
    at('C') = final_kind::right;
    at('D') = final_kind::left;
    at('H') = at('f') = final_kind::move;
    at('J') = final_kind::erase;
    at('K') = final_kind::clear_eol;
    at('L') = final_kind::ins;
    at('M') = final_kind::del;
    at('m') = final_kind::attr;
    at('s') = final_kind::save;
    at('u') = final_kind::restore;
    at('n') = at('R') = at('P') = at('h') = at('l') = at('@') = final_kind::ignore;
    return t;
}
constexpr auto finals = make_finals();

// What SGR parameter p does to attribute a. 25 (blink off) gives the
// foreground back to the caller's own colour, which colour_masks.own takes.
constexpr uint8_t colour_rule(uint8_t a, uint8_t p) {
    switch (p) {
    case 0: return 0x07;
    case 1: return with_intensity(a, true);
    case 2:
    case 22: return with_intensity(a, false);
    case 4: return with_foreground(a, 1);
    case 5: return static_cast<uint8_t>(a | 0x80);
    case 7: return with_background(with_foreground(a, 0), 7);
    case 8: return with_background(with_foreground(a, 0), 0);
    case 24: return with_foreground(a, 7);
    case 25: return with_foreground(a, 0);
    case 27: return with_background(with_foreground(a, 7), 0);
    default:
        if (p >= 30 && p <= 37) return static_cast<uint8_t>((a & 0xF8) | platform::ansi_colour[p - 30]);
        if (p >= 40 && p <= 47) return with_background(a, platform::ansi_colour[p - 40]);
        return a;
    }
}

// Each rule keeps some bits of the attribute and sets others, (a & keep) |
// set, and 25 takes the caller's foreground besides: a whole sequence of
// them comes to one colour_change.
struct colour_masks {
    uint8_t keep[256], set[256], own[256];
};
constexpr colour_masks make_colour_masks() {
    colour_masks m{};
    for (int p = 0; p < 256; ++p) {
        m.keep[p] = colour_rule(0xFF, static_cast<uint8_t>(p));
        m.set[p] = colour_rule(0, static_cast<uint8_t>(p));
        m.own[p] = p == 25 ? 0x0F : 0;
    }
    return m;
}
constexpr colour_masks colour_effect = make_colour_masks();

void then(colour_change& c, uint8_t p) {
    const uint8_t keep = colour_effect.keep[p];
    c.keep &= keep;
    c.set = static_cast<uint8_t>((c.set & keep) | colour_effect.set[p]);
    c.own = static_cast<uint8_t>((c.own & keep) | colour_effect.own[p]);
}

uint8_t applied(const colour_change& c, uint8_t a, uint8_t caller_attr) {
    return static_cast<uint8_t>((a & c.keep) | c.set | (caller_attr & c.own));
}

// What the numbers of a colour sequence do; none counts as a single 0.
colour_change colours_of(const platform::esc_tokens& t) {
    colour_change c;
    if (t.count == 0) then(c, 0);
    for (size_t i = 0; i < std::min<size_t>(t.count, platform::esc_max_params); ++i)
        then(c, static_cast<uint8_t>(t.param[i]));
    return c;
}

void set_attributes(screen_state& scr, const colour_change& c) {
    const uint8_t a = applied(c, current_attribute(), scr.caller_attr);
    set_current_attribute(a);
    // The caller's terminal got the same sequence.
    scr.caller_attr = a;
}

// A move's row or column: none or 0 is the first.
int or_one(int n) { return n ? n : 1; }

void act(ansi_state& s, screen_state& scr, final_kind k) {
    const platform::esc_tokens& t = s.tokens;
    const auto x = [] { return platform::crt_where_x(); };
    const auto y = [] { return platform::crt_where_y(); };
    const int n = t.number(0, 1);
    // The console leaves the cursor where it is for a move out of the window.
    switch (k) {
    case final_kind::up:
        if (n < y()) platform::crt_goto_xy(x(), y() - n);
        break;
    case final_kind::down: platform::crt_goto_xy(x(), y() + n); break;
    case final_kind::right: platform::crt_goto_xy(x() + n, y()); break;
    case final_kind::left:
        if (n < x()) platform::crt_goto_xy(x() - n, y());
        break;
    case final_kind::move: platform::crt_goto_xy(or_one(t.number(1)), or_one(t.number(0))); break;
    case final_kind::erase:
        if (t.number(0) == 2) platform::crt_clr_scr();
        break;
    case final_kind::clear_eol: platform::crt_clr_eol(); break;
    case final_kind::ins:
    case final_kind::del: {
        const platform::screen_place at = platform::crt_place();
        const int window_rows = at.win_y2 - at.win_y1 + 1;
        for (int i = 0; i < std::min(n, window_rows); ++i)
            k == final_kind::ins ? platform::crt_ins_line() : platform::crt_del_line();
        break;
    }
    case final_kind::attr: set_attributes(scr, colours_of(t)); break;
    case final_kind::save:
        s.saved_x = static_cast<uint8_t>(x());
        s.saved_y = static_cast<uint8_t>(y());
        break;
    case final_kind::restore: platform::crt_goto_xy(s.saved_x, s.saved_y); break;
    case final_kind::none:
    case final_kind::ignore: break;
    }
}

}  // namespace

void local_put(const screen_state& scr, const local_sink& out, uint8_t c) {
    if (scr.avatar_insert && c != 7 && c != 8 && c != 9 && c != 10 && c != 13 && c != 27) {
        const platform::screen_place at = platform::crt_place();
        const int row = at.cur_y - 1;
        for (int col = platform::screen_cols - 1; col >= at.cur_x; --col)
            platform::put_cell(col, row, platform::cell_char(col - 1, row), platform::cell_attr(col - 1, row));
    }
    out.put(out.user, c);
}

namespace {

// What a plain sequence read whole does, carried out as byte by byte it
// would be.
void carry_out(ansi_state& s, screen_state& scr, uint8_t final) {
    if (final == 'm') set_attributes(scr, colours_of(s.tokens));
    else act(s, scr, finals.k[final]);
}

void carry_out(ansi_state& s, screen_state& scr, const known_sequence& k) {
    if (k.final == 'm') {
        set_attributes(scr, k.change);
        return;
    }
    s.tokens.count = k.count;
    s.tokens.param[0] = k.number[0];
    s.tokens.param[1] = k.number[1];
    act(s, scr, finals.k[k.final]);
}

// Where a plain sequence of at most 16 bytes is remembered: its bytes (the
// rest zero), how many, and the first of its two slots, which its hash
// picks. The 16 bytes at p are read up to the first after ESC [ that is no
// digit or semicolon, the final byte if the sequence is plain. When that
// lies past them the key is all 16, whose last is a digit or a semicolon:
// no slot holds such a key, as what a slot holds ends with its final byte
// and zeros.
struct sequence_key {
    platform::vec::bytes16 bytes{};
    size_t len = 0, slot = 0;
};

[[gnu::always_inline]] inline sequence_key key_of(const uint8_t* p) {
    using namespace platform::vec;
    constexpr int slot_bits = std::countr_zero(known_sequence_slots);
    static_assert(known_sequence_slots == size_t{1} << slot_bits);
    const bytes16 v = load16(p, 16);
    sequence_key k;
    // Digits and semicolons, and the colon between them in one step: no
    // sequence with a colon is remembered, so a key with one is found in no
    // slot.
    const unsigned numbers = lane_bits(reinterpret_cast<bytes16>(reinterpret_cast<signed16>(v - 176) < -116));
    // Unsigned, so that no sign is extended on the way to a size.
    k.len = static_cast<unsigned>(std::countr_zero((~numbers & ~3u) | 0x8000u)) + 1u;
    k.bytes = v & first_lanes(k.len);
    // Both halves folded into the first, in the vector unit.
    const bytes16 folded = k.bytes ^ __builtin_shufflevector(k.bytes, k.bytes, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1,
                                                             2, 3, 4, 5, 6, 7);
    uint64_t low;
    std::memcpy(&low, &folded, sizeof low);
    k.slot = (low * 0x9E3779B97F4A7C15) >> (64 - slot_bits) & ~size_t{1};
    return k;
}

// The slot of the two of key that holds its sequence, whole within n bytes;
// none when neither does. What is remembered begins with ESC and the bytes
// past it are zero: a key that begins with a control byte is in no slot
// that holds a sequence, and only one of NULs matches an empty (all zero)
// slot, whose final byte is none.
const known_sequence* find(const ansi_state& s, const sequence_key& key, size_t n) {
    const auto holds = [&key](const known_sequence& k) {
        return platform::vec::lane_bits(reinterpret_cast<platform::vec::bytes16>(k.bytes == key.bytes)) == 0xFFFF;
    };
    if (key.len > n) return nullptr;
    if (holds(s.known[key.slot])) return &s.known[key.slot];
    if (holds(s.known[key.slot + 1])) return &s.known[key.slot + 1];
    return nullptr;
}

// A sequence within the n bytes at p (16 bytes there to read) remembered,
// carried out: its length; 0 when it is not remembered.
size_t recalled(ansi_state& s, screen_state& scr, const uint8_t* p, size_t n) {
    const sequence_key key = key_of(p);
    const known_sequence* k = find(s, key, n);
    if (k == nullptr) return 0;
    carry_out(s, scr, *k);
    return key.len;
}

// A whole plain ESC [ n;n... final within the n bytes at p (readable of
// them there to read), read, carried out and remembered; 0 (and nothing
// done) for anything less plain.
// Out of line: the callers stay small enough to keep the recall inline.
[[gnu::noinline]] size_t read_sequence(ansi_state& s, screen_state& scr, const uint8_t* p, size_t n, size_t readable) {
    const long digits = platform::esc_plain_csi(p, n);
    if (digits < 0) return 0;
    const size_t f = 2 + static_cast<size_t>(digits);
    if (!platform::esc_take_numbers(s.tokens, p + 2, f - 2)) return 0;
    carry_out(s, scr, p[f]);
    const platform::esc_tokens& t = s.tokens;
    if (readable >= 16 && (p[f] == 'm' || t.count <= 2)) {
        const sequence_key key = key_of(p);
        // Only a sequence of 16 bytes at most: a longer one's key is its
        // first 16 alone.
        if (key.len == f + 1) {
            // The newest first: the one it replaces keeps the second slot,
            // so two sequences of one hash that take turns are both found.
            s.known[key.slot + 1] = s.known[key.slot];
            const colour_change change = colours_of(t);
            s.known[key.slot] = {key.bytes,
                                 static_cast<uint8_t>(key.len),
                                 p[f],
                                 change,
                                 platform::vec::bytes16{} + static_cast<uint8_t>(change.keep | change.own),
                                 platform::vec::bytes16{} + change.set,
                                 t.count,
                                 {static_cast<uint8_t>(t.number(0)), static_cast<uint8_t>(t.number(1))}};
        }
    }
    return f + 1;
}

// The same, recalled when it is remembered. Only when no sequence or string
// is under way.
size_t whole_sequence(ansi_state& s, screen_state& scr, const uint8_t* p, size_t n, size_t readable) {
    const size_t known = readable >= 16 ? recalled(s, scr, p, n) : 0;
    return known > 0 ? known : read_sequence(s, scr, p, n, readable);
}

// Text, remembered colours and moves and control bytes, one after the other
// as art has them, into screen memory (platform::crt_text_chain): how far
// they go within the n bytes at p (readable there to read). Each sequence
// begins at a control byte; anything else than these stops the chain.
// Called only while the caller's attribute is at's (memory_run).
// Out of line, so that its loop has the registers to itself.
[[gnu::noinline]] size_t text_chain(const ansi_state& s, const uint8_t* p, size_t n, size_t readable,
                                    platform::text_cursor& at) {
    // A sequence holds no control byte past its ESC.
    const size_t got = platform::crt_text_chain<true>(
        p, n, readable, at, platform::vec::below_32,
        [&](const uint8_t* q, size_t left, platform::text_cursor& c, platform::cells_ahead& ahead) -> size_t {
            // A control byte is found in no slot that holds a sequence (find);
            // an empty slot found for NULs does nothing here and leaves them
            // to the caller.
            const sequence_key key = key_of(q);
            const known_sequence* k = find(s, key, left);
            if (k == nullptr) {
                if (q[0] == 27) return 0;
                // A control byte, which the console takes as it would.
                ahead.across(c, [b = q[0]](platform::text_cursor from) { return platform::crt_write_char(from, b); });
                return 1;
            }
            if (k->final == 'm') {
                // The caller's attribute is the screen's (memory_run), and
                // stays so: its terminal got the same sequence.
                c.attrs = (c.attrs & k->keep_lanes) | k->set_lanes;
            } else if (finals.k[k->final] == final_kind::move) {
                ahead.across(c, [k](platform::text_cursor from) {
                    return platform::crt_goto_text_cursor(from, or_one(k->number[1]), or_one(k->number[0]));
                });
            } else {
                return 0;
            }
            return key.len;
        });
    return got;
}

// The run straight into screen memory while it holds text and whole plain
// sequences, with the tokenizer idle and AVATAR insert mode off: how far it
// got. It stops at an ESC that begins anything else (a sequence less plain,
// or one cut off at the end of the run), which the tokenizer takes. Most
// of it goes through text_chain; what that stops at is taken here a step at
// a time. The cursor, the attribute and the caller's attribute stay in the
// run, and go back before anything else is done.
size_t memory_run(ansi_state& s, screen_state& scr, const uint8_t* p, size_t n, size_t readable) {
    size_t i = 0;
    platform::text_cursor at = platform::crt_text_cursor();
    uint8_t caller_attr = scr.caller_attr;
    while (i < n) {
        // The chain takes the caller's attribute to be the screen's, as it
        // is from the first colour sequence on (each sets both); until then
        // the steps below take the run.
        if (at.attr() == caller_attr) {
            i += text_chain(s, p + i, n - i, readable - i, at);
            caller_attr = at.attr();
            if (i == n) break;
        }
        const platform::vec::bytes16 v = platform::vec::load16(p + i, readable - i);
        // Text ends at a byte below 32: ESC, or one for the console's writer.
        const size_t text = std::min(platform::vec::first_lane(platform::vec::below_32(v)), n - i);
        const size_t stored = text > 0 ? platform::crt_store_cells(at, v, text) : 0;
        i += stored;
        if (i == n || stored == 16) continue;
        platform::crt_put_text_cursor(at);
        scr.caller_attr = caller_attr;
        if (stored < text || p[i] != 27) {
            platform::crt_write_char(p[i++]);  // the byte that wraps, or a control byte
        } else {
            const size_t whole = whole_sequence(s, scr, p + i, n - i, readable - i);
            if (whole == 0) return i;
            i += whole;
        }
        at = platform::crt_text_cursor();
        caller_attr = scr.caller_attr;
    }
    platform::crt_put_text_cursor(at);
    scr.caller_attr = caller_attr;
    return i;
}

// One byte through the tokenizer.
void local_byte(ansi_state& s, screen_state& scr, const local_sink& out, uint8_t b) {
    switch (platform::esc_feed(s.tokens, b)) {
    case platform::esc_event::text: local_put(scr, out, b); break;
    case platform::esc_event::csi:
        // Private markers (ESC[?25l, ESC[=1n) and intermediate bytes (ESC[0 D)
        // belong to sequences of other terminals: read to their final byte,
        // so their parameters do not show as text, they do nothing here.
        if (s.tokens.plain()) act(s, scr, finals.k[s.tokens.final]);
        break;
    default: break;  // within a sequence or a control string, or a sequence ended silently
    }
}

// The held bytes go to the tokenizer, as they would have byte by byte.
void release_held(ansi_state& s, screen_state& scr, const local_sink& out) {
    const uint8_t n = std::exchange(s.held_n, uint8_t{0});
    for (uint8_t k = 0; k < n; ++k) local_byte(s, scr, out, s.held[k]);
}

void hold(ansi_state& s, const uint8_t* p, size_t n) {
    std::copy(p, p + n, s.held);
    s.held_n = static_cast<uint8_t>(n);
}

// The held sequence read whole with the first bytes of this run; how many
// of them it took.
size_t finish_held(ansi_state& s, screen_state& scr, const local_sink& out, const uint8_t* p, size_t n) {
    // Zeros past the bytes: the sequence readers look at 16 bytes at a time.
    uint8_t joined[sizeof s.held * 2 + 16] = {};
    const size_t had = s.held_n, more = std::min(n, sizeof s.held);
    std::copy(s.held, s.held + had, joined);
    std::copy(p, p + more, joined + had);
    s.held_n = 0;
    const size_t whole = whole_sequence(s, scr, joined, had + more, sizeof joined);
    if (whole > 0) return whole - had;
    if (more == n && had + more < sizeof s.held && platform::esc_plain_csi_begun(joined, had + more)) {
        hold(s, joined, had + more);
        return n;
    }
    hold(s, joined, had);
    release_held(s, scr, out);
    return 0;
}

}  // namespace

void term_local_ansi(ansi_state& s, screen_state& scr, const local_sink& out, uint8_t b) {
    if (s.held_n > 0) release_held(s, scr, out);
    local_byte(s, scr, out, b);
}

void term_local_ansi_run(ansi_state& s, screen_state& scr, const local_sink& out, const uint8_t* p, size_t n,
                         size_t readable) {
    size_t i = s.held_n > 0 ? finish_held(s, scr, out, p, n) : 0;
    while (i < n) {
        const bool idle = s.tokens.idle();
        if (idle && !scr.avatar_insert && !out.text) {
            i += memory_run(s, scr, p + i, n - i, readable - i);
            if (i == n) break;
        } else if (idle && !scr.avatar_insert && p[i] != 27) {
            i += out.text(out.user, p + i, n - i);  // up to the next ESC
            if (i == n) break;
        }
        const size_t whole = idle ? whole_sequence(s, scr, p + i, n - i, readable - i) : 0;
        if (whole > 0) {
            i += whole;
        } else if (idle && n - i < sizeof s.held && platform::esc_plain_csi_begun(p + i, n - i)) {
            // Cut at the end of the run: read whole once the rest comes.
            hold(s, p + i, n - i);
            break;
        } else {
            local_byte(s, scr, out, p[i++]);
        }
    }
}

}  // namespace velk::term

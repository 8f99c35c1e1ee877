// The local stage: writes the output on the sysop's screen and carries out
// the ANSI sequences in it, as the caller's terminal does.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/served.h"
#include "pc/byte_vectors.h"
#include "pc/esc_tokens.h"
#include "term/screen_ops.h"

namespace velk::term {

// What a colour sequence (ESC [ ... m) does to the attribute, whatever the
// attribute was: it keeps some bits, sets others and takes some of the
// caller's own colour (blink off gives the foreground back).
struct colour_change {
    uint8_t keep = 0xFF, set = 0, own = 0;
};

// A screen uses a few dozen sequences over and over, so each plain one read
// (ESC [, digits and semicolons, a final byte: 16 bytes at most) is
// remembered by its bytes with what it does.
struct known_sequence {
    // Its bytes and zeros after them, compared with a key in one step.
    platform::vec::bytes16 bytes{};
    uint8_t len = 0;  // 0: nothing remembered here
    uint8_t final = 0;
    colour_change change;  // a colour sequence's
    // The same for an attribute that is also the caller's (blink off then
    // gives the foreground back from it), in every lane as a run's cursor
    // carries it: (attrs & keep_lanes) | set_lanes.
    platform::vec::bytes16 keep_lanes{}, set_lanes{};
    // Any other's numbers: such a sequence is remembered when it has at
    // most two, all that its action reads.
    uint8_t count = 0;
    uint8_t number[2] = {};
};
constexpr size_t known_sequence_slots = 2048;

struct ansi_state {
    platform::esc_tokens tokens{platform::esc_grammar::screen};
    uint8_t saved_x = 1, saved_y = 1;
    known_sequence known[known_sequence_slots];
    // A plain sequence begun at the end of a run, kept to be read whole
    // with the bytes of the next; the tokenizer has not seen it.
    uint8_t held[24];
    uint8_t held_n = 0;
};

inline ansi_state& ansi() { return common::served<ansi_state>(); }

// Where the stage's text goes: the local screen's text device, which a test
// may have taken over. What the sequences do (moves, clears, colours) goes to
// screen memory through its writer.
struct local_sink {
    void* user;
    // Writes the bytes at p up to the first ESC, at most n; how many it wrote.
    // None: they go straight into screen memory at the console's cursor.
    size_t (*text)(void* user, const uint8_t* p, size_t n);
    // Writes one byte, whatever it is.
    void (*put)(void* user, uint8_t c);
};

// One byte of the output on the local screen. The stage keeps its own state
// in s and shares the screens' (the caller's attribute, AVATAR insert mode)
// in scr.
void term_local_ansi(ansi_state& s, screen_state& scr, const local_sink& out, uint8_t b);
// The same for n bytes: text outside sequences goes to the screen a stretch
// at a time. Of the bytes at p, readable (n at least) may be looked at: the
// stage reads 16 at a time.
void term_local_ansi_run(ansi_state& s, screen_state& scr, const local_sink& out, const uint8_t* p, size_t n,
                         size_t readable);
// Whether text goes into screen memory as it stands: no sequence under way
// or held, AVATAR insert mode off, the console's own screen memory.
inline bool term_local_at_rest(const ansi_state& s, const screen_state& scr, const local_sink& out) {
    return s.held_n == 0 && s.tokens.idle() && !scr.avatar_insert && !out.text;
}
// One character on the local screen at the cursor, honouring AVATAR insert
// mode, without looking at ANSI sequences.
void local_put(const screen_state& scr, const local_sink& out, uint8_t c);

}  // namespace velk::term

// The encoders alone: an action in, the caller's bytes out, with no call,
// screen or link behind them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "term/encode.h"

using namespace velk::term;

namespace {

TEST(Encode, MovesFromAKnownPlace) {
    const struct {
        // The target comes first, then the place the cursor leaves: {11, 5, 10, 5} goes to column
        // 11 from column 10 on row 5.
        move_action move;
        std::string_view ansi, avatar;
    } cases[] = {
        {{11, 5, 10, 5}, "\x1b[1C", "\x16\x06"},
        {{9, 5, 10, 5}, "\x1b[1D", "\x16\x05"},
        {{10, 6, 10, 5}, "\x1b[1B", "\x16\x04"},
        {{10, 4, 10, 5}, "\x1b[1A", "\x16\x03"},
        {{1, 1, 40, 12}, "\x1b[H", "\x16\x08\x01\x01"},
        {{1, 25, 80, 24}, "\x1b[25H", "\x16\x08\x19\x01"},
        {{72, 7, 2, 7}, "\x1b[70C", "\x16\x08\x07\x48"},     // a long step is still one sequence
        {{2, 7, 72, 7}, "\x1b[70D", "\x16\x08\x07\x02"},
        {{40, 1, 5, 3}, "\x1b[;40H", "\x16\x08\x01\x28"},
        {{80, 25, 1, 1}, "\x1b[25;80H", "\x16\x08\x19\x50"},
        {{12, 20, 12, 3}, "\x1b[17B", "\x16\x08\x14\x0c"},
    };
    // ANSI moves relatively when only the row or only the column changes, by the difference: 72 -
    // 2 gives 70C. Otherwise it sends row;column and leaves out a coordinate of 1. AVATAR has
    // short codes for single steps only; anything longer is ^V^H with row, then column, as raw
    // bytes, so column 72 is 0x48.
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.move.from_x) + "," + std::to_string(c.move.from_y) + " -> " +
                                  std::to_string(c.move.x) + "," + std::to_string(c.move.y);
        EXPECT_EQ(ansi_bytes(c.move), c.ansi) << where;
        EXPECT_EQ(avatar_bytes(c.move), c.avatar) << where;
    }
}

TEST(Encode, ColoursFromTheCallersLastAttribute) {
    using namespace std::string_view_literals;
    const struct {
        // The new attribute comes first, then the one the caller has now.
        colour_action colour;
        std::string_view ansi, avatar;
    } cases[] = {
        {{0x0E, 0x07}, "\x1b[1;33m", "\x16\x01\x0e"sv},
        {{0x07, 0x0E}, "\x1b[0m", "\x16\x01\x07"sv},
        {{0x1E, 0x8F}, "\x1b[0;1;33;44m", "\x16\x01\x1e"sv},   // blink off: a reset, then all again
        {{0x87, 0x07}, "\x1b[5m", "\x16\x01\x07\x16\x02"sv},
        {{0xCF, 0x07}, "\x1b[1;5;41m", "\x16\x01\x4f\x16\x02"sv},
        {{0x70, 0x07}, "\x1b[30;47m", "\x16\x01\x70"sv},
        {{0x1F, 0x1F}, "", ""},
        {{0x00, 0x00}, "", ""},
    };
    // ANSI sends only what changed, but bold or blink can be turned off only by a reset, after
    // which the rest is set again: 0x8F to 0x1E gives 0;1;33;44. AVATAR's colour byte carries no
    // blink bit, so 0xCF goes out as 0x4F followed by ^V^B. An unchanged attribute sends nothing.
    for (const auto& c : cases) {
        const std::string what = std::to_string(c.colour.was) + " -> " + std::to_string(c.colour.now);
        EXPECT_EQ(ansi_bytes(c.colour), c.ansi) << what;
        EXPECT_EQ(avatar_bytes(c.colour), c.avatar) << what;
    }
}

TEST(Encode, ClearsAndAvatarCodes) {
    using namespace std::string_view_literals;
    // Both clears also leave the caller in cyan on black: ANSI sets 36 after a reset, AVATAR sends
    // attribute 3 ahead of the form feed.
    EXPECT_EQ(ansi_bytes(clear_action{}), "\x1b[0;36m\x1b[2J\x1b[H");
    EXPECT_EQ(avatar_bytes(clear_action{}), "\x16\x01\x03\x0c"sv);
    EXPECT_EQ(ansi_bytes(clear_eol_action{}), "\x1b[K");
    EXPECT_EQ(avatar_bytes(clear_eol_action{}), "\x16\x07");
    EXPECT_EQ(avatar_bytes(insert_mode_action{}), "\x16\x09");
    EXPECT_EQ(avatar_bytes(delete_char_action{}), "\x16\x0e");
    // Characters and counts above 127 are bytes, never signed values cut short.
    const struct {
        // The last case has a zero byte inside, so its literal needs the sv suffix; a plain one
        // would end at that byte.
        repeat_action repeat;
        std::string_view bytes;
    } repeats[] = {
        {{'-', 3}, "\x19-\x03"},
        {{0xC4, 200}, "\x19\xc4\xc8"},
        {{0, 255}, "\x19\x00\xff"sv},
    };
    for (const auto& r : repeats) EXPECT_EQ(avatar_bytes(r.repeat), r.bytes) << int(r.repeat.ch);
    // The five values follow the code as one byte each, in the order given: 12 becomes 0x0c and 80
    // becomes 0x50. A leading 0 is sent like any other value.
    EXPECT_EQ(avatar_bytes(scroll_up_action{1, 3, 1, 12, 80}), "\x16\x0a\x01\x03\x01\x0c\x50");
    EXPECT_EQ(avatar_bytes(scroll_up_action{0, 14, 1, 23, 80}), "\x16\x0a\x00\x0e\x01\x17\x50"sv);
}

}  // namespace

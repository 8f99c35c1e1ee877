#include "common/avatar_tokens.h"

namespace velk::common {

namespace {

// Length of a ^V sequence (^V and the command byte included) by its command
// byte; 0: not a command. The repeat-pattern command (^V ^Y) has its length
// in its third byte.
constexpr uint8_t command_length[26] = {
    0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};

// ^V ^M attribute, character, lines, columns: the one parameter that is a
// character, at this place in the sequence.
constexpr uint8_t init_area = 13, init_area_char_at = 3;

}  // namespace

avatar_event avatar_next(avatar_tokens& st, uint8_t b) {
    using enum avatar_token;
    switch (st.at) {
    case avatar_tokens::text:
        break;
    case avatar_tokens::command:
        if (b >= sizeof command_length || command_length[b] == 0) {
            st.at = avatar_tokens::text;
            return {not_command, false};
        }
        st.cmd = b;
        st.index = 2;
        if (b == avt_repeat) {
            st.at = avatar_tokens::pattern_length;
            return {command, false};
        }
        st.left = static_cast<uint8_t>(command_length[b] - 2);
        st.at = st.left > 0 ? avatar_tokens::params : avatar_tokens::text;
        return {command, st.left == 0};
    case avatar_tokens::params: {
        const bool is_char = st.cmd == init_area && st.index == init_area_char_at;
        ++st.index;
        const bool done = --st.left == 0;
        if (done) st.at = avatar_tokens::text;
        return {is_char ? character : parameter, done};
    }
    case avatar_tokens::repeat_char:
        st.at = avatar_tokens::count;
        return {character, false};
    case avatar_tokens::pattern_length:
        st.left = b;
        st.at = b > 0 ? avatar_tokens::pattern : avatar_tokens::count;
        return {pattern_length, false};
    case avatar_tokens::pattern:
        if (--st.left == 0) st.at = avatar_tokens::count;
        return {character, false};
    case avatar_tokens::count:
        st.at = avatar_tokens::text;
        return {count, true};
    }
    if (b == avt_clear) return {lead, true};
    if (b == avt_command) {
        st.at = avatar_tokens::command;
        return {lead, false};
    }
    if (b == avt_repeat) {
        st.at = avatar_tokens::repeat_char;
        return {lead, false};
    }
    return {text, false};
}

}  // namespace velk::common

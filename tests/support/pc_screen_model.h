// A PC text screen driven by the bytes a caller's terminal receives: ANSI
// as the BBS terminals of old took it, and AVATAR/0+. Written apart from
// the door's own screen and readers (none of their code is used here), so
// a test can hold the door's local screen against it cell for cell.
//
// What it does, byte by byte:
// - text goes at the cursor in the current attribute, and the cursor wraps
//   as soon as a character lands in the last column (a PC does, an xterm
//   waits for the next character); CR, LF, BS and BEL act, every other byte
//   is a glyph; a line feed on the bottom row scrolls the rows up and blanks
//   the new one in the current attribute;
// - ESC starts a sequence, also inside one; "[" starts its numbers again;
//   digits and ";" make numbers (one past 255 ends the sequence, unacted);
//   private markers and intermediate bytes are read but make the sequence
//   one of another terminal's, which does nothing; any other byte is the
//   final; ESC P, ], X, ^ and _ open a string up to ST, BEL, CAN or SUB;
// - AVATAR: ^L, ^Y c n and the ^V commands 1 to 14.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace test_support {

class pc_screen_model {
public:
    static constexpr int cols = 80, rows = 25;

    struct cell {
        uint8_t ch = ' ', attr = 7;
        bool operator==(const cell&) const = default;
    };

    // last_row: the bottom of the area the bytes may use (23 when the door
    // keeps rows 24 and 25 for its status bar).
    explicit pc_screen_model(int last_row = rows) : bottom_(last_row) {}

    void feed(std::string_view bytes) {
        for (char c : bytes) feed(static_cast<uint8_t>(c));
    }

    void feed(uint8_t b) {
        if (!avatar_.empty()) return avatar_byte(b);
        switch (state_) {
        case in::text: return text_byte(b);
        case in::string: return string_byte(b);
        case in::string_esc:
            if (b == '\\') {
                state_ = in::text;
                return;
            }
            begin_sequence();
            return sequence_byte(b);
        default: return sequence_byte(b);
        }
    }

    const cell& at(int col, int row) const { return cells_[row - 1][col - 1]; }  // 1-based
    int x() const { return x_; }
    int y() const { return y_; }
    uint8_t attribute() const { return attr_; }

private:
    enum class in { text, escape, params, string, string_esc };

    static constexpr uint8_t ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

    cell cells_[rows][cols];
    int x_ = 1, y_ = 1, bottom_;
    uint8_t attr_ = 7;
    int saved_x_ = 1, saved_y_ = 1;
    bool insert_ = false;

    in state_ = in::text;
    int params_[100] = {}, count_ = 0;
    bool foreign_ = false;  // a private marker or an intermediate byte came
    std::string avatar_;    // an AVATAR command under way

    void blank_row(int row) {
        for (cell& c : cells_[row - 1]) c = {' ', attr_};
    }

    void scroll_up(int top, int bottom) {
        for (int r = top; r < bottom; ++r)
            for (int c = 0; c < cols; ++c) cells_[r - 1][c] = cells_[r][c];
        blank_row(bottom);
    }

    void scroll_down(int top, int bottom) {
        for (int r = bottom; r > top; --r)
            for (int c = 0; c < cols; ++c) cells_[r - 1][c] = cells_[r - 2][c];
        blank_row(top);
    }

    void line_feed() {
        if (y_ < bottom_) ++y_;
        else scroll_up(1, bottom_);
    }

    void glyph(uint8_t b) {
        if (insert_) {
            cell* row = cells_[y_ - 1];
            for (int c = cols - 1; c >= x_ && c > 0; --c) row[c] = row[c - 1];
        }
        cells_[y_ - 1][x_ - 1] = {b, attr_};
        if (++x_ > cols) {
            x_ = 1;
            line_feed();
        }
    }

    void text_byte(uint8_t b) {
        switch (b) {
        case 12:
            insert_ = false;
            attr_ = 3;
            for (int r = 1; r <= bottom_; ++r) blank_row(r);
            x_ = y_ = 1;
            return;
        case 22:
        case 25: avatar_.assign(1, static_cast<char>(b)); return;
        default: ansi_text_byte(b);
        }
    }

    // Text as an ANSI terminal takes it, AVATAR's bytes among the glyphs.
    void ansi_text_byte(uint8_t b) {
        switch (b) {
        case 27: begin_sequence(); return;
        case 13: x_ = 1; return;
        case 10: line_feed(); return;
        case 8:
            if (x_ > 1) --x_;
            return;
        case 7: return;
        default: glyph(b);
        }
    }

    void begin_sequence() {
        state_ = in::escape;
        count_ = 0;
        foreign_ = false;
    }

    void sequence_byte(uint8_t b) {
        if (b == 27) return begin_sequence();
        if (state_ == in::escape && (b == 'P' || b == ']' || b == 'X' || b == '^' || b == '_')) {
            state_ = in::string;
            return;
        }
        state_ = in::params;
        if (b == '[') {
            count_ = 0;
            foreign_ = false;
        } else if (b >= '0' && b <= '9') {
            if (count_ == 0) params_[count_++] = 0;
            if (count_ > 100) return;
            const int v = params_[count_ - 1] * 10 + (b - '0');
            if (v > 255 && !foreign_) state_ = in::text;
            else params_[count_ - 1] = v > 255 ? 255 : v;
        } else if (b == ';') {
            if (count_ == 0) params_[count_++] = 0;
            if (count_ <= 100) ++count_;
            if (count_ <= 100) params_[count_ - 1] = 0;
        } else if ((b >= 0x3C && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) {
            foreign_ = true;
        } else {
            state_ = in::text;
            if (!foreign_) final_byte(b);
        }
    }

    void string_byte(uint8_t b) {
        if (b == 27) state_ = in::string_esc;
        else if (b == 7 || b == 24 || b == 26) state_ = in::text;
    }

    int param(int i, int dflt) const { return i < count_ && i < 100 ? params_[i] : dflt; }

    void go(int col, int row) {
        if (col >= 1 && col <= cols && row >= 1 && row <= bottom_) x_ = col, y_ = row;
    }

    static uint8_t foreground(uint8_t a, uint8_t c) { return static_cast<uint8_t>((a & 0x70) | c); }
    static uint8_t background(uint8_t a, uint8_t c) { return static_cast<uint8_t>((a & 0x8F) | (c << 4)); }

    void colours() {
        const uint8_t before = attr_;
        uint8_t a = attr_;
        for (int i = 0; i < (count_ == 0 ? 1 : count_) && i < 100; ++i) {
            const int p = param(i, 0);
            if (p == 0) a = 7;
            else if (p == 1) a |= 8;
            else if (p == 2 || p == 22) a &= 0xF7;
            else if (p == 4) a = foreground(a, 1);
            else if (p == 5) a |= 0x80;
            else if (p == 7) a = background(foreground(a, 0), 7);
            else if (p == 8) a = background(foreground(a, 0), 0);
            else if (p == 24) a = foreground(a, 7);
            else if (p == 25) a = foreground(a, before & 0x0F);
            else if (p == 27) a = background(foreground(a, 7), 0);
            else if (p >= 30 && p <= 37) a = static_cast<uint8_t>((a & 0xF8) | ansi_to_pc[p - 30]);
            else if (p >= 40 && p <= 47) a = background(a, ansi_to_pc[p - 40]);
        }
        attr_ = a;
    }

    void final_byte(uint8_t f) {
        const int n = param(0, 1);
        switch (f) {
        case 'A':
            if (n < y_) go(x_, y_ - n);
            break;
        case 'B': go(x_, y_ + n); break;
        case 'C': go(x_ + n, y_); break;
        case 'D':
            if (n < x_) go(x_ - n, y_);
            break;
        case 'H':
        case 'f': go(param(1, 0) ? param(1, 0) : 1, param(0, 0) ? param(0, 0) : 1); break;
        case 'J':
            if (param(0, 0) == 2) {
                for (int r = 1; r <= bottom_; ++r) blank_row(r);
                x_ = y_ = 1;
            }
            break;
        case 'K':
            for (int c = x_; c <= cols; ++c) cells_[y_ - 1][c - 1] = {' ', attr_};
            break;
        case 'L':
            for (int i = 0; i < n && i < bottom_; ++i) scroll_down(y_, bottom_);
            break;
        case 'M':
            for (int i = 0; i < n && i < bottom_; ++i) scroll_up(y_, bottom_);
            break;
        case 'm': colours(); break;
        case 's':
            saved_x_ = x_;
            saved_y_ = y_;
            break;
        case 'u': go(saved_x_, saved_y_); break;
        default: break;
        }
    }

    // The length of an AVATAR command from its first two bytes; 0 when the
    // second byte is no command.
    static size_t avatar_length(const std::string& s) {
        if (s[0] == 25) return 3;
        if (s.size() < 2) return 2;
        static constexpr size_t lengths[15] = {0, 3, 2, 2, 2, 2, 2, 2, 4, 2, 7, 7, 5, 6, 2};
        const auto op = static_cast<uint8_t>(s[1]);
        return op < 15 ? lengths[op] : 0;
    }

    void avatar_byte(uint8_t b) {
        avatar_ += static_cast<char>(b);
        const size_t len = avatar_length(avatar_);
        if (len == 0) {
            // Not a command: the two bytes are text, and an ESC among them
            // starts a sequence.
            avatar_.clear();
            glyph(22);
            ansi_text_byte(b);
            return;
        }
        if (avatar_.size() < len) return;
        const std::string s = std::exchange(avatar_, {});
        const auto u = [&s](size_t i) { return static_cast<uint8_t>(s[i]); };
        if (u(0) == 25) {
            for (int i = 0; i < u(2); ++i) glyph(u(1));
            return;
        }
        insert_ = false;
        switch (u(1)) {
        case 1: attr_ = u(2) & 0x7F; break;
        case 2: attr_ |= 0x80; break;
        case 3: go(x_, y_ - 1); break;
        case 4: go(x_, y_ + 1); break;
        case 5: go(x_ - 1, y_); break;
        case 6: go(x_ + 1, y_); break;
        case 7: final_byte('K'); break;
        case 8: go(u(3), u(2)); break;
        case 9: insert_ = true; break;
        case 10:
        case 11: {
            const auto clamp = [](int v, int hi) { return v < 1 ? 1 : v > hi ? hi : v; };
            const int top = clamp(u(3), bottom_), bottom = clamp(u(5), bottom_);
            const int left = clamp(u(4), cols), right = clamp(u(6), cols);
            area(u(2), top, left, bottom, right, u(1) == 10);
            break;
        }
        case 12:
            attr_ = u(2) & 0x7F;
            fill(attr_, ' ', u(3), u(4));
            break;
        case 13:
            attr_ = u(2);
            fill(u(2), u(3), u(4), u(5));
            break;
        case 14: {
            cell* row = cells_[y_ - 1];
            for (int c = x_ - 1; c < cols - 1; ++c) row[c] = row[c + 1];
            row[cols - 1] = {' ', attr_};
            break;
        }
        default: break;
        }
    }

    // Scrolls (or with n 0 clears) the area, blanks in the current attribute.
    void area(int n, int top, int left, int bottom, int right, bool up) {
        if (top > bottom || left > right) return;
        const auto blank = [&](int r) {
            for (int c = left; c <= right; ++c) cells_[r - 1][c - 1] = {' ', attr_};
        };
        if (n == 0) {
            for (int r = top; r <= bottom; ++r) blank(r);
            return;
        }
        for (int i = 0; i < n; ++i) {
            if (up) {
                for (int r = top; r < bottom; ++r)
                    for (int c = left; c <= right; ++c) cells_[r - 1][c - 1] = cells_[r][c - 1];
                blank(bottom);
            } else {
                for (int r = bottom; r > top; --r)
                    for (int c = left; c <= right; ++c) cells_[r - 1][c - 1] = cells_[r - 2][c - 1];
                blank(top);
            }
        }
    }

    void fill(uint8_t a, uint8_t ch, int lines, int columns) {
        for (int r = y_; r < y_ + lines && r <= bottom_; ++r)
            for (int c = x_; c < x_ + columns && c <= cols; ++c) cells_[r - 1][c - 1] = {ch, a};
    }
};

}  // namespace test_support

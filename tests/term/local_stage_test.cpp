// The local stage alone: its state, the screens' shared state and a sink
// that records the text it is handed (and writes it, so the cursor moves as
// on the console). Bytes go in as one run and one at a time; what reaches
// the sink and screen memory must be the same either way.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "pc/screen.h"
#include "term/local_ansi.h"

using namespace velk;
using namespace velk::term;
using namespace std::string_literals;

namespace {

struct recorded {
    std::string text;
};

const local_sink recording{
    nullptr,
    [](void* user, const uint8_t* p, size_t n) {
        const size_t written = platform::crt_write_until(p, n, 27);
        static_cast<recorded*>(user)->text.append(reinterpret_cast<const char*>(p), written);
        return written;
    },
    [](void* user, uint8_t c) {
        platform::crt_write_char(c);
        static_cast<recorded*>(user)->text.push_back(static_cast<char>(c));
    },
};

struct outcome {
    std::string text, row1;
    int x, y;
    uint8_t attr, caller_attr;
};

std::string row_text(int row) {
    std::string s;
    for (int col = 0; col < 8; ++col) s.push_back(static_cast<char>(platform::cell_char(col, row)));
    return s;
}

outcome run(std::string_view in, bool whole, bool insert, std::string_view before) {
    platform::crt_reset();
    platform::crt_write(before.data(), before.size());
    platform::crt_goto_xy(1, 1);
    ansi_state st;
    screen_state scr;
    scr.avatar_insert = insert;
    recorded rec;
    local_sink sink = recording;
    sink.user = &rec;
    const auto* p = reinterpret_cast<const uint8_t*>(in.data());
    if (whole) term_local_ansi_run(st, scr, sink, p, in.size(), in.size());
    else
        for (size_t i = 0; i < in.size(); ++i) term_local_ansi(st, scr, sink, p[i]);
    return {rec.text, row_text(0), platform::crt_where_x(), platform::crt_where_y(), platform::text_attr(),
            scr.caller_attr};
}

TEST(LocalStage, TextToTheSinkSequencesToTheScreen) {
    const struct {
        std::string in;
        std::string text;
        int x, y;
        uint8_t attr;
        bool insert = false;
        std::string before = "", row1 = "";
    } cases[] = {
        {"abc", "abc", 4, 1, 7},
        {"\x1b[5;10Hx", "x", 11, 5, 7},
        {"\x1b[1;31mA", "A", 2, 1, 0x0C},                 // bright red, and the caller was told so
        {"\x1b[44m\x1b[0m", "", 1, 1, 7},
        {"\x1b[?25lq", "q", 2, 1, 7},                     // another terminal's sequence does nothing
        {"\x1b]0;title\x07z", "z", 2, 1, 7},              // a control string never shows
        {"\x1b[3;3H\x1b[s\x1b[9;9H\x1b[u", "", 3, 3, 7},  // save and restore
        {"ab\x1b[2D\x1b[C", "ab", 2, 1, 7},
        {"\x1b[300mX", "mX", 3, 1, 7},                    // a number past 255 ends the sequence
        // longer than a remembered sequence can be, and again once one was read
        {"\x1b[001;031;041;005mA\x1b[001;031;041;005mB", "AB", 3, 1, 0xCC},
        {"x", "x", 2, 1, 7, true, "abc", "xabc    "},     // AVATAR insert mode shifts the row
        {"x", "x", 2, 1, 7, false, "abc", "xbc     "},
    };
    for (const auto& c : cases) {
        for (bool whole : {true, false}) {
            const outcome o = run(c.in, whole, c.insert, c.before);
            const std::string what = testing::PrintToString(c.in) + (whole ? " as a run" : " byte by byte");
            EXPECT_EQ(o.text, c.text) << what;
            EXPECT_EQ(o.x, c.x) << what;
            EXPECT_EQ(o.y, c.y) << what;
            EXPECT_EQ(o.attr, c.attr) << what;
            EXPECT_EQ(o.caller_attr, c.attr) << what;  // the caller's terminal got the same sequences
            if (!c.row1.empty()) {
                EXPECT_EQ(o.row1, c.row1) << what;
            }
        }
    }
}

TEST(LocalStage, ASequenceResumesAcrossRuns) {
    platform::crt_reset();
    ansi_state st;
    screen_state scr;
    recorded rec;
    local_sink sink = recording;
    sink.user = &rec;
    const std::string parts[] = {"a\x1b", "[1", "0;2", "0Hb"};
    for (const std::string& part : parts)
        term_local_ansi_run(st, scr, sink, reinterpret_cast<const uint8_t*>(part.data()), part.size(), part.size());
    EXPECT_EQ(rec.text, "ab");
    EXPECT_EQ(platform::crt_where_x(), 21);
    EXPECT_EQ(platform::crt_where_y(), 10);
}

}  // namespace

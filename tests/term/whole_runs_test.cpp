// A screen written in one piece goes through the stages a stretch at a time;
// written a byte at a time, every byte takes the stages one by one. Both must
// give the caller the same bytes and leave the same screen.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/halt.h"
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

struct outcome {
    std::string sent;
    std::string screen;
    int x = 0, y = 0;
    uint8_t attr = 0;
    int halted = -1;  // a ^K X in the art hangs up
};

outcome show(const std::string& art, emulation e, bool byte_at_a_time) {
    fresh_door(e);
    for (int i = 0; i < 64; ++i) platform::sim_push_key('\r');  // for every ^A
    outcome o;
    try {
        if (byte_at_a_time) {
            for (const char& c : art) term::write(std::string_view(&c, 1));
        } else {
            term::write(art);
        }
    } catch (const platform::halt_request& h) {
        o.halted = h.code;
    }
    o.sent = platform::sim_take_sent();
    o.screen.assign(reinterpret_cast<const char*>(platform::console.mem), sizeof platform::console.mem);
    o.x = platform::console.cur_x;
    o.y = platform::console.cur_y;
    o.attr = platform::console.attr;
    return o;
}

TEST(whole_runs, EveryTestScreenAsByteByByte) {
    int files = 0;
    for (const char* dir : {"ansi", "avatar"}) {
        for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(VELK_TESTDATA_DIR) / dir)) {
            const std::string ext = f.path().extension().string();
            if (ext == ".png") continue;
            std::ifstream in(f.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            const emulation e = std::strcmp(dir, "avatar") == 0 ? emulation::avatar : emulation::ansi;
            const outcome whole = show(s.str(), e, false), bytes = show(s.str(), e, true);
            EXPECT_EQ(whole.sent, bytes.sent) << f.path();
            EXPECT_TRUE(whole.screen == bytes.screen) << f.path();
            EXPECT_EQ(whole.x, bytes.x) << f.path();
            EXPECT_EQ(whole.y, bytes.y) << f.path();
            EXPECT_EQ(whole.attr, bytes.attr) << f.path();
            EXPECT_EQ(whole.halted, bytes.halted) << f.path();
            ++files;
        }
    }
    EXPECT_GT(files, 0) << "no test screens in " << VELK_TESTDATA_DIR;
}

// Sequences the stretch-at-a-time reading leaves to the byte-by-byte one, and
// stages caught mid-way at the end of a piece.
TEST(whole_runs, UnusualSequencesAsByteByByte) {
    const std::string cases[] = {
        "ab\x1b[1;33mcd\x1b[300mef\x1b[?25lgh\x1b[0 Dij",
        "\x1b[12;40Hx\x1b[5;5fy\x1b[2Jz\x1b[Kq\x1b[s\x1b[10;10Hw\x1b[u!",
        "\x1b]0;title\x07" "after\x1bPdata\x1b\\after",
        "a\x1b[1:2mb\x1b[[3mc\x1b[1;\x1b[31md",
        "x`f12:y`b1:z``w\x06" "Ax\x0b" "Cy`X20:q",
        "\x16\x01\x1f" "text\x19-\x05" "more\x0c" "end\x16\x07",
    };
    for (const std::string& c : cases) {
        for (const emulation e : {emulation::ansi, emulation::avatar}) {
            const outcome whole = show(c, e, false), bytes = show(c, e, true);
            EXPECT_EQ(whole.sent, bytes.sent) << c;
            EXPECT_TRUE(whole.screen == bytes.screen) << c;
            EXPECT_EQ(whole.x, bytes.x) << c;
            EXPECT_EQ(whole.y, bytes.y) << c;
        }
    }
}

}  // namespace

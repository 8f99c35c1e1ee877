// The sysop-terminal renderer, checked on a real terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/posix_pc.h"
#include "pc/screen.h"
#include "posix/render.h"
#include "posix/sysop_term.h"
#include "tests/support/files.h"
#include "tests/support/pyte_screen.h"
#include "tests/support/slot_override.h"

using namespace velk;

using namespace platform;
using namespace test_support;

namespace {

// What the emulator says after playing stream, compared with screen memory.
std::string emulator_verdict(const std::string& stream) {
    temp_dir tmp;
    write_file(tmp / "stream", stream);
    write_file(tmp / "cells", std::string(reinterpret_cast<const char*>(console.mem), screen_bytes));
    std::string out = run_pyte_screen({"memory", tmp / "stream", tmp / "cells", std::to_string(console.cur_x),
                                       std::to_string(console.cur_y)})
                          .out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(Renderer, TerminalShowsTheCellsCharactersAndColours) {
    if (!pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
    crt_reset();
    // Every byte in many attributes, blink included.
    for (int i = 0; i < screen_cols * screen_rows; ++i)
        put_cell(i % screen_cols, i / screen_cols, static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 + i / 256));
    crt_goto_xy(10, 5);
    renderer_state r;
    std::string stream;
    render_frame(r, stream, 80, 25);
    EXPECT_EQ(emulator_verdict(stream), "OK");
    size_t full = stream.size();

    // A few changes later only they are sent.
    put_cell(0, 0, 0xDB, 0x1F);
    put_cell(40, 12, 0xFE, 0x8C);
    put_cell(79, 24, 0xB0, 0x47);
    crt_goto_xy(1, 25);
    std::string diff;
    render_frame(r, diff, 80, 25);
    EXPECT_LT(diff.size(), 120u);
    stream += diff;
    EXPECT_EQ(emulator_verdict(stream), "OK");

    // Console output with scrolling, a cleared window, line drawing.
    set_text_attr(0x1E);
    crt_window(5, 3, 60, 20);
    crt_clr_scr();
    const std::string box = "\xC9\xCD\xCD\xBB\r\n\xBA\xB1\xB2\xBA\r\n\xC8\xCD\xCD\xBC\r\n";
    for (int i = 0; i < 10; ++i) crt_write(box.data(), box.size());
    set_text_attr(0x70);
    crt_write("end \xFE", 5);
    diff.clear();
    render_frame(r, diff, 80, 25);
    stream += diff;
    EXPECT_EQ(emulator_verdict(stream), "OK");

    // Nothing changed: nothing sent.
    diff.clear();
    render_frame(r, diff, 80, 25);
    EXPECT_EQ(diff, "");
    EXPECT_GT(full, 2000u);
}

TEST(Renderer, SmallerTerminalIsClippedNotWrapped) {
    crt_reset();
    for (int c = 0; c < screen_cols; ++c) put_cell(c, 0, 'x', 7);
    renderer_state r;
    std::string out;
    render_frame(r, out, 40, 10);
    size_t xs = 0;
    for (char c : out) xs += c == 'x';
    EXPECT_EQ(xs, 40u);
}

// A bell rung while no frame is due goes with the next frame, however soon
// the writes come that ask for one.
TEST(Renderer, ABellBetweenFramesIsNotLost) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    {
        // The frames go to the pipe as to an attached terminal.
        test_support::slot_override<bool> attached(sysop.attached, true);
        test_support::slot_override<int> out(sysop.out_fd, p[1]);
        test_support::slot_override<renderer_state> fresh(renderer, renderer_state{});
        crt_reset();
        render_present(true);
        crt_write("\a", 1);
        render_present(false);  // within the frame interval: no frame now
        render_present(true);
    }
    char buf[65536];
    const ssize_t n = read(p[0], buf, sizeof buf);
    close(p[0]);
    close(p[1]);
    ASSERT_GT(n, 0);
    EXPECT_NE(std::string(buf, static_cast<size_t>(n)).find('\a'), std::string::npos);
}

}  // namespace

namespace {

// A terminal that takes a frame a little at a time still gets every byte in
// order: what it does not take waits, and no frame is drawn over a cut one
// (a cut character or sequence would make the next frame land a column off).
TEST(Renderer, ASlowTerminalGetsEveryFrameWhole) {
    if (!pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    ASSERT_GT(fcntl(p[1], F_SETPIPE_SZ, 4096), 0);
    std::string got;
    const auto take_some = [&](size_t most) {
        char buf[512];
        const ssize_t n = read(p[0], buf, std::min(most, sizeof buf));
        if (n > 0) got.append(buf, static_cast<size_t>(n));
    };
    {
        test_support::slot_override<bool> attached(sysop.attached, true);
        test_support::slot_override<int> out(sysop.out_fd, p[1]);
        test_support::slot_override<renderer_state> fresh(renderer, renderer_state{});
        crt_reset();
        for (int frame = 0; frame < 60; ++frame) {
            // Every cell changes, in characters of two and three UTF-8 bytes.
            for (int i = 0; i < screen_cols * screen_rows; ++i)
                put_cell(i % screen_cols, i / screen_cols, static_cast<uint8_t>(0xB0 + (i + frame) % 48),
                         static_cast<uint8_t>(i + frame));
            crt_goto_xy(1 + frame, 1 + frame % 25);
            render_present(true);
            take_some(300 + 97 * (frame % 5));
        }
        // Read to the end: the last frame is all there.
        for (int i = 0; i < 1000; ++i) {
            render_present(true);
            const size_t before = got.size();
            take_some(512);
            if (got.size() == before && !sysop_output_waiting()) break;
        }
        EXPECT_FALSE(sysop_output_waiting());
        EXPECT_EQ(emulator_verdict(got), "OK");
        sysop.waiting.clear();
    }
    close(p[0]);
    close(p[1]);
}

}  // namespace

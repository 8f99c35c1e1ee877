// The sysop's screens against the caller's, whatever pace the caller's line
// takes the bytes at: every real-world ANSI screen and generated wrap-trick
// art shown as the info screen to a caller who reads at once, one who reads
// slowly in small pieces, and one behind a small window. The caller's bytes
// drive the PC screen of tests/support; the door's own pane (its sysop
// terminal, a tmux pane) and a velk-sysop console attached from the start
// must show the same cells, colours and cursor.
#include <sstream>

#include "tests/support/door_run.h"
#include "tests/support/pc_screen_model.h"
#include "tests/support/wrap_art.h"

using namespace e2e;

namespace {

struct pace {
    const char* name;
    size_t piece;       // bytes taken at a time
    int pause_us;       // between two takes
    int window;         // the caller's receive buffer, 0 for the system's
};

void PrintTo(const pace& p, std::ostream* os) { *os << p.name; }

// A tmux pane as cells (character, attribute) and its cursor (0-based).
struct pane_cells {
    std::vector<std::pair<int, int>> cells;
    int x = -1, y = -1;
};

pane_cells read_pane(const tmux_door& pane) {
    pane_cells p;
    const program_result r = run_program({python, VELK_PYTE_SCREEN, "pane", pane.sock}, tool_env);
    std::istringstream in(r.out);
    std::string word;
    while (in >> word) {
        if (word == "cursor") {
            in >> p.x >> p.y;
            break;
        }
        p.cells.emplace_back(std::stoi(word.substr(0, 2), nullptr, 16), std::stoi(word.substr(3, 2), nullptr, 16));
    }
    return p;
}

// Rows 1 to 25 of the pane against the caller's screen; empty when they
// agree. A blank's foreground cannot be seen, and blink is not compared.
std::string pane_differs(const tmux_door& pane, const test_support::pc_screen_model& caller) {
    const pane_cells p = read_pane(pane);
    if (p.cells.size() != 25u * 80u) return "the pane could not be read";
    std::ostringstream d;
    int differ = 0;
    for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) {
            const auto [ch, attr] = p.cells[static_cast<size_t>((row - 1) * 80 + col - 1)];
            const auto& want = caller.at(col, row);
            const bool blank = want.ch == ' ' || want.ch == 0 || want.ch == 255;
            const int mask = blank ? 0x70 : 0x7F;
            if ((blank ? ch == ' ' : ch == want.ch) && (attr & mask) == (want.attr & mask)) continue;
            if (differ++ < 6)
                d << "row " << row << " col " << col << ": caller's " << int{want.ch} << "/" << int{want.attr}
                  << " pane " << ch << "/" << attr << "\n";
        }
    if (p.x != caller.x() - 1 || p.y != caller.y() - 1)
        d << "cursor: caller's " << caller.x() << "," << caller.y() << " pane " << p.x + 1 << "," << p.y + 1 << "\n";
    return differ > 6 ? d.str() + std::to_string(differ) + " cells differ\n" : d.str();
}

// Asks again while the pane catches up, for a few seconds.
std::string pane_settles(const tmux_door& pane, const test_support::pc_screen_model& caller) {
    const auto end = steady::now() + 10s;
    std::string d = pane_differs(pane, caller);
    while (!d.empty() && steady::now() < end) {
        std::this_thread::sleep_for(100ms);
        d = pane_differs(pane, caller);
    }
    return d;
}

struct named_screen {
    std::string name, bytes;
};

std::vector<named_screen> screens() {
    std::vector<named_screen> all;
    for (const auto& f : fs::directory_iterator(fs::path(VELK_TESTDATA_DIR) / "ansi"))
        all.push_back({f.path().filename().string(), read_file(f.path())});
    for (uint32_t seed = 101; seed <= 104; ++seed) all.push_back({"wrap art " + std::to_string(seed), test_support::wrap_art(seed)});
    return all;
}

class ScreenSpeeds : public ::testing::TestWithParam<pace> {
protected:
    installation inst;
    tmux_door sysop, console;
    caller line;

    void SetUp() override {
        if (!tmux_door::available()) GTEST_SKIP() << "no tmux";
        if (!test_support::pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
        if (!fs::exists(sysop_program) || !inst.make(node_caller)) GTEST_SKIP() << "programs not built";
    }

    // Reads at the pace until text has come after the mark.
    bool read_until(const std::string& text, const pace& p) {
        const auto end = steady::now() + 60s;
        std::vector<char> buf(p.piece);
        while (line.screen.find(text, line.mark) == std::string::npos) {
            if (steady::now() > end) return false;
            pollfd pf{line.fd, POLLIN, 0};
            if (poll(&pf, 1, 50) <= 0) continue;
            const ssize_t n = recv(line.fd, buf.data(), buf.size(), 0);
            if (n <= 0) return false;
            line.take(buf.data(), static_cast<size_t>(n));
            if (p.pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(p.pause_us));
        }
        line.mark = line.screen.find(text, line.mark) + text.size();
        return true;
    }
};

TEST_P(ScreenSpeeds, SysopScreensShowWhatTheCallerSees) {
    const pace p = GetParam();
    const int port = free_port();
    ASSERT_TRUE(sysop.start(inst, inst.env("telnet-listen:127.0.0.1:" + std::to_string(port))));
    line.telnet = true;
    line.fd = test_support::connect_loopback(port, 500, 20ms, p.window);
    ASSERT_GE(line.fd, 0);
    ASSERT_TRUE(line.wait_for(" Your Choise ? ")) << line.screen;
    // The sysop turns the status bar off: the screen has all 25 rows, as the
    // caller's has.
    ASSERT_EQ(sysop.tmux({"send-keys", "-t", "velk", "F10"}).code, 0);
    const std::vector<std::string> sysop_env = {"PATH=/usr/bin:/bin", "TERM=xterm-256color", "LANG=C.UTF-8",
                                                "RA=" + inst.bbs.string()};
    ASSERT_TRUE(console.start(inst, sysop_env, {sysop_program.string(), "1"}, 26));
    ASSERT_NE(console.showing("Ctrl-] detach").find("Ctrl-] detach"), std::string::npos) << console.screen_text();

    for (const named_screen& s : screens()) {
        write_file(inst.door / "VELK_NFO.ANS", s.bytes);
        line.type("n");
        ASSERT_TRUE(read_until("Velk (c) the Velk authors", p)) << s.name;
        test_support::pc_screen_model caller;
        caller.feed(line.screen);
        EXPECT_EQ(pane_settles(sysop, caller), "") << s.name << ", the door's own screen, caller " << p.name;
        EXPECT_EQ(pane_settles(console, caller), "") << s.name << ", the console, caller " << p.name;
        line.type(" ");
        ASSERT_TRUE(read_until(" Your Choise ? ", p)) << s.name;
    }
    line.type("q");
    ASSERT_TRUE(read_until(" Returning you to : ", p));
    EXPECT_EQ(sysop.wait_exit(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Callers, ScreenSpeeds,
                         ::testing::Values(pace{"at once", 65536, 0, 0}, pace{"slowly", 61, 300, 0},
                                           pace{"small window", 113, 200, 2048}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& c : n) c = c == ' ' ? '_' : c;
                             return n;
                         });

}  // namespace

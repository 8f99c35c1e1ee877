// Display files: which form is found where, stop keys, the more prompt and
// the end of the file.
#include <chrono>
#include <filesystem>
#include <fstream>

#include "bbs/language.h"
#include "term/display_file.h"
#include "term/screen_ops.h"
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

struct display_test : term_test {
    std::filesystem::path dir;
    void SetUp() override {
        term_test::SetUp();
        dir = scratch_dir("velk_display");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "prog");
        std::filesystem::create_directories(dir / "text");
        bbs::session().program_directory = (dir / "prog").string() + "/";
        bbs::config().c.TextFilesPath.set((dir / "text").string());
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        term_test::TearDown();
    }
    void file(const std::filesystem::path& p, std::string_view text) {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Shows a file with S and s as its stop keys, the caller's S arriving
    // once the door has sent bytes bytes; gives what the display returned.
    static uint8_t show_stopped_after(std::string_view name, bool paging, int bytes) {
        static int to_send;  // the hook is a plain function: its count stays here
        to_send = bytes;
        link::state().send_hook = [](uint8_t) {
            if (--to_send == 0) platform::sim_push_received("S");
        };
        const uint8_t key = term::term_show_file(name, "Ss", paging);
        link::state().send_hook = nullptr;
        return key;
    }
};

TEST_F(display_test, FormAndDirectoryOrder) {
    fresh_door(emulation::avatar);
    term::terminal().ansi = true;
    bbs::session().program_directory = (dir / "prog").string() + "/";
    bbs::config().c.TextFilesPath.set((dir / "text").string());
    file(dir / "prog" / "menu.AVT", "avt");
    file(dir / "prog" / "menu.ANS", "ans");
    file(dir / "prog" / "menu.ASC", "asc");
    file(dir / "text" / "menu.AVT", "text avt");
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "avt");

    // The language's own directory comes first, whatever forms the next
    // directories hold.
    std::filesystem::create_directories(dir / "lang");
    file(dir / "lang" / "menu.ASC", "lang asc");
    bbs::language().current.LanguageTextPath.set((dir / "lang").string());
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "lang asc");
    bbs::language().current.LanguageTextPath.set("");

    fresh_door(emulation::plain);
    bbs::config().c.TextFilesPath.set((dir / "text").string());
    file(dir / "text" / "only.ANS", "ans");
    file(dir / "text" / "only.ASC", "asc");
    EXPECT_EQ(term::term_show_file("only", "", false), 0);
    EXPECT_EQ(sent(), "asc");
}

// The directories are listed once a call: a file that comes, goes or is
// spelt anew since is found as a fresh look would find it.
TEST_F(display_test, ListedDirectoriesFollowFilesThatComeAndGo) {
    fresh_door(emulation::ansi);
    bbs::session().program_directory = (dir / "prog").string() + "/";
    bbs::config().c.TextFilesPath.set((dir / "text").string());
    file(dir / "prog" / "menu.ANS", "prog ans");
    file(dir / "text" / "menu.ANS", "text ans");
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "prog ans");

    file(dir / "text" / "later.asc", "later");  // after the listing, in another case
    EXPECT_EQ(term::term_show_file("LATER", "", false), 0);
    EXPECT_EQ(sent(), "later");

    std::filesystem::remove(dir / "prog" / "menu.ANS");  // listed, then gone
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "text ans");

    // Spelt as asked for first, else the smallest name equal ignoring case.
    std::filesystem::remove(dir / "text" / "menu.ANS");
    file(dir / "prog" / "Menu.ans", "Menu");
    file(dir / "prog" / "MENU.ans", "MENU");
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "MENU");
    // A file that joins one still listed is seen once a search misses.
    file(dir / "prog" / "menu.ANS", "as spelt");
    EXPECT_EQ(term::term_show_file("nothing", "", false), 1);
    EXPECT_EQ(term::term_show_file("menu", "", false), 0);
    EXPECT_EQ(sent(), "as spelt");
}

// A clear screen shows the node's messages: the folder's listing is kept
// while the folder does not change, and a message that comes is found.
TEST_F(display_test, NodeMessagesAreFoundAsTheyComeInAnyCase) {
    fresh_door(emulation::ansi);
    std::filesystem::create_directories(dir / "sem");
    bbs::config().c.MultiLine = 1;
    bbs::config().c.SemaphorePath.set((dir / "sem").string());
    bbs::session().NodeNumber = 2;
    term::screen().door_active = true;
    const auto settled = [&] {  // as a folder long unchanged is
        std::filesystem::last_write_time(dir / "sem", std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    settled();
    term::term_clear_screen();
    EXPECT_EQ(sent().find("Hi"), std::string::npos);
    for (const char* spelt : {"NODE2.RA", "node2.ra"}) {
        SCOPED_TRACE(spelt);
        file(dir / "sem" / spelt, "Hi from node 1");
        term::term_clear_screen();
        EXPECT_NE(sent().find("Hi from node 1"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "sem" / spelt));  // shown once
        settled();
        term::term_clear_screen();
        EXPECT_EQ(sent().find("Hi"), std::string::npos);
    }
    term::screen().door_active = false;
}

TEST_F(display_test, BareNameInTheCurrentDirectoryAndNothingAtAll) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    file(dir / "BARE", "bare");
    EXPECT_EQ(term::term_show_file("BARE", "", false), 0);
    EXPECT_EQ(sent(), "bare");
    platform::crt_reset();
    EXPECT_EQ(term::term_show_file("none", "Ss", false), 1);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(row_text(1), "");
    std::filesystem::current_path(cwd);
}

TEST_F(display_test, KeyDuringAShowWithoutStopKeysIsTheResult) {
    file(dir / "prog" / "f.ANS", std::string(600, 'x'));
    platform::sim_push_received("k");
    EXPECT_EQ(term::term_show_file("f", "", false), 'k');
    EXPECT_EQ(sent(), std::string(600, 'x'));
    EXPECT_TRUE(supervise::keys().remote_buf.empty());
}

TEST_F(display_test, StopKeyCutsTheDisplayAndPurges) {
    file(dir / "prog" / "f.ANS", std::string(1000, 'x'));
    EXPECT_EQ(show_stopped_after("f", false, 300), 'S');
    const std::string s = sent();
    EXPECT_LT(s.size(), 500u);
    bool purged = false;
    for (const auto& ev : platform::sim.link_events) purged |= ev.call == platform::sim_link_call::purge;
    EXPECT_TRUE(purged);
    EXPECT_TRUE(term::stop_keys().empty());
    term::write("after");
    EXPECT_EQ(sent(), "after");
}

std::string numbered_lines(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST_F(display_test, MorePromptKeys) {
    file(dir / "prog" / "long.ASC", numbered_lines(60));
    const std::string erase = [] {
        std::string e;
        for (int i = 0; i < 22; ++i) e += "\b \b";
        return e;
    }();
    // Enter continues, then N stops.
    platform::sim_push_received("\rN");
    EXPECT_EQ(term::term_show_file("long", "", true), 2);
    std::string s = sent();
    const size_t first = s.find("Continue? [Yep/nope/=]");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(s.substr(0, first), numbered_lines(23));
    EXPECT_EQ(s.substr(first + 22, erase.size()), erase);
    EXPECT_EQ(s.find("line 47"), std::string::npos);
    EXPECT_NE(s.find("line 46"), std::string::npos);

    // = shows the rest without stopping again.
    platform::sim_push_received("=");
    EXPECT_EQ(term::term_show_file("long", "", true), 0);
    s = sent();
    EXPECT_EQ(s.find("Continue"), s.rfind("Continue"));
    EXPECT_NE(s.find("line 60"), std::string::npos);

    // A short screen shows the file without paging.
    term::terminal().screen_length = 1;
    EXPECT_EQ(term::term_show_file("long", "", true), 0);
    EXPECT_EQ(sent(), numbered_lines(60));
}

TEST_F(display_test, StopKeyAtTheEndOfAPageEndsTheDisplay) {
    // The page's last piece goes out in one run; the S arrives while it is
    // sent, so the stop check meets it on the prompt's first byte.
    file(dir / "prog" / "long.ASC", numbered_lines(60));
    EXPECT_EQ(show_stopped_after("long", true, 150), 'S');
    EXPECT_EQ(sent().find("line 24"), std::string::npos);
    EXPECT_TRUE(term::stop_keys().empty());
    EXPECT_TRUE(supervise::keys().remote_buf.empty());
}

TEST_F(display_test, FormFeedRestartsTheLineCount) {
    file(dir / "prog" / "ff.ASC", numbered_lines(5) + "\x0c" + numbered_lines(30));
    platform::sim_push_received("n");
    EXPECT_EQ(term::term_show_file("ff", "", true), 2);
    const std::string s = sent();
    const std::string before = s.substr(0, s.find("Continue"));
    EXPECT_EQ(before, numbered_lines(5) + "\x16\x01\x03\x0c" + numbered_lines(24));
}

TEST_F(display_test, LongLinesCountAtColumn80) {
    file(dir / "prog" / "wide.ASC", std::string(80 * 30, 'w'));
    platform::sim_push_received("n");
    EXPECT_EQ(term::term_show_file("wide", "", true), 2);
    const std::string s = sent();
    // The first line takes 80 bytes, each further one 81: the byte met at
    // column 80 starts the next line without being counted.
    EXPECT_EQ(s.find("Continue"), 80u + 22 * 81);
}

TEST_F(display_test, SauceRecordIsNotScreen) {
    std::string sauce = "SAUCE00" + std::string(121, ' ');
    file(dir / "prog" / "art.ANS", "\x1b[1;31mart\r\n\x1a" + sauce);
    EXPECT_EQ(term::term_show_file("art", "", false), 0);
    EXPECT_EQ(sent(), "\x1b[1;31mart\r\n");
    EXPECT_EQ(row_text(2), "");
    // With a comment block and no ^Z, the comments stay hidden as well.
    sauce[104] = 1;
    file(dir / "prog" / "art.ANS", "art2COMNT" + std::string(64, 'c') + sauce);
    EXPECT_EQ(term::term_show_file("art", "", false), 0);
    EXPECT_EQ(sent(), "art2");
    // Without SAUCE the whole file is shown (a ^Z in it is dropped).
    file(dir / "prog" / "art.ANS", "one\x1atwo" + std::string(200, '.'));
    platform::crt_reset();
    EXPECT_EQ(term::term_show_file("art", "", false), 0);
    EXPECT_EQ(sent(), "onetwo" + std::string(200, '.'));
    EXPECT_EQ(row_text(1).substr(0, 6), "onetwo");
}

// A display file far larger than any screen (a broken BBS's, or one that
// grows for ever) is shown up to 16 MB and no further, and the door goes on.
TEST_F(display_test, AHugeFileIsShownUpToItsBound) {
    constexpr size_t bound = size_t{16} << 20;
    const std::filesystem::path huge = dir / "prog" / "huge.ASC";
    {
        std::ofstream out(huge, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (size_t i = 0; i < bound / block.size(); ++i) out << block;
        out << "past the bound";
    }
    // Sparse beyond that: a file of 3 GB costs no disk.
    std::filesystem::resize_file(huge, uint64_t{3} << 30);
    EXPECT_EQ(term::term_show_file("huge", "", false), 0);
    const std::string s = sent();
    EXPECT_EQ(s.size(), bound);
    EXPECT_EQ(s.find_first_not_of('x'), std::string::npos);
}

}  // namespace

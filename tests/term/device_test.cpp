// The output device as a whole: standard output before and after
// installation, the read side, stop keys and node messages.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "term/call.h"
#include "tests/support/block_counter.h"
#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

TEST_F(term_test, BeforeInstallationTextIsPlainAndLocal) {
    term::term_restore_device();
    term::write("`f14:\x1b[2Jx");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(platform::cell_char(0, 0), '`');
    EXPECT_EQ(term::current_attribute(), 7);
    term::term_install_device();
    term::write("y");
    EXPECT_EQ(sent(), "y");
    // A second installation must not save the door's device as the console.
    term::term_install_device();
    term::term_restore_device();
    term::write("z");
    EXPECT_EQ(sent(), "");
}

// Calls that end out of order: each gives back the devices it saved itself.
TEST(TermCalls, AnOlderCallEndingAfterANewerOneGivesItsOwnDevicesBack) {
    const platform::text_device console = platform::std_output;
    auto older = std::make_unique<term::call>();
    term::term_install_device();
    auto newer = std::make_unique<term::call>();
    newer.reset();
    older.reset();
    EXPECT_EQ(platform::std_output.write, console.write);
}

using test_support::block_counter;

// Processed in pieces of 128, but gathered for the line until the door
// waits: one block, not one per piece.
TEST_F(term_test, LongWriteGoesToTheLineInOneBlockAtTheNextWait) {
    block_counter counting;
    term::write(std::string(1000, 'x'));
    EXPECT_EQ(block_counter::blocks, 0);
    link::link_give_slice(1);
    EXPECT_EQ(sent(), std::string(1000, 'x'));
    EXPECT_EQ(block_counter::blocks, 1);
}

TEST_F(term_test, ReadLine) {
    platform::sim_push_keys("a`b\bc");
    platform::sim_push_scan(72);
    platform::sim_push_keys("\x05\r");
    EXPECT_EQ(term::read_line(), "a`c");
    EXPECT_EQ(sent(), "a`b\b \bc\r\n");  // doubled on echo, shown once
    EXPECT_EQ(row_text(1), "a`c");
    // BS on an empty line does nothing; the line has room for 126.
    platform::sim_push_keys("\b" + std::string(130, 'q') + "\r");
    EXPECT_EQ(term::read_line(), std::string(126, 'q'));
    EXPECT_EQ(sent(), std::string(126, 'q') + "\r\n");
}

TEST_F(term_test, StopKeys) {
    term::stop_keys() = "Ss";
    platform::sim_push_received("x");
    term::write("abc");
    EXPECT_EQ(sent(), "abc");
    EXPECT_TRUE(supervise::keys().remote_buf.empty());
    platform::sim_push_received("S");
    term::write("def");
    EXPECT_EQ(sent(), "d");
    term::write("more");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(supervise::key_get(), 'S');
    term::stop_keys().clear();
    term::write("go");
    EXPECT_EQ(sent(), "go");
}

struct node_message_test : term_test {
    std::filesystem::path dir;
    void SetUp() override {
        term_test::SetUp();
        dir = scratch_dir("velk_node");
        std::filesystem::create_directories(dir);
        bbs::config().c.MultiLine = 1;
        bbs::config().SystemDirectory = dir.string() + "/";
        bbs::session().NodeNumber = 2;
    }
    bool immutable = false;
    void TearDown() override {
        if (immutable) std::system(("chattr -i '" + (dir / "NODE2.RA").string() + "' 2>/dev/null").c_str());
        chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir);
        term_test::TearDown();
    }
    void message(std::string_view text) { std::ofstream(dir / "NODE2.RA", std::ios::binary) << text; }
};

TEST_F(node_message_test, ShownAtClearScreenWaitingForEnterAtControlA) {
    message("From node 1:\x01 hello\r\n`f14:bye\r\n");
    platform::sim_push_keys("x\r");
    term::term_clear_screen();
    const std::string s = sent();
    EXPECT_NE(s.find("From node 1: hello\r\n\x1b[1;33mbye\r\n"), std::string::npos);
    EXPECT_EQ(s.find('\x01'), std::string::npos);
    EXPECT_TRUE(platform::sim.keys.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "NODE2.RA"));
    // The message screen is cleared after it, so the last thing sent is a clear.
    EXPECT_TRUE(s.ends_with("\x1b[2J\x1b[H"));
}

TEST_F(node_message_test, PlainCallerWithoutClearCodesStillSeesIt) {
    fresh_door(emulation::plain);
    bbs::config().c.MultiLine = 1;
    bbs::config().SystemDirectory = dir.string() + "/";
    bbs::session().NodeNumber = 2;
    message("hi there\r\n");
    term::term_clear_screen();
    EXPECT_EQ(sent(), "hi there\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "NODE2.RA"));
}

TEST_F(node_message_test, SemaphorePathWinsAndMultiLineOffSkips) {
    std::filesystem::create_directories(dir / "sem");
    bbs::config().c.SemaphorePath.set((dir / "sem").string());
    std::ofstream(dir / "sem" / "NODE2.RA") << "sem\r\n";
    message("sys\r\n");
    term::term_clear_screen();
    const std::string s = sent();
    EXPECT_NE(s.find("sem"), std::string::npos);
    EXPECT_EQ(s.find("sys"), std::string::npos);
    bbs::config().c.MultiLine = 0;
    std::ofstream(dir / "sem" / "NODE2.RA") << "again\r\n";
    term::term_clear_screen();
    EXPECT_EQ(sent().find("again"), std::string::npos);
}

// The message file is made undeletable: a read-only directory for a plain
// user, the immutable flag for root (who may delete from any directory).
bool make_undeletable(const std::filesystem::path& dir, const std::filesystem::path& file, bool& immutable) {
    chmod(dir.c_str(), 0555);
    if (access(dir.c_str(), W_OK) != 0) return true;
    chmod(dir.c_str(), 0755);
    immutable = std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) == 0;
    return immutable;
}

TEST_F(node_message_test, UndeletableMessageDoesNotEndTheSession) {
    message("stuck\r\n");
    if (!make_undeletable(dir, dir / "NODE2.RA", immutable)) GTEST_SKIP() << "cannot make a file undeletable here";
    term::term_clear_screen();
    const std::string s = sent();
    EXPECT_NE(s.find("stuck"), std::string::npos);
    // Shown once, then the screen is cleared without looking again.
    EXPECT_EQ(s.find("stuck"), s.rfind("stuck"));
    EXPECT_TRUE(s.ends_with("\x1b[2J\x1b[H"));
    term::write("still here");
    EXPECT_EQ(sent(), "still here");
}

}  // namespace

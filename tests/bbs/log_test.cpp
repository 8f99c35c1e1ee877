/*
 * Tests the log lines and the file that tells what a node is doing. The log tests stop the clock
 * at a known moment, so whole lines can be compared byte for byte. Two of them check that a line
 * gets into the log whole or not at all, once with eight processes writing together and once on a
 * full disk. The activity tests follow one small file per node as it is written, replaced and
 * deleted.
 */
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "bbs/log.h"
#include "bbs/records.h"
#include "bbs/language.h"
#include "tests/support/test_clock.h"
#include "tests/support/files.h"

using namespace velk;

namespace fs = std::filesystem;

namespace {

using test_support::read_file;

class Log : public testing::Test {
protected:
    void SetUp() override {
        test_clock::install();
        test_clock::set(2026, 12, 19, 14, 5, 33, 0);
        bbs::close_language();
        bbs::config().c.LogFileName.set("RA.LOG");
    }
    void TearDown() override { test_clock::remove(); }
    // A member, so it exists before SetUp runs and still exists in TearDown. File names in the
    // tests are relative to it.
    test_support::temp_cwd here;
};

TEST_F(Log, BothLayouts) {
    // Style 0 has the date and the node, padded to at least two digits: 5 gives RA05 and 255 gives
    // RA255. The other style drops both, and 0x80 selects it as 1 does, so it isn't the lowest bit
    // alone that counts.
    struct { uint8_t style; uint8_t node; const char* line; } cases[] = {
        {0, 1, "> 19-Dec 14:05:33 RA01 Entered the door\r\n"},
        {0, 5, "> 19-Dec 14:05:33 RA05 Entered the door\r\n"},
        {0, 12, "> 19-Dec 14:05:33 RA12 Entered the door\r\n"},
        {0, 255, "> 19-Dec 14:05:33 RA255 Entered the door\r\n"},
        {1, 5, "> 14:05:33  Entered the door\r\n"},
        {0x80, 12, "> 14:05:33  Entered the door\r\n"},
    };
    for (const auto& c : cases) {
        // log_line appends, so without this each case would also find the lines of those before
        // it.
        fs::remove("RA.LOG");
        bbs::config().c.LogStyle = c.style;
        bbs::session().NodeNumber = c.node;
        bbs::log_line("Entered the door");
        EXPECT_EQ(read_file("RA.LOG"), c.line) << int{c.style} << " " << int{c.node};
    }
}

TEST_F(Log, LinesAreAppendedAndTheMessageIsKeptAsItIs) {
    std::ofstream("ra.log", std::ios::binary) << "BBS line\r\n";   // found in any case
    bbs::config().c.LogFileName.set("RA.LOG");
    bbs::log_line("first");
    // The clock moves between the two calls to show that each line takes the time of its own call.
    test_clock::set(2026, 1, 2, 3, 4, 5, 0);
    bbs::log_line("  \xFE second\t");
    EXPECT_EQ(read_file("ra.log"),
              "BBS line\r\n> 19-Dec 14:05:33 RA01 first\r\n> 02-Jan 03:04:05 RA01   \xFE second\t\r\n");
}

TEST_F(Log, MissingLogIsCreated) {
    fs::create_directory("logs");
    // A log that doesn't exist yet gets the configured name with its letter case kept, and the
    // backslash becomes a directory separator.
    bbs::config().c.LogFileName.set("logs\\Tova.Log");
    bbs::log_line("hello");
    EXPECT_EQ(read_file("logs/Tova.Log"), "> 19-Dec 14:05:33 RA01 hello\r\n");
}

TEST_F(Log, UnwritableLogLosesTheLineSilently) {
    fs::create_directory("adir");
    // Four ways to fail: a parent directory that doesn't exist, a directory in place of the file,
    // a device whose writes report no space, and a drive letter. None may throw, and the missing
    // directory must not be created.
    for (const char* name : {"nodir\\sub\\RA.LOG", "adir", "/dev/full", "Z:\\RA.LOG"}) {
        bbs::config().c.LogFileName.set(name);
        EXPECT_NO_THROW(bbs::log_line("lost")) << name;
    }
    EXPECT_FALSE(fs::exists("nodir"));
    EXPECT_TRUE(fs::is_directory("adir"));
}

TEST_F(Log, NoLogFileNameMeansNoLog) {
    for (const char* name : {"", "   "}) {
        bbs::config().c.LogFileName.set(name);
        bbs::log_line("nowhere");
    }
    // Checking the whole directory also catches a file whose name is made of blanks.
    EXPECT_TRUE(fs::is_empty(here.dir.path));
}

TEST_F(Log, ManyNodesAppendWholeLines) {
    constexpr int nodes = 8, lines = 500;
    // No log yet: every node's first line races to create it.
    // Long enough that a line split into pieces would show.
    const std::string tail(120, '=');
    for (int node = 1; node <= nodes; ++node) {
        // Real processes are used, so each has its own copy of the session and opens the log by
        // itself, as separate nodes would.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bbs::session().NodeNumber = static_cast<uint8_t>(node);
            for (int i = 0; i < lines; ++i) bbs::log_line("line " + std::to_string(i) + " " + tail);
            // _exit skips the exit handlers and buffered output the child inherited from the test
            // program, and keeps it from going on with the tests.
            _exit(0);
        }
    }
    for (int node = 1; node <= nodes; ++node) {
        int status = 0;
        // Each turn collects whichever child ends next, so the order doesn't matter. The log is
        // read after all eight have finished.
        ASSERT_GT(wait(&status), 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::istringstream log(read_file("RA.LOG"));
    // getline takes off the newline but leaves the carriage return, so the pattern has to end with
    // it.
    const std::regex whole("> 19-Dec 14:05:33 RA0([1-8]) line ([0-9]+) " + tail + "\r");
    std::set<std::pair<int, int>> seen;
    std::string line;
    int count = 0;
    while (std::getline(log, line)) {
        ++count;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << "line " << count << ": " << line;
        seen.insert({std::stoi(m[1]), std::stoi(m[2])});
    }
    EXPECT_EQ(count, nodes * lines);
    // The count alone would miss a line written twice in place of a lost one. With 4000 lines and
    // 4000 different pairs of node and number, none is lost or doubled.
    EXPECT_EQ(seen.size(), static_cast<size_t>(nodes * lines));
}

// A full disk: the line that does not fit is not in the log at all, and the
// next line, once there is room, starts a line of its own. Needs a small
// file system of its own, so it runs only where the test may mount one.
TEST_F(Log, AFullDiskLosesTheWholeLineNeverAPiece) {
    fs::create_directory("full");
    if (mount("tmpfs", "full", "tmpfs", 0, "size=16k") != 0) GTEST_SKIP() << "cannot mount a tmpfs (needs root)";
    // A destructor, so the unmount also happens when the test returns early. It runs before the
    // fixture deletes the temporary directory, and MNT_DETACH lets it work while something is
    // still open there.
    struct unmount {
        ~unmount() { umount2("full", MNT_DETACH); }
    } unmount_at_end;
    // The log ends a few bytes before the end of its last page, and the
    // rest of the file system is taken, so only the start of a line fits.
    const std::string kept = std::string(4096 - 6 - 10, 'x') + "BBS line\r\n";
    std::ofstream("full/RA.LOG", std::ios::binary) << kept;
    {
        std::ofstream filler("full/filler", std::ios::binary);
        const std::string page(4096, '#');
        // 16 pages are 64k, more than the 16k there is, so the loop ends on a failed write.
        // Flushing after each page makes that failure show at once and not when the file is
        // closed.
        for (int i = 0; i < 16 && filler.write(page.data(), page.size()); ++i) filler.flush();
    }
    bbs::config().c.LogFileName.set("full\\RA.LOG");
    // What came after the lines that were there before.
    auto added = [&] {
        const std::string log = read_file("full/RA.LOG");
        EXPECT_EQ(log.substr(0, kept.size()), kept);
        return log.substr(std::min(log.size(), kept.size()));
    };
    bbs::log_line("User entered the door while the disk was full");
    EXPECT_EQ(added(), "");
    fs::remove("full/filler");
    bbs::log_line("next");
    // The new line follows the old ones directly, so nothing of the failed line stayed behind.
    EXPECT_EQ(added(), "> 19-Dec 14:05:33 RA01 next\r\n");
}

class Activity : public testing::Test {
protected:
    void SetUp() override {
        bbs::config().c.MultiLine = 1;
        bbs::session().NodeNumber = 3;
        fs::create_directory("sem");
        fs::create_directory("sys");
        // The blanks around the path are there on purpose: they have to be trimmed before the file
        // name is added.
        bbs::config().c.SemaphorePath.set(" sem ");
        bbs::config().SystemDirectory = "sys\\";
    }
    test_support::temp_cwd here;
};

TEST_F(Activity, OneLineCutTo70AndReplacedEachTime) {
    bbs::set_activity("Using a door");
    EXPECT_EQ(read_file("sem/UserDoes.3"), "Using a door\r\n");
    // The cut applies to the text alone: 70 characters and then the line end, 72 bytes in the
    // file.
    const std::string hundred(100, 'a');
    bbs::set_activity(hundred);
    EXPECT_EQ(read_file("sem/UserDoes.3"), std::string(70, 'a') + "\r\n");
    bbs::clear_activity();
    EXPECT_FALSE(fs::exists("sem/UserDoes.3"));
    bbs::clear_activity();   // already gone: nothing happens
}

// The number isn't padded as it is in the log: node 3 gives UserDoes.3 in the other tests, where
// the log would have RA03.
TEST_F(Activity, NodeNumberWithoutLeadingZeros) {
    bbs::session().NodeNumber = 12;
    bbs::set_activity("x");
    EXPECT_TRUE(fs::exists("sem/UserDoes.12"));
}

TEST_F(Activity, EmptySemaphorePathMeansTheSystemDirectory) {
    bbs::config().c.SemaphorePath.set("");
    bbs::set_activity("Checking partitions");
    EXPECT_EQ(read_file("sys/UserDoes.3"), "Checking partitions\r\n");
    bbs::clear_activity();
    EXPECT_FALSE(fs::exists("sys/UserDoes.3"));
}

// Writing depends on MultiLine but deleting doesn't, so a file that is already there goes away on
// a single-line system too.
TEST_F(Activity, SingleLineBbsWritesNoFileButStillDeletesIt) {
    bbs::config().c.MultiLine = 0;
    bbs::set_activity("x");
    EXPECT_FALSE(fs::exists("sem/UserDoes.3"));
    std::ofstream("sem/UserDoes.3") << "left over\r\n";
    bbs::clear_activity();
    EXPECT_FALSE(fs::exists("sem/UserDoes.3"));
}

TEST_F(Activity, UnwritableDirectoryIsIgnored) {
    bbs::config().c.SemaphorePath.set("missing\\dir");
    EXPECT_NO_THROW(bbs::set_activity("x"));
    EXPECT_NO_THROW(bbs::clear_activity());
    EXPECT_FALSE(fs::exists("missing"));
}

}  // namespace

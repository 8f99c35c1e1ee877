/*
 * Checks how the door takes its setup from CONFIG.RA and its per-level limits from LIMITS.CTL. The
 * tests write small or damaged images into the fixture's directory, run the real readers, and then
 * inspect the shared records behind config(), session() and link::state(), plus the text gathered
 * in captured. Those records outlive a single read, so a test that reads twice resets config() in
 * between. The Limits tests point the system directory at the fixture's own directory first, then
 * rewrite the file and reapply a level for each case.
 */
#include "tests/support/bbs_files.h"
#include "tests/support/child_hold.h"
#include "bbs/dropfiles.h"
#include "bbs/sysconfig.h"
#include "door/configure.h"
#include "bbs/language.h"
#include "link/link.h"

using namespace velk;

using namespace bbs_fixture;
using bbs::config;
using bbs::session;

namespace {

// A CONFIG.RA image naming its system directory, with one marker byte.
std::vector<uint8_t> config_ra(const std::string& sys_path, uint8_t page_length, size_t size = 3186) {
    // The path is stored as a length byte at 1056 with its characters from 1057. Nothing is
    // bounds-checked, so size must be above 1487 and the path short enough to end before that
    // offset.
    std::vector<uint8_t> b(size, 0);
    b[1056] = static_cast<uint8_t>(sys_path.size());
    std::copy(sys_path.begin(), sys_path.end(), b.begin() + 1057);
    b[1487] = page_length;
    return b;
}

using Config = Bbs;

TEST_F(Config, TheWholeSystemFromTheStandInBbs) {
    MAKE_SYSTEM("UserName = Tricia McMillan\nComPort = 3\nNode = 4\nSysopName = Slarti Bartfast\n", "bbs");
    fs::path bbs = dir / "bbs";
    setenv("RA", bbs.string().c_str(), 1);   // no trailing separator
    door::configure_system();
    EXPECT_TRUE(config().ConfigLoaded);
    // Only a backslash counts as a closing separator: a path ending in "/" still gains one, while
    // "C:\RA\" further down stays as it is.
    EXPECT_EQ(config().SystemDirectory, bbs.string() + "/\\");
    bbs::read_exitinfo();
    bbs::read_dorinfo();
    EXPECT_EQ(session().d.UserName.str(), "Tricia McMillan");
    EXPECT_EQ(session().ComPort, 3);
    EXPECT_EQ(session().NodeNumber, 4);
    EXPECT_EQ(config().c.SysopName.str(), "Slarti Bartfast");
    EXPECT_TRUE(link::state().direct_video);
    bbs::select_language();
    EXPECT_EQ(bbs::language_name(), "English");
    EXPECT_GT(bbs::language().PromptCount, 0);
    bbs::close_language();
    EXPECT_EQ(captured, "");
}

TEST_F(Config, CurrentDirectoryFirstThenTheSystemDirectory) {
    fs::create_directory(dir / "ra");
    write_bytes(dir / "ra" / "CONFIG.RA", config_ra("C:\\RA\\", 20));
    setenv("RA", (sys() + "ra").c_str(), 1);
    door::configure_system();
    EXPECT_TRUE(config().ConfigLoaded);
    EXPECT_EQ(+config().c.PageLength, 20);
    EXPECT_EQ(config().SystemDirectory, "C:\\RA\\");

    // RA still names the ra directory, so a page length of 40 rather than 20 proves that the file
    // in the current directory is preferred.
    write_bytes(dir / "config.ra", config_ra("D:\\BBS", 40));
    config() = bbs::system_config{};
    door::configure_system();
    EXPECT_EQ(+config().c.PageLength, 40);
    EXPECT_EQ(config().SystemDirectory, "D:\\BBS\\");
}

TEST_F(Config, ShortFileLeavesTheRestZero) {
    // At 1500 bytes the image still covers the path, offset 1475 and the page length at 1487, but
    // stops well short of the full 3186.
    std::vector<uint8_t> b = config_ra("/srv/bbs/", 30, 1500);
    b[1475] = 1;
    write_bytes(dir / "CONFIG.RA", b);
    bbs::read_config();
    EXPECT_TRUE(config().ConfigLoaded);
    EXPECT_EQ(+config().c.DirectVideoOn, 1);
    EXPECT_EQ(+config().c.StatusBack, 0);
    EXPECT_EQ(+config().c.MultiLine, 0);
    EXPECT_TRUE(config().c.SemaphorePath.empty());
    EXPECT_EQ(config().SystemDirectory, "/srv/bbs/\\");

    // Empty: read, and everything zero.
    write_bytes(dir / "CONFIG.RA", {});
    // Without this reset, values from the previous read could pass for a result of the empty file.
    config() = bbs::system_config{};
    bbs::read_config();
    EXPECT_TRUE(config().ConfigLoaded);
    EXPECT_EQ(config().SystemDirectory, "");
    EXPECT_EQ(captured, "");
}

TEST_F(Config, GarbageIsReadAsItStands) {
    std::vector<uint8_t> b(4000);
    uint32_t x = 2463534242u;
    // A xorshift generator with a fixed seed: x takes three steps per byte and its low eight bits
    // are kept, so each run sees the same garbage.
    for (uint8_t& c : b) c = static_cast<uint8_t>(x ^= x << 13, x ^= x >> 17, x ^= x << 5);
    b[1056] = 255;   // a system path longer than its field
    write_bytes(dir / "CONFIG.RA", b);
    bbs::read_config();
    EXPECT_TRUE(config().ConfigLoaded);
    // The record must match the file byte for byte, bad length included; only the SystemDirectory
    // derived from it is bounded. The file's last 814 bytes lie past the record.
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 3186, reinterpret_cast<const uint8_t*>(&config().c)));
    EXPECT_LE(config().SystemDirectory.size(), 61u);
}

TEST_F(Config, MissingOrLockedConfigGivesTheDefaults) {
    setenv("RA", "C:\\NOWHERE", 1);
    door::configure_system();
    EXPECT_FALSE(config().ConfigLoaded);
    EXPECT_EQ(captured, "\xFE Error opening CONFIG.RA!\r\n");
    EXPECT_EQ(config().c.LogFileName.str(), "C:\\NOWHERE\\TOVA.LOG");
    EXPECT_EQ(+config().c.StatusFore, 0);
    EXPECT_EQ(+config().c.StatusBack, 7);
    EXPECT_EQ(+config().c.WantChatFore, 7);
    EXPECT_EQ(+config().c.WantChatBack, 0);
    EXPECT_EQ(config().SystemDirectory, "");
    EXPECT_FALSE(link::state().direct_video);

    write_bytes(dir / "CONFIG.RA", config_ra("/srv/bbs/", 30));
    // The file exists now, but the other holder denies all sharing, so opening it must fail just
    // as for a missing file.
    test_support::dos_holder other((dir / "CONFIG.RA").string(),
                                   platform::open_read_write | platform::share_deny_all);
    ASSERT_TRUE(other.held);
    config() = bbs::system_config{};
    // The first failure's message is still in here and would make the comparison below see it
    // twice.
    captured.clear();
    bbs::read_config();
    EXPECT_FALSE(config().ConfigLoaded);
    EXPECT_EQ(captured, "\xFE Error opening CONFIG.RA!\r\n");
    // RA is still set, yet read_config called on its own gives a log name without a directory.
    EXPECT_EQ(config().c.LogFileName.str(), "TOVA.LOG");
}

class Limits : public Bbs {
protected:
    void SetUp() override {
        Bbs::SetUp();
        config().SystemDirectory = sys();
    }
    void limits(const std::string& text) { write_text(dir / "LIMITS.CTL", text); }
    // Starts from a known record, applies the level, gives the record.
    const bbs::exitinfo_image& apply(uint16_t level, uint16_t baud = 2400, uint16_t used = 0) {
        // The odd values 999 and 7777 show whether apply_limits wrote a field. The returned
        // reference is the live session record, so the next apply overwrites what it shows.
        session().d.Baud = baud;
        session().d.TimeUsedToday = used;
        session().d.TimeLeft = 999;
        session().d.SpeedLimit = 7777;
        session().d.SecurityLevel = 1;
        bbs::apply_limits(level);
        return session().d;
    }
};

TEST_F(Limits, TheBestLevelNotAboveTheNewOne) {
    limits("; level daily 300 1200 2400 4800 9600\r\n"
           "10 30 1 2 3 4 5\r\n"
           "\r\n"
           "   60  90 11 12 13 14 15   ; comment\r\n"
           "40  60 21  22  23  24  25\r\n"
           "40 999 9 9 9 9 9\r\n"          // the first of equal levels wins
           "0 500 8 8 8 8 8\r\n");         // level 0 never applies
    // Level 50 falls to the first line for 40: 60 minutes less 45 used leaves 15, and 2400 baud
    // picks the third speed, 23. Time never drops below 1, as with 70 used. A baud of 0 counts as
    // 300, while 14400 has no column and leaves 7777.
    struct row {
        uint16_t level, baud, used, time, speed;
    } rows[] = {
        {50, 2400, 0, 60, 23},  {50, 2400, 45, 15, 23}, {50, 2400, 70, 1, 23}, {50, 2400, 60, 1, 23},
        {40, 0, 0, 60, 21},     {40, 300, 0, 60, 21},   {40, 1200, 0, 60, 22}, {40, 4800, 0, 60, 24},
        {40, 9600, 0, 60, 25},  {40, 14400, 0, 60, 7777}, {65535, 9600, 0, 90, 15}, {10, 2400, 0, 30, 3},
        {9, 2400, 0, 1, 7777},  {0, 2400, 0, 1, 7777},
    };
    for (const row& r : rows) {
        const auto& d = apply(r.level, r.baud, r.used);
        SCOPED_TRACE("level " + std::to_string(r.level) + " at " + std::to_string(r.baud));
        EXPECT_EQ(+d.SecurityLevel, r.level);
        EXPECT_EQ(+d.TimeLeft, r.time);
        EXPECT_EQ(+d.SpeedLimit, r.speed);
    }
}

TEST_F(Limits, ShortLinesRepeatTheirLastNumber) {
    // Level 150 uses the line for 100, whose daily 90 also serves as every speed. With "100"
    // alone, the level itself becomes both the time and the speed.
    limits("100 90\r\n200 120 5 6\r\n");
    for (uint16_t baud : {0, 300, 1200, 2400, 4800, 9600}) EXPECT_EQ(+apply(150, baud).SpeedLimit, 90);
    EXPECT_EQ(+apply(150).TimeLeft, 90);
    EXPECT_EQ(+apply(200, 1200).SpeedLimit, 6);
    EXPECT_EQ(+apply(200, 9600).SpeedLimit, 6);
    EXPECT_EQ(+apply(200, 300).SpeedLimit, 5);
    limits("100\r\n");
    EXPECT_EQ(+apply(100).TimeLeft, 100);
    EXPECT_EQ(+apply(100).SpeedLimit, 100);
}

TEST_F(Limits, DamagedLines) {
    // Numbers wrap at 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. Unreadable ones count
    // as 0, which as a daily time ends up as 1 minute. The last row passes its length because the
    // text starts with a zero byte.
    struct row {
        std::string file;
        uint16_t time, speed;
    } rows[] = {
        {"100\t90 1 2 3 4 5\r\n", 1, 7777},                    // a tab separates nothing: no level
        {"100 \t90 1 2 3 4 5\r\n", 90, 3},                     // a blank before the tab does
        {"\t100 90 1 2 3 4 5\t\r\n", 90, 3},                   // tabs around the line are trimmed
        {"99999999999 90 1 2 3\r\n", 1, 7777},                 // not a number: level 0
        {"100 99999999999 1 2 3\r\n", 1, 3},                   // daily 0
        {"100 70000 1 2 3\r\n", 4464, 3},                      // kept to 16 bits
        {"100 -1 1 2 3\r\n", 65535, 3},
        {"level daily\r\nabc 30\r\n", 1, 7777},
        {"100 sixty 1 2 3\r\n", 1, 3},
        {"; nothing but a comment\r\n\r\n   \r\n", 1, 7777},
        {"", 1, 7777},
        {"100 90 " + std::string(10000, '7') + "\r\n150 60\r\n", 60, 60},
        {std::string("\x00\xFF\x80 junk\x1A" "100 90", 16), 1, 7777},
    };
    for (const row& r : rows) {
        limits(r.file);
        const auto& d = apply(150);
        SCOPED_TRACE(r.file.substr(0, 40));
        EXPECT_EQ(+d.TimeLeft, r.time);
        EXPECT_EQ(+d.SpeedLimit, r.speed);
        EXPECT_EQ(+d.SecurityLevel, 150);
    }
}

TEST_F(Limits, MissingFileChangesOnlyTheLevel) {
    // No file was written, so time and speed keep their starting values; an empty file, by
    // contrast, cuts the time to 1.
    const auto& d = apply(250);
    EXPECT_EQ(+d.SecurityLevel, 250);
    EXPECT_EQ(+d.TimeLeft, 999);
    EXPECT_EQ(+d.SpeedLimit, 7777);
}

TEST_F(Limits, TheStandInBbsLimits) {
    MAKE_SYSTEM();
    EXPECT_EQ(+apply(50, 2400, 15).TimeLeft, 30);
    EXPECT_EQ(+apply(50, 2400, 15).SpeedLimit, 400);
    EXPECT_EQ(+apply(100, 0, 15).SpeedLimit, 500);
    // 40000 does not fit a signed 16-bit number, so this fails if levels are ever compared as
    // signed.
    EXPECT_EQ(+apply(40000, 9600, 0).SpeedLimit, 9999);
}

}  // namespace

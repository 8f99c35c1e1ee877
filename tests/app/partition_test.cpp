// The partition check as an ANSI caller receives it, the "*" notice and the
// entries that name no drive.
#include <gtest/gtest.h>

#include "app/partition.h"
#include "tests/support/app_call.h"

using namespace velk;

namespace {

using namespace velk_test;

using PartitionCheck = call_fixture;

// Checks what choosing a menu entry sends to an ANSI caller, with made-up disks and simulated time
// in place of real ones. Each test passes an entry's value to select_partition and compares the
// bytes sent. A capital drive letter draws the box with its sizes and waits for Enter, "*" shows a
// notice for about a second, and the other values tried leave a cleared screen.
const std::string esc = "\x1b";
// The colon is backed over and blanked, so it leaves nothing behind; the colour is set before the
// screen is cleared.
const std::string clear_screen = ":\b \b" + esc + "[0;36m" + esc + "[2J" + esc + "[H";

// A row is 49 columns wide: four borders and gaps of 15, 16 and 14. Drawn from column 12, the
// borders fall on columns 12, 28, 45 and 60, and the headings at 14, 30 and 47 start two columns
// after a border.
std::string box_row(char l, char line, char mid, char r) {
    return std::string(1, l) + std::string(15, line) + mid + std::string(16, line) + mid +
           std::string(14, line) + r + "\r\n";
}

TEST_F(PartitionCheck, AnAnsiCallerGetsTheBoxByteForByte) {
    start();
    // Sizes past 32 bits: 5 TB in all, about 1.2 GB free.
    platform::sim.disks[4] = {5'000'000'000'000, 1'234'567'890};
    // Without the scripted Enter nothing would answer the prompt that closes the check.
    play({{"Press RETURN 2 go on ", "\r"}});
    uint64_t began = platform::sim.elapsed_ms;
    app::select_partition("D");

    std::string expected = clear_screen;
    expected += esc + "[3;12H" + box_row('\xDA', '\xC4', '\xC2', '\xBF');
    // The line end returns the cursor to column 1, so moving 11 to the right brings it back to
    // column 12.
    expected += esc + "[11C" + box_row('\xB3', ' ', '\xB3', '\xB3');
    expected += esc + "[11C" + box_row('\xC3', '\xC4', '\xC5', '\xB4');
    expected += esc + "[11C" + box_row('\xB3', ' ', '\xB3', '\xB3');
    expected += esc + "[11C" + box_row('\xC0', '\xC4', '\xC1', '\xD9');
    expected += esc + "[1;33m";
    expected += esc + "[4;14HName of drive\r\n";
    expected += esc + "[4;30HTotal size(KB)\r\n";
    expected += esc + "[4;47HKBs left\r\n";
    expected += esc + "[31m" + esc + "[6;16HD:\r\n";
    expected += esc + "[9;12H" + esc + "[37m>" + esc + "[32m";
    // Ten light blocks are laid first, then the cursor goes back ten columns and the dark ones
    // cover them.
    expected += std::string(10, '\xB0') + esc + "[10D" + std::string(10, '\xB2');
    // 5,000,000,000,000 / 1024 is exactly 4882812500, itself too big for 32 bits. The free space,
    // 1,234,567,890 / 1024, is rounded down to 1205632.
    expected += esc + "[6;30H" + esc + "[0;31m4882812500\r\n";
    expected += esc + "[6;47H1205632\r\n";
    expected += esc + "[1;36m";
    expected += esc + "[19;5H" + esc + "[0;32mPress RETURN 2 go on ";
    expected += "\r\n";     // the echo of Enter
    EXPECT_EQ(platform::sim.sent, expected);

    // The bar's plain pauses: 150 ms, then the ten of the dark blocks.
    EXPECT_GE(platform::sim.elapsed_ms - began, 1720u);
    EXPECT_NE(read_file(log_path()).find("\xFE VELK . User Checked some drive .\xFE"),
              std::string::npos);
}

TEST_F(PartitionCheck, ADriveThatIsNotThereShowsZero) {
    start();
    play({{"Press RETURN 2 go on ", "\r"}});
    app::select_partition("Z");
    EXPECT_NE(platform::sim.sent.find(esc + "[0;31m0\r\n" + esc + "[6;47H0\r\n"), std::string::npos);
}

TEST_F(PartitionCheck, EntriesWithoutADriveLetterShowOnlyTheClearedScreen) {
    start();
    // Index 3 is C, counting from A as 1. With that drive present, "c", "C:" and "CD" are turned
    // down for how they are written.
    platform::sim.disks[3] = {1 << 30, 1 << 20};
    // "[" is the character right after "Z", so it tests the upper end of the letter range; "A" and
    // "B" test the lower end.
    for (const char* value : {"c", "A", "B", "C:", "", "CD", "[", "*:"}) {
        // Empties what was sent so far, so the exact comparison covers this value alone.
        platform::sim_take_sent();
        app::select_partition(value);
        EXPECT_EQ(platform::sim.sent, clear_screen) << value;
        EXPECT_EQ(app::chosen_drive().number, 0) << value;
    }
}

TEST_F(PartitionCheck, AStarEntryShowsTheNoticeForASecondEachTime) {
    start();
    for (int i = 0; i < 3; ++i) {
        platform::sim_take_sent();
        uint64_t began = platform::sim.elapsed_ms;
        app::select_partition("*");
        EXPECT_NE(platform::sim.sent.find("This function is no available !!!\r\n"), std::string::npos);
        EXPECT_NE(platform::sim.sent.find(esc + "[31mBecause your sysop did not define that one.\r\n"),
                  std::string::npos);
        // 1010 ms are 18 clock ticks of about 55 ms; the first one may have
        // begun already.
        EXPECT_NEAR(static_cast<double>(platform::sim.elapsed_ms - began), 18 * 54.925, 55.0);
    }
}

}  // namespace

// The BBS's ^F and ^K codes and action bytes in output.
#include <filesystem>
#include <fstream>

#include "tests/support/term_call.h"

using namespace velk;

using namespace velk_test;

namespace {

// Each case checks only its own text, because sent() hands over what went out since it was last
// asked. The code literals are split after the prefix since A, C and similar letters are hex
// digits and would otherwise join the escape. The password shows as six asterisks.
TEST_F(term_test, CallerDataCodes) {
    bbs::exitinfo_image& e = bbs::session().d;
    e.UserName.set("Joe Caller");
    e.Password.set("secret");
    e.Handle.set("JC");
    e.SecurityLevel = 100;
    e.DownloadFiles = 9;
    e.UploadFiles = 2;
    e.DownloadKB = 100;
    e.UploadKB = 65535;
    // 0x05 sets bits 0 and 2, and the lowest bit is shown leftmost: X-X-----.
    e.FlagsA = 0x05;
    e.Attribute = 0x08;
    struct {
        std::string_view code, text;
    } cases[] = {
        {"\x06" "A", "Joe Caller"}, {"\x06" "a", "Joe Caller"}, {"\x06" "W", "Joe"},
        {"\x06" "C", "******"},     {"\x06" "O", "100"},        {"\x06" "3", "JC"},
        {"\x06" "?", "3"},          {"\x06" "@", "0"},          {"\x06" "H", "X-X-----"},
        {"\x06" "X", "ON "},        {"\x06" "Y", "OFF"},        {"\x06" "7", ""},
        {"\x06" ":", ""},           {"\x06" ">", "Nobody"},     {"\x0b" "N", "00"},
        {"\x0b" "W", "1"},          {"\x0b" "q", ""},
    };
    for (const auto& c : cases) {
        term::write(c.code);
        EXPECT_EQ(sent(), c.text) << int(c.code[1]);
    }
    // With no space to cut at, w gives the whole name.
    e.UserName.set("Single");
    term::write("\x06w");
    EXPECT_EQ(sent(), "Single");
}

TEST_F(term_test, WeekdayCodes) {
    // A fixed date keeps the expected weekday independent of the day the test runs.
    platform::sim_set_date(2000, 1, 2);  // a Sunday
    term::write("\x0bG \x0bS");
    EXPECT_EQ(sent(), "Sunday Sun");
}

// The ^F prefix must be remembered between writes: the A completes it and gives Ann, while the y
// after it is plain text.
TEST_F(term_test, CodeAtTheEndOfAWriteAppliesToTheNext) {
    bbs::session().d.UserName.set("Ann");
    term::write("x\x06");
    term::write("Ay");
    EXPECT_EQ(sent(), "xAnny");
}

TEST_F(term_test, ColourAndPromptCollectors) {
    // ^K[ takes two hex digits as an attribute. 1F differs from grey on black only in bold and a
    // blue background, hence 1;44. Digits that are not hex, as in zz, give 0.
    term::write("\x0b[1F");
    EXPECT_EQ(term::current_attribute(), 0x1F);
    EXPECT_EQ(sent(), "\x1b[1;44m");
    term::write("\x0b[zz");
    EXPECT_EQ(term::current_attribute(), 0x00);
    // The three characters are taken even when they are codes themselves.
    term::write("\x0b]069`\x0b]`\x06" "A!");
    EXPECT_NE(sent().find("Sysop breaking in for a chat:`"), std::string::npos);
}

TEST_F(term_test, ActionBytes) {
    // ^A waits for Enter and swallows the x before it, so the key queue must end empty. ^Z is
    // dropped, and ^G reaches the caller without taking a screen cell.
    platform::sim_push_keys("x\r");
    term::write("a\x01" "b\x1a" "c\x07");
    EXPECT_EQ(sent(), "abc\x07");
    EXPECT_EQ(row_text(1), "abc");
    EXPECT_TRUE(platform::sim.keys.empty());
    const uint64_t before = platform::sim.elapsed_ms;
    term::write("\x17");
    EXPECT_GE(platform::sim.elapsed_ms - before, 900u);
}

TEST_F(term_test, HangUpCodeLowersDtrUnlessLocal) {
    // The local case comes first because DTR has to be still up for it to prove anything.
    term::terminal().local = true;
    term::write("\x0bX");
    EXPECT_TRUE(platform::sim.dtr);
    term::terminal().local = false;
    term::write("\x0bx");
    EXPECT_FALSE(platform::sim.dtr);
}

TEST_F(term_test, ClearToEndOfLineCode) {
    // The cursor is put on column 3, so the clear takes c to f and leaves ab.
    term::write("abcdef\x1b[1;3H\x0b\\");
    EXPECT_EQ(row_text(1), "ab");
    EXPECT_NE(sent().find("\x1b[K"), std::string::npos);
}

TEST_F(term_test, MessageBaseFiles) {
    const std::filesystem::path dir = scratch_dir("velk_msgbase");
    std::filesystem::create_directories(dir);
    bbs::config().c.MsgBasePath.set(dir.string());
    // While the files do not exist, each code counts as 0.
    term::write("\x0b" "C\x0b" "D\x0b" "E|\x0bH");
    EXPECT_EQ(sent(), "000|0");
    {
        // Three little-endian words: 1, 258 (02 01) and 3. C shows the third, D the first and E
        // the second. The length is passed because the data holds zero bytes.
        std::ofstream(dir / "MSGINFO.BBS", std::ios::binary).write("\x01\x00\x02\x01\x03\x00", 6);
        // 158 * 3 + 10 bytes make three whole records, and the partial one is not counted. The
        // enclosing block closes the stream, so the data is on disk before the codes read it.
        std::ofstream users(dir / "USERS.BBS", std::ios::binary);
        users << std::string(158 * 3 + 10, '\0');
    }
    term::write("\x0b" "C \x0b" "D \x0b" "E|\x0bH");
    EXPECT_EQ(sent(), "3 1 258|3");
    std::filesystem::remove_all(dir);
}

TEST_F(term_test, RepeatChar) {
    term::term_repeat_char('-', 5);
    EXPECT_EQ(sent(), "-----");
    fresh_door(emulation::avatar);
    // AVATAR packs a run as ^Y, character, count. Two = signs are shorter sent plainly than as
    // those three bytes, and a count of 0 sends nothing.
    term::term_repeat_char('-', 5);
    term::term_repeat_char('=', 2);
    term::term_repeat_char('+', 0);
    EXPECT_EQ(sent(), std::string("\x19-\x05==", 5));
    EXPECT_EQ(row_text(1), "-----==");
}

}  // namespace

// The split-screen chat: layout, keys, wrap, both kinds of scrolling, and
// the caller's screen matching the local one key by key.
#include "caller_screen.h"
#include "tests/support/chat_call.h"
#include "door/hotkeys.h"
#include "pc/scan_codes.h"

using namespace velk;

namespace chat_test {
namespace {

using platform::scan_del, platform::scan_down, platform::scan_end, platform::scan_home, platform::scan_ins,
    platform::scan_left, platform::scan_right, platform::scan_up;

// A row of a screen as typed: without its trailing blanks.
std::string words(const screen& sc, int row) {
    std::string s;
    for (int x = 0; x < 80; ++x) s += char(sc[row - 1][x].ch);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

std::vector<step> repeat(const step& s, int n) { return std::vector<step>(n, s); }

const step caller_up{false, "\x1B[A"};
const step caller_left{false, "\x1B[D"};
const step caller_home{false, "\x1B[H"};
const step caller_del{false, "\x07"};  // ^G: the caller's Del
const step caller_ins{false, "\x16"};
const step caller_bs{false, "\b"};
const step caller_enter{false, "\r"};
const step sysop_enter{true, "\r"};

// Runs the split chat with the steps and keeps the local screen seen before
// each of them (the last one after the final step).
class SplitChat : public ChatScenario {
protected:
    std::vector<screen> local_before;
    std::vector<size_t> sent_before;

    void run(std::vector<step> steps) {
        play(steps + std::vector<step>{sysop_esc}, [this] {
            local_before.push_back(local_screen());
            sent_before.push_back(platform::sim.sent.size());
        });
        EXPECT_EQ(chat::split_chat(), chat::chat_over);
    }
    // The local screen just before the final ESC.
    const screen& last() { return local_before.back(); }
    std::string row_words(int row) { return words(last(), row); }
};

TEST_F(SplitChat, LayoutForTheFullScreenAndAShorterOne) {
    for (int length : {24, 20}) {
        term::terminal().screen_length = static_cast<uint16_t>(length);
        local_before.clear();
        run(sysop_types("me") + caller_types("you"));
        int caller_bar = length == 24 ? 12 : 11;
        auto text = [&](int row, int n) {
            std::string s;
            for (int x = 0; x < n; ++x) s += char(last()[row - 1][x].ch);
            return s;
        };
        EXPECT_EQ(text(1, 10), "Vera Sysop");
        EXPECT_EQ(last()[0][0].attr, 112);
        EXPECT_EQ(last()[0][79].attr, 112);  // the bar runs to the right edge
        EXPECT_EQ(text(caller_bar, 10), "Ada Caller");
        EXPECT_EQ(last()[caller_bar - 1][79].attr, 112);
        EXPECT_EQ(text(2, 2), "me");
        EXPECT_EQ(last()[1][0].attr, 3);
        EXPECT_EQ(text(caller_bar + 1, 3), "you");
    }
}

TEST_F(SplitChat, InsertMarkOnTheBar) {
    run({sysop_scan(scan_ins), sysop_scan(scan_ins), caller_ins});
    std::string marks;
    for (const screen& sc : local_before) marks += std::string{char(sc[0][74].ch), char(sc[11][74].ch), '|'};
    EXPECT_EQ(marks, "  |I |  | I|");
    EXPECT_EQ(last()[11][74].attr, 112);
}

TEST_F(SplitChat, EndRightAndTheSeventyNinthCharacter) {
    // End goes just after the last non-blank; Right stops at column 79 of
    // the screen, where the next character wraps the line.
    run(caller_types("ab cd") + std::vector<step>{caller_home, {false, "\x1B[K"}} + caller_types("!") +
        repeat({false, "\x1B[C"}, 90) + caller_types("z"));
    std::string first = row_words(13);
    EXPECT_EQ(first, "ab cd!");
    EXPECT_EQ(row_words(14), "z");
}

TEST_F(SplitChat, WrapCarriesTheWordAndLongWordsBreak) {
    std::string words;
    while (words.size() < 70) words += "word ";  // 70 characters
    run(sysop_types(words + "carried") + sysop_types(std::string(85, 'x')));
    EXPECT_EQ(row_words(2), words.substr(0, 69));
    EXPECT_EQ(row_words(3), "carried" + std::string(72, 'x'));
    EXPECT_EQ(row_words(4), std::string(13, 'x'));
}

TEST_F(SplitChat, ArrowsMoveTheCursorWithoutTouchingTheCallersTime) {
    uint16_t before = bbs::session().d.TimeLeft;
    run(sysop_types("one\rtwo") + std::vector<step>{sysop_scan(scan_up), sysop_scan(scan_up)} +
        sysop_types("X") + std::vector<step>{sysop_scan(scan_down)} + sysop_types("Y"));
    EXPECT_EQ(int{bbs::session().d.TimeLeft}, before);
    EXPECT_EQ(row_words(2), "oneX");
    EXPECT_EQ(row_words(3), "two Y");
    EXPECT_EQ(supervise::hot_key_table()[scan_up], door::hk_time_up);
    EXPECT_EQ(supervise::hot_key_table()[scan_down], door::hk_time_down);
}

TEST_F(SplitChat, AnsiCallerWindowScrollsByFiveLines) {
    std::vector<step> lines;
    for (int i = 0; i < 7; ++i) lines = lines + caller_types("line" + std::to_string(i) + "\r");
    run(lines + repeat(caller_enter, 4) + caller_types("after"));
    // The eleventh Enter went past the bottom: lines 5 to 10 moved to the top.
    EXPECT_EQ(row_words(13), "line5");
    EXPECT_EQ(row_words(14), "line6");
    EXPECT_EQ(row_words(15), "");
    EXPECT_EQ(row_words(19), "after");
    EXPECT_EQ(row_words(23), "");
}

TEST_F(SplitChat, AvatarCallerWindowScrollsByOneLine) {
    emulation(caller_emulation::avatar);
    std::vector<step> lines;
    for (int i = 0; i < 11; ++i) lines = lines + caller_types("line" + std::to_string(i) + "\r");
    run(lines + caller_types("after"));
    // Scroll the area of rows 13 to 23, columns 1 to 80, up by one line.
    EXPECT_EQ(count_of(platform::sim.sent, "\x16\x0A\x01\x0D\x01\x17\x50"), 1u);
    EXPECT_EQ(row_words(13), "line1");
    EXPECT_EQ(row_words(22), "line10");
    EXPECT_EQ(row_words(23), "after");
}

TEST_F(SplitChat, AvatarEditingUsesTheAvatarCommands) {
    emulation(caller_emulation::avatar);
    run(sysop_types("abcd") + std::vector<step>{sysop_scan(scan_home), sysop_scan(scan_del),
                                                sysop_scan(scan_ins)} +
        sysop_types("XY") + std::vector<step>{sysop_scan(scan_end)} + sysop_types("\b"));
    const std::string& sent = platform::sim.sent;
    EXPECT_NE(sent.find("\x16\x0E"), std::string::npos);         // Del
    EXPECT_NE(sent.find("\x16\x09X"), std::string::npos);        // insert X
    EXPECT_EQ(row_words(2), "XYbc");
}

// Both screens, at the end, showing just what the window records hold.
class SplitChatOnBoth : public SplitChat, public ::testing::WithParamInterface<caller_emulation> {
protected:
    void SetUp() override {
        SplitChat::SetUp();
        emulation(GetParam());
    }
    void expect_caller_sees_the_same() {
        if (!pyte_available()) return;
        auto caller = render(platform::sim.sent, {sent_before.back()}, GetParam() == caller_emulation::avatar);
        ASSERT_TRUE(caller) << "the terminal emulator did not run";
        EXPECT_EQ(difference(caller->back(), last()), "");
    }
};

TEST_P(SplitChatOnBoth, InsertLeavesNothingOfTheCharacterThatFallsOff) {
    // A full line with a blank before its last character: inserting pushes
    // that character off the line. It must not stay behind in column 79
    // (written from the line's text) or column 80 (an AVATAR terminal shifts
    // the whole row), from where a Del would pull it back into the line.
    run(sysop_types(std::string(79, 'x')) +
        std::vector<step>{sysop_scan(scan_up)} + repeat(sysop_scan(scan_right), 77) + sysop_types(" ") +
        std::vector<step>{sysop_scan(scan_home), sysop_scan(scan_ins)} + sysop_types("Y") +
        std::vector<step>{sysop_scan(scan_ins), sysop_scan(scan_home), sysop_scan(scan_del)});
    EXPECT_EQ(row_words(2), std::string(77, 'x'));
    expect_caller_sees_the_same();
}

TEST_P(SplitChatOnBoth, CarriedWordClearsTheOlderTextOfTheNextLine) {
    // The sysop goes back up to the first line and writes it full: the
    // carried word takes the place of the second line's old text.
    std::string words;
    while (words.size() < 70) words += "word ";
    run(sysop_types("\rolder text on the second line") +
        std::vector<step>{sysop_scan(scan_up), sysop_scan(scan_home)} + sysop_types(words + "carried!!"));
    EXPECT_EQ(row_words(2), words.substr(0, 69));
    EXPECT_EQ(row_words(3), "carried!!");
    expect_caller_sees_the_same();
}

INSTANTIATE_TEST_SUITE_P(Callers, SplitChatOnBoth, ansi_and_avatar, ansi_or_avatar_name);

TEST_F(SplitChat, SmallScreenLengthKeepsTheCursorInTheWindow) {
    // No screen length at all (0) is laid out as twelve rows: the caller's
    // window is rows 8 to 12.
    term::terminal().screen_length = 0;
    run(repeat(caller_enter, 23) + caller_types("low") + repeat(sysop_enter, 17) + sysop_types("top"));
    for (int row = 13; row <= 23; ++row) EXPECT_EQ(row_words(row), "") << row;
    EXPECT_EQ(row_words(7).substr(0, 10), "Ada Caller");
    bool low = false, top = false;
    for (int row = 8; row <= 12; ++row) low = low || row_words(row) == "low";
    for (int row = 2; row <= 5; ++row) top = top || row_words(row) == "top";
    EXPECT_TRUE(low);
    EXPECT_TRUE(top);
}

class SplitChatBothEmulations : public SplitChat,
                                public ::testing::WithParamInterface<caller_emulation> {};

TEST_P(SplitChatBothEmulations, CallerScreenMatchesTheLocalScreenAfterEveryKey) {
    if (!pyte_available()) GTEST_SKIP() << "python3-pyte is not installed";
    const bool avatar = GetParam() == caller_emulation::avatar;
    emulation(GetParam());
    std::string sysop_words = "Hello there, this is the sysop typing a long line that will wrap around";
    std::vector<step> talk =
        sysop_types("Hello") + std::vector<step>{{false, "\x1B"}, {false, "\x13"}} +  // caller's ESC, Ctrl-S
        caller_types("hi sysop") + std::vector<step>{sysop_scan(scan_home),
                                                                           sysop_scan(scan_ins)} +
        sysop_types("Oh, ") + std::vector<step>{sysop_scan(scan_ins), sysop_scan(scan_end)} +
        caller_types(" how are you") + repeat(caller_left, 4) +
        std::vector<step>{caller_del, caller_del, caller_bs} + caller_types("!") +
        std::vector<step>{sysop_enter} + sysop_types(sysop_words + " nicely") +
        std::vector<step>{sysop_scan(scan_left), sysop_scan(scan_del), sysop_scan(scan_home), caller_ins,
                          caller_home} +
        caller_types("Ins: ") + std::vector<step>{caller_ins} + repeat(caller_enter, 12) +
        caller_types("after the scroll") + std::vector<step>{caller_up, caller_up} + caller_types("up") +
        repeat(sysop_enter, 9) + sysop_types("sysop scrolled") +
        std::vector<step>{sysop_scan(scan_up), sysop_scan(scan_right), sysop_scan(scan_down),
                          sysop_scan(scan_end), {true, "\x07"}} +
        caller_types(std::string(90, 'w'));
    run(talk);
    ASSERT_EQ(local_before.size(), talk.size() + 1);
    auto caller = render(platform::sim.sent, sent_before, avatar);
    ASSERT_TRUE(caller) << "the terminal emulator did not run";
    for (size_t i = 0; i < local_before.size(); ++i) {
        std::string diff = difference((*caller)[i], local_before[i]);
        ASSERT_EQ(diff, "") << "after " << i << " keys";
    }
    // The conversation is really on both screens.
    bool inserted = false;
    for (const screen& sc : *caller) inserted = inserted || words(sc, 2) == "Oh, Hello";
    EXPECT_TRUE(inserted);
    EXPECT_EQ(words(caller->back(), 12).substr(0, 10), "Ada Caller");
}

INSTANTIATE_TEST_SUITE_P(Callers, SplitChatBothEmulations, ansi_and_avatar, ansi_or_avatar_name);

}  // namespace
}  // namespace chat_test

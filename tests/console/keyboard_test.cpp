// Decoding the sysop terminal's bytes into PC keys.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "console/sysop_keyboard.h"
#include "tests/support/slot_override.h"

using namespace velk;

using namespace platform;

namespace {

pc_key ch(uint8_t c) {
    return {c, 0, false};
}
pc_key ext(uint8_t scan, bool shift = false) {
    return {0, scan, shift};
}

std::vector<pc_key> decode_all(std::string_view bytes, bool flush = true) {
    std::vector<pc_key> keys;
    size_t used = decode_keys(bytes, flush, keys);
    EXPECT_EQ(used, bytes.size()) << "left undecoded";
    return keys;
}

TEST(KeyDecoder, Table) {
    struct {
        std::string bytes;
        std::vector<pc_key> keys;
    } cases[] = {
        {"aZ~ ", {ch('a'), ch('Z'), ch('~'), ch(' ')}},
        {"\r", {ch(13)}},
        {"\x7f\b", {ch(8), ch(8)}},
        {"\033", {ch(27)}},  // lone ESC once the wait is over
        {"\033\033", {ch(27), ch(27)}},
        {"\033q\033w\033e\033r\033t\033y\033u\033i\033o\033p",
         {ext(16), ext(17), ext(18), ext(19), ext(20), ext(21), ext(22), ext(23), ext(24), ext(25)}},
        {"\033a\033s\033" "d\033" "f\033g\033h\033j\033k\033l",
         {ext(30), ext(31), ext(32), ext(33), ext(34), ext(35), ext(36), ext(37), ext(38)}},
        {"\033z\033x\033" "c\033v\033" "b\033n\033m", {ext(44), ext(45), ext(46), ext(47), ext(48), ext(49), ext(50)}},
        {"\033C\033H", {ext(46, true), ext(35, true)}},  // ALT + Shift
        // F1-F10: xterm, VT220, Linux console.
        {"\033OP\033OQ\033OR\033OS\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~",
         {ext(59), ext(60), ext(61), ext(62), ext(63), ext(64), ext(65), ext(66), ext(67), ext(68)}},
        {"\033[11~\033[12~\033[13~\033[14~", {ext(59), ext(60), ext(61), ext(62)}},
        {"\033[[A\033[[B\033[[C\033[[D\033[[E", {ext(59), ext(60), ext(61), ext(62), ext(63)}},
        // Cursor keys in both modes, the editing keys.
        {"\033[A\033[B\033[D\033[C\033OA\033OB\033OD\033OC",
         {ext(72), ext(80), ext(75), ext(77), ext(72), ext(80), ext(75), ext(77)}},
        {"\033[H\033[F\033OH\033OF\033[1~\033[4~\033[7~\033[8~",
         {ext(71), ext(79), ext(71), ext(79), ext(71), ext(79), ext(71), ext(79)}},
        {"\033[5~\033[6~\033[2~\033[3~", {ext(73), ext(81), ext(82), ext(83)}},
        {"\033[1;2A\033[3;5~", {ext(72, true), ext(83)}},  // modifiers: Shift reported
        // Unknown sequences vanish whole; ESC before a non-letter is the ESC key.
        {"\033[99~x\033[200hy\033OZz", {ch('x'), ch('y'), ch('z')}},
        {"\0331", {ch(27), ch('1')}},
        // Typed non-ASCII characters become code page 437 bytes.
        {"\xc3\xa9\xe2\x96\x91\xe2\x82\xac", {ch(0x82), ch(0xB0)}},  // é, light shade; no euro
        {std::string("\0a", 2), {ch('a')}},
    };
    for (const auto& k : cases) EXPECT_EQ(decode_all(k.bytes), k.keys) << "bytes: " << testing::PrintToString(k.bytes);
}

TEST(KeyDecoder, IncompleteSequencesWaitUntilFlushed) {
    for (std::string part : {"\033", "\033[", "\033[1", "\033[1;", "\033O", "\033[[", "\xe2\x96"}) {
        std::vector<pc_key> keys;
        std::string bytes = "k" + part;
        EXPECT_EQ(decode_keys(bytes, false, keys), 1u) << testing::PrintToString(part);
        EXPECT_EQ(keys, std::vector<pc_key>{ch('k')});
    }
    // The rest of a split sequence completes it.
    std::vector<pc_key> keys;
    EXPECT_EQ(decode_keys("\033[2", false, keys), 0u);
    EXPECT_EQ(decode_keys("\033[21~", false, keys), 5u);
    EXPECT_EQ(keys, std::vector<pc_key>{ext(68)});
    // Flushed: a lone ESC is the ESC key and what followed counts on its own.
    EXPECT_EQ(decode_all("\033[", true), (std::vector<pc_key>{ch(27), ch('[')}));
}

// The sysop's terminal and a controlling console typing at the same moment:
// each one's unfinished sequence waits apart, so neither completes the
// other's, and the finished keys queue in the order they were finished.
struct TwoKeyboards : ::testing::Test {
    test_support::slot_override<keyboard_state> fresh{keyboard, keyboard_state{}};
    std::vector<pc_key> queued() const { return {keyboard.keys.begin(), keyboard.keys.end()}; }
    // Waits out the lone-ESC time of whatever is pending (bounded), letting
    // the keyboard flush each source when its time is up.
    void flush_when_due() {
        for (int i = 0; i < 20 && keyboard_flush_due_ms() >= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(keyboard_flush_due_ms()));
            keyboard_take_input();
        }
    }
};

TEST_F(TwoKeyboards, HalfSequencesFromBothNeverMix) {
    constexpr key_source term = key_source::terminal, cons = key_source::console;
    struct {
        const char* what;
        std::vector<std::pair<key_source, std::string>> typed;
        std::vector<pc_key> at_once, after_the_wait;
    } cases[] = {
        {"cursor up and F1 byte by byte",
         {{term, "\033["}, {cons, "\033O"}, {term, "A"}, {cons, "P"}},
         {ext(72), ext(59)},
         {ext(72), ext(59)}},
        {"a lone ESC here and a q there are no ALT-Q",
         {{term, "\033"}, {cons, "q"}},
         {ch('q')},
         {ch('q'), ch(27)}},
        {"the console finishes first",
         {{cons, "\033[2"}, {term, "\033[1"}, {cons, "1~"}, {term, "~"}},
         {ext(68), ext(71)},
         {ext(68), ext(71)}},
        {"a UTF-8 character split by a letter",
         {{term, "\xe2\x96"}, {cons, "a"}, {term, "\x91"}},
         {ch('a'), ch(0xB0)},
         {ch('a'), ch(0xB0)}},
        {"both leave an ESC",
         {{cons, "\033"}, {term, "x\033"}},
         {ch('x')},
         {ch('x'), ch(27), ch(27)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::slot_override<keyboard_state> fresh_case(keyboard, keyboard_state{});
        for (const auto& [from, bytes] : c.typed) keyboard_feed(from, bytes);
        EXPECT_EQ(queued(), c.at_once);
        flush_when_due();
        EXPECT_EQ(queued(), c.after_the_wait);
        EXPECT_EQ(keyboard_flush_due_ms(), -1);
    }
}

// One source's keys do not put off the lone ESC the other one waits with.
TEST_F(TwoKeyboards, TheOtherSourceDoesNotDelayALoneEsc) {
    keyboard_feed(key_source::terminal, "\033");
    const int due = keyboard_flush_due_ms();
    EXPECT_GE(due, 0);
    EXPECT_LE(due, static_cast<int>(lone_esc_ms));
    keyboard_feed(key_source::console, "\033[1");
    keyboard_feed(key_source::console, ";2A");
    EXPECT_LE(keyboard_flush_due_ms(), due);
    flush_when_due();
    EXPECT_EQ(queued(), (std::vector<pc_key>{ext(72, true), ch(27)}));
}

}  // namespace

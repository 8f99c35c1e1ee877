// The line chat: wrapping with the carried word, the keys each side may use,
// and the capture file.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "tests/support/chat_call.h"
#include "bbs/date_format.h"
#include "common/text.h"

using namespace velk;

namespace chat_test {
namespace {

// These tests script keystrokes for the sysop and the caller with play, run chat::chat_enter, and
// then check what the chat left behind: the bytes in platform::sim.sent, the capture file on disk,
// or the cells of the local screen. The script has to be queued first, because chat_enter consumes
// it, and each one ends with sysop_esc so that the call returns. The fixture starts from a plain
// caller, which gets the line chat without colour codes, so chat_text can be compared byte for
// byte.
class LineChat : public ChatScenario {
protected:
    void SetUp() override {
        ChatScenario::SetUp();
        emulation(caller_emulation::plain);
    }
    // The caller's bytes from the chat's banner to its end text.
    std::string chat_text() {
        const std::string& sent = platform::sim.sent;
        const std::string banner = "Sysop breaking in for a chat:\r\n", end = "Sysop chat mode ended\r\n";
        size_t start = sent.find(banner);
        // Searching from the banner skips an end text sent earlier. Without a banner, start is
        // npos and this search fails as well.
        size_t stop = sent.find(end, start);
        if (start == std::string::npos || stop == std::string::npos) return "";
        // The banner is cut off but the end text is kept, so expected strings finish with "Sysop
        // chat mode ended".
        return sent.substr(start + banner.size(), stop + end.size() - start - banner.size());
    }
};

TEST_F(LineChat, SecondWordReachingColumn79MovesToTheNextLine) {
    // The letters and the space take columns 1 to 71, "wordy-" 72 to 77 and "lo" 78 and 79. The
    // hyphen is a break point, so just "lo" is carried: it is rubbed out with two
    // backspace-blank-backspace groups and sent again on the next line before "nger".
    std::string first(70, 'a');
    play(sysop_types(first + " wordy-longer") + std::vector<step>{sysop_esc});
    chat::chat_enter();
    // "wordy-" fits; the "o" of "longer" is the 79th character.
    std::string expected = first + " wordy-lo" + "\b \b\b \b" + "\r\n" + "lo" + "nger" +
                           "\r\nSysop chat mode ended\r\n";
    EXPECT_EQ(chat_text(), expected);
}

TEST_F(LineChat, SeventyNineLettersWithoutASpaceEndTheLine) {
    // With no break point there is no word to carry: the 79 letters stay where they are, nothing
    // is rubbed out, and "y" opens the next line.
    std::string letters(79, 'x');
    play(sysop_types(letters + "y") + std::vector<step>{sysop_esc});
    chat::chat_enter();
    EXPECT_EQ(chat_text(), letters + "\r\ny\r\nSysop chat mode ended\r\n");
}

TEST_F(LineChat, KeysThatDoNothing) {
    // The caller's ESC and Ctrl-S do not end the chat; a backquote, Ctrl-S
    // on a plain caller and DEL show nothing; BS on an empty line does nothing.
    play(std::vector<step>{{false, "\x1B"}, {false, "\x13"}, sysop_ctrl_s} + sysop_types("\b`\x7F") +
         caller_types("`ok") + std::vector<step>{sysop_esc});
    chat::chat_enter();
    // "ok" also proves that the chat was still running after the caller's ESC and Ctrl-S.
    EXPECT_EQ(chat_text(), "ok\r\nSysop chat mode ended\r\n");
}

TEST_F(LineChat, ColoursFollowTheSideThatTypes) {
    emulation(caller_emulation::ansi);
    platform::sim.flags.shift = true;  // line chat on an ANSI caller
    play(sysop_types("hi") + caller_types("yo") + sysop_types("!") + std::vector<step>{sysop_esc});
    chat::chat_enter();
    const std::string& sent = platform::sim.sent;
    size_t banner = sent.find("Sysop breaking in for a chat:");
    // The colour code goes out once per change of side, not once per character: a second code
    // between "h" and "i" would break this match.
    EXPECT_NE(sent.find("\x1B[1;31mhi\x1B[0;36myo\x1B[1;31m!", banner), std::string::npos)
        << sent.substr(banner);
}

TEST_F(LineChat, CaptureFileHoldsTheHeaderAndEveryFinishedLine) {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/velk_chat_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/chat.log";
    // The text up to the last space fills 75 columns, so the first "p" of "wrapped" lands in
    // column 79 and the whole word moves down. The space stays at the end of the first line.
    std::string long_line = std::string(65, 'c') + " and then wrapped";  // wraps in "wrapped"
    // Ctrl-A asks for a file name that Enter ends, and a second Ctrl-A closes the file. "before"
    // and "after" fall outside that span and must be absent. The file is closed while "wrapped" is
    // still unfinished, so its line has to be written out at that moment.
    play(sysop_types("before\r") + sysop_types("\x01" + path + "\r") + sysop_types("hello\r") +
         caller_types("caller here\r") + sysop_types(long_line) + sysop_types("\x01") +
         sysop_types("after\r") + std::vector<step>{sysop_esc});
    chat::chat_enter();

    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // The clock moved while the keys were played: the time is checked for
    // its form only.
    std::string text = content.str();
    const size_t at = std::string("\r\n\xFE Logfile opened at ").size();
    // Stops the test here if the text is too short, since the next lines index and replace eight
    // characters from this offset.
    ASSERT_GT(text.size(), at + 8);
    // Offsets 2 and 5 are the separators. The cast matters because isdigit is undefined for
    // negative char values.
    for (size_t i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(std::isdigit(uint8_t(text[at + i]))) << text;
    text.replace(at, 8, "HH:MM:SS");
    std::string expected = "\r\n\xFE Logfile opened at HH:MM:SS on " +
                           bbs::format_date(common::today_text(), 4) + "\r\n" +
                           "\xFE Chatting with user: Ada Caller\r\n" +
                           common::char_string(196, 79) + "\r\n" + "hello\r\ncaller here\r\n" +
                           std::string(65, 'c') + " and then \r\nwrapped\r\n";
    EXPECT_EQ(text, expected);
    // The sysop's notes stay on the local screen.
    EXPECT_EQ(platform::sim.sent.find("Logfile"), std::string::npos);
    // rmdir removes only an empty directory, so the file goes first.
    std::remove(path.c_str());
    rmdir(dir);
}

TEST_F(LineChat, CaptureAppendsToAnExistingFile) {
    char dir[] = "/tmp/velk_chat_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    std::string path = std::string(dir) + "/old.log";
    // The temporary stream is closed at the end of this statement, so the old text is on disk
    // before the chat opens the file.
    std::ofstream(path, std::ios::binary) << "old\r\n";
    play(sysop_types("\x01" + path + "\r") + sysop_types("new") + std::vector<step>{sysop_esc});
    chat::chat_enter();
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    // Five bytes of old text, then the line break that starts the header.
    EXPECT_EQ(content.str().substr(0, 7), "old\r\n\r\n");
    // "new" was typed without Enter: ending the chat finishes the line in the file.
    EXPECT_EQ(content.str().substr(content.str().size() - 5), "new\r\n");
    std::remove(path.c_str());
    rmdir(dir);
}

TEST_F(LineChat, CaptureWithoutANameOrAPlaceIsNotOpened) {
    for (std::string name : {std::string(""), std::string("/nonexistent/dir/x.log")}) {
        platform::crt_clr_scr();
        play(sysop_types("\x01" + name + "\r") + std::vector<step>{sysop_esc});
        chat::chat_enter();
        EXPECT_FALSE(chat::state().capture_open);
    }
}

TEST_F(LineChat, CaptureMessagesForTheSysop) {
    char dir[] = "/tmp/velk_chat_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    const std::string old_log = std::string(dir) + "/old.log", new_log = std::string(dir) + "/new.log";
    std::ofstream(old_log, std::ios::binary) << "old\r\n";
    struct outcome {
        std::string name, message;
    };
    // A name of blanks counts as no name. The other outcomes depend on the disk: old_log was
    // written above, while new_log does not exist until its own round.
    for (const outcome& o : {outcome{"  ", "\xFE CANCELED"}, outcome{old_log, "\xFE Appending to existing logfile."},
                             outcome{new_log, "\xFE Logfile created."},
                             outcome{"/nonexistent/dir/x.log", "\xFE Error creating file."}}) {
        platform::crt_clr_scr();
        std::vector<std::string> rows;  // the local screen just before ESC
        play(sysop_types("hi\x01" + o.name + "\r") + std::vector<step>{sysop_esc}, [&] {
            // The callback runs before each step, so clearing here leaves just the screen seen
            // before the last one, ESC.
            rows.clear();
            for (int y = 0; y < 23; ++y) {
                std::string r;
                for (int x = 0; x < 80; ++x) r += char(platform::cell_char(x, y));
                // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which
                // yields an empty string.
                rows.push_back(r.substr(0, r.find_last_not_of(' ') + 1));
            }
        });
        chat::chat_enter();
        auto at = std::find(rows.begin(), rows.end(), o.message);
        ASSERT_NE(at, rows.end()) << o.message;
        // Each on a line of its own, the name's prompt just above.
        EXPECT_EQ(at[-1].substr(0, 14), "\xFE Logfilename:") << o.message;
        // "hi" had no Enter after it, so this also shows that the prompt starts a new line by
        // itself.
        EXPECT_EQ(at[-2], "hi") << o.message;
    }
    std::remove(old_log.c_str());
    std::remove(new_log.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace chat_test

/*
 * Tests which language file is chosen, how its prompts are read and which built-in texts stand in
 * for it. Each test writes its files into a fresh temporary directory, calls into the language
 * code on a simulated machine, then checks the captured output, the simulated time and the
 * prompts. The choice falls from the caller's language to language 1, then to a default file, then
 * to the built-in texts, with a message at each step down. The LanguageFile tests skip the table
 * and feed whole, damaged or very short files in as the default file.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "bbs/records.h"
#include "bbs/language.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/sim.h"
#include "tests/support/output_redirect.h"
#include "tests/support/ral_file.h"
#include "tests/support/slot_override.h"

using namespace velk;

namespace fs = std::filesystem;

namespace {

std::string said;   // everything written to standard output

void capture(std::string_view s) { said += s; }

// These appear in this order as the choice falls back, so a test joins them to spell out the whole
// expected output. The second stops before the file name, which the test adds.
const std::string msg_retry = "Unable to use requested .RAL file. Trying language 1.\r\n";
const std::string msg_default = "Unable to use language 1. Trying ";
const std::string msg_none = "WARNING: Unable to open any .RAL file. Some text may be suppressed!\r\n";

class Language : public testing::Test {
protected:
    // The open language, the captured text and the environment all outlive a single test, so each
    // is reset here. Without the unsetenv a setting from the shell would replace ENGLISH.RAL as
    // the default name.
    void SetUp() override {
        old_dir = fs::current_path();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/velk-lang-XXXXXX";
        dir = mkdtemp(tmpl);
        fs::current_path(dir);
        bbs::close_language();
        said.clear();
        machine.emplace(platform::pc);
        platform::sim_install();
        output.emplace(capture);
        unsetenv("VELK_DEFAULT_RAL");
    }
    void TearDown() override {
        bbs::close_language();
        output.reset();
        machine.reset();
        unsetenv("VELK_DEFAULT_RAL");
        // The process has to leave the directory before it is deleted; otherwise its current
        // directory would no longer exist, and current_path in the next SetUp would fail.
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    // LANGUAGE.RA with records 1 (English) and 2 (German).
    void two_languages(const std::string& where = "") {
        // Writes the table alone. Each test decides which of the two .RAL files exist, so a
        // missing one can be a case. The prefix is joined to the name as it is, so it needs its
        // own trailing slash.
        ral_file::write(where + "LANGUAGE.RA", ral_file::record("English", "ENGLISH.RAL", "C:\\RA\\TXT\\") +
                                                   ral_file::record("Deutsch", "GERMAN.RAL", "C:\\RA\\GER\\"));
    }
    fs::path dir, old_dir;
    std::optional<test_support::output_redirect> output;
    std::optional<test_support::slot_override<platform::pc_slots>> machine;
};

TEST_F(Language, CallersLanguageIsUsedSilently) {
    two_languages();
    ral_file::write("ENGLISH.RAL", ral_file::build({"Y Yes", "N No", "Hello"}));
    ral_file::write("GERMAN.RAL", ral_file::build({"J Ja", "N Nein", "Hallo"}));
    bbs::session().d.LanguageNumber = 2;
    bbs::select_language();
    EXPECT_EQ(said, "");
    // The pause goes with the fallback message, so a language that opens at once costs no time.
    EXPECT_EQ(platform::sim.elapsed_ms, 0u);
    EXPECT_EQ(bbs::language_name(), "Deutsch");
    // The text path comes from the record, while GERMAN.RAL itself was found in the current
    // directory.
    EXPECT_EQ(bbs::language_text_path(), "C:\\RA\\GER\\");
    EXPECT_EQ(bbs::language().PromptCount, 3);
    EXPECT_EQ(bbs::get_prompt(1), "J Ja");
    EXPECT_EQ(bbs::get_prompt(3), "Hallo");
}

TEST_F(Language, LanguageZeroFallsBackToLanguageOne) {
    two_languages();
    ral_file::write("ENGLISH.RAL", ral_file::build({"Y Yes", "N No", "Hello"}));
    // Records are counted from 1, so 0 names no record and is treated like a number past the end
    // of the table.
    bbs::session().d.LanguageNumber = 0;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry);
    EXPECT_EQ(platform::sim.elapsed_ms, 1000u);   // one second to read it
    EXPECT_EQ(bbs::language_name(), "English");
    EXPECT_EQ(bbs::get_prompt(3), "Hello");
}

TEST_F(Language, LanguageBeyondTheTableFallsBackToLanguageOne) {
    two_languages();
    ral_file::write("ENGLISH.RAL", ral_file::build({"Y Yes"}));
    bbs::session().d.LanguageNumber = 3;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry);
    EXPECT_EQ(bbs::language_name(), "English");
}

// A record becomes current before its file is looked for, so a missing file still changes the
// language name. A number outside the table changes nothing: after 0 and 9 the name is still the
// one left by 2.
TEST_F(Language, RecordWithMissingFileStaysCurrentUntilReplaced) {
    two_languages();
    ral_file::write("ENGLISH.RAL", ral_file::build({"Y Yes"}));
    EXPECT_FALSE(bbs::try_language(2));   // GERMAN.RAL is missing
    EXPECT_EQ(bbs::language_name(), "Deutsch");
    EXPECT_FALSE(bbs::try_language(0));
    EXPECT_FALSE(bbs::try_language(9));
    EXPECT_EQ(bbs::language_name(), "Deutsch");
    EXPECT_TRUE(bbs::try_language(1));
    EXPECT_EQ(bbs::language_name(), "English");
    EXPECT_EQ(bbs::language().PromptCount, 0);  // trying opens nothing for good

    bbs::session().d.LanguageNumber = 2;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry);
    EXPECT_EQ(bbs::language_name(), "English");
}

// Only the table is in sys; the language file stays in the current directory. The configured path
// ends in a DOS backslash and still has to lead to sys/ here.
TEST_F(Language, TableIsFoundInTheSystemDirectory) {
    fs::create_directory("sys");
    two_languages("sys/");
    ral_file::write("GERMAN.RAL", ral_file::build({"J Ja"}));
    bbs::config().SystemDirectory = "sys\\";
    bbs::session().d.LanguageNumber = 2;
    bbs::select_language();
    EXPECT_EQ(said, "");
    EXPECT_EQ(bbs::get_prompt(1), "J Ja");
}

TEST_F(Language, LanguageOneUnusableTriesTheDefaultFile) {
    ral_file::write("LANGUAGE.RA", ral_file::record("Klingon", "KLINGON.RAL", "") +
                                       ral_file::record("Deutsch", "GERMAN.RAL", ""));
    // Written in lower case but asked for as ENGLISH.RAL, so the lookup has to ignore case.
    // GERMAN.RAL and KLINGON.RAL don't exist, which takes the choice through both fallbacks.
    ral_file::write("english.ral", ral_file::build({"Y Yes", "N No", "Default hello"}));
    bbs::session().d.LanguageNumber = 2;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry + msg_default + "ENGLISH.RAL\r\n");
    EXPECT_EQ(platform::sim.elapsed_ms, 1000u);   // one second to read it
    EXPECT_EQ(bbs::language_name(), "Default");
    EXPECT_EQ(bbs::language().current.RalFileName.str(), "ENGLISH.RAL");
    EXPECT_EQ(bbs::language_text_path(), "");
    EXPECT_EQ(bbs::get_prompt(3), "Default hello");
}

TEST_F(Language, DefaultFileNameIsASetting) {
    ral_file::write("FRANCAIS.RAL", ral_file::build({"O Oui"}));
    // The message shows the setting with its blanks, but the name that is opened and stored has
    // them trimmed.
    setenv("VELK_DEFAULT_RAL", "  FRANCAIS.RAL ", 1);
    bbs::select_language();
    EXPECT_EQ(said, msg_retry + msg_default + "  FRANCAIS.RAL \r\n");
    EXPECT_EQ(bbs::language().current.RalFileName.str(), "FRANCAIS.RAL");
    EXPECT_EQ(bbs::get_prompt(1), "O Oui");
}

TEST_F(Language, NothingUsableLeavesTheDefaults) {
    two_languages();   // neither of its files exists
    bbs::session().d.LanguageNumber = 1;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry + msg_default + "ENGLISH.RAL\r\n" + msg_none);
    // One second for the retry message and one for the final warning; the message about the
    // default file adds none, as the tests that stop there show.
    EXPECT_EQ(platform::sim.elapsed_ms, 2000u);
    EXPECT_EQ(bbs::language().PromptCount, 0);
    // The name is "Default" even though no file was opened, so it doesn't prove that one is in
    // use. A PromptCount of 0 tells that.
    EXPECT_EQ(bbs::language_name(), "Default");
    EXPECT_EQ(bbs::get_prompt(68), "YN= Continue? [Yep/nope/=]");
    EXPECT_EQ(bbs::get_prompt(70), "");
}

TEST_F(Language, BlankDefaultNameIsNotTried) {
    // Blanks trim down to an empty name. The message about the default is still printed, and the
    // warning follows it.
    setenv("VELK_DEFAULT_RAL", "   ", 1);
    bbs::select_language();
    EXPECT_EQ(said, msg_retry + msg_default + "   \r\n" + msg_none);
    EXPECT_EQ(bbs::language().current.RalFileName.str(), "");
}

TEST_F(Language, BuiltInDefaults) {
    // No language is open here, so every text comes from the built-in table. Numbers that have no
    // text there give an empty string, from 0 up to 65535, the largest value the argument can
    // hold.
    struct { uint16_t n; const char* text; } cases[] = {
        {0, ""},
        {1, "Y Yes"},
        {2, "N No"},
        {3, ""},
        {37, "Sorry, but your access to this system has been suspended by the sysop."},
        {40, "minutes"},
        {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
        {65, "WARNING -- Time remaining:"},
        {66, "* User Inactivity Timeout, Disconnecting *"},
        {67, "You are about to be disconnected for inactivity!"},
        {69, "Sysop breaking in for a chat:"},
        {70, ""},
        {71, "Sysop chat mode ended"},
        {98, "Choose a user (enter the line number): "},
        {99, "Sorry, there isn't anyone on that line"},
        {100, "doesn't wish to be disturbed."},
        {101, ""},
        {102, "Message to"},
        {103, "maximum 1 line"},
        {104, "Aborted."},
        {105, "Processing..."},
        {106, "Message sent"},
        {117, "ON "},
        {118, "OFF"},
        {168, "Callers On-Line to"},
        {169, "Name                         Line   BaudRate   Status     Location"},
        {170, "Browsing"},
        {171, "File Xfer"},
        {172, "Messages"},
        {173, "Door"},
        {174, "Sysop Chat"},
        {175, "Quest'naire"},
        {251, "Sunday"},
        {254, "Wednesday"},
        {257, "Saturday"},
        {258, "Press (Enter) to continue:"},
        {384, "Jan"},
        {389, "Jun"},
        {395, "Dec"},
        {396, ""},
        {477, "DD-MM-YY"},
        {478, "MM-DD-YY"},
        {479, "YY-MM-DD"},
        {480, "DD-Mmm-YY"},
        {489, "Nobody"},
        {65535, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(bbs::get_prompt(c.n), c.text) << c.n;
}

// Selects a language file with the given bytes as the default file.
class LanguageFile : public Language {
protected:
    // No LANGUAGE.RA is written, so select_language falls through to ENGLISH.RAL as the default
    // file. The fallback messages this prints are not checked.
    void use(const std::string& bytes) {
        ral_file::write("ENGLISH.RAL", bytes);
        bbs::select_language();
    }
};

TEST_F(LanguageFile, PromptsByTheIndexWords) {
    // Joined in pieces because a single literal would end at its first NUL when turned into a
    // string. The NULs and the 255 after "Bye" are dropped again on reading.
    const std::string ends_in_nul_and_255 = std::string("Bye") + '\0' + '\xFF' + '\0';
    use(ral_file::build({"", "N Nein", ends_in_nul_and_255, "x", "", "last one\xFF"}));
    EXPECT_EQ(bbs::language().PromptCount, 6);
    // An empty stored text gives way to the built-in one. Prompt 5 is stored empty too, but has no
    // built-in text and so stays empty.
    EXPECT_EQ(bbs::get_prompt(1), "Y Yes");   // stored empty: the default
    EXPECT_EQ(bbs::get_prompt(2), "N Nein");
    EXPECT_EQ(bbs::get_prompt(3), "Bye");
    EXPECT_EQ(bbs::get_prompt(4), "x");
    EXPECT_EQ(bbs::get_prompt(5), "");
    EXPECT_EQ(bbs::get_prompt(6), "last one");  // runs to the end of the file
    EXPECT_EQ(bbs::get_prompt(7), "");          // beyond the count
    EXPECT_EQ(bbs::get_prompt(68), "YN= Continue? [Yep/nope/=]");
}

TEST_F(LanguageFile, PositionsPastTheFirstPages) {
    // Index words above 255 carry the BBS's correction for each 256.
    std::vector<std::string> prompts;
    // With 400 prompts the count and the index words take 2 + 2 * 400 = 802 bytes, so every text
    // starts well above 255 and each index word needs the correction.
    for (int i = 1; i <= 400; ++i) prompts.push_back("Prompt number " + std::to_string(i));
    use(ral_file::build(prompts));
    // The word for prompt n is at byte 2 * n, so 127 and 128 lie on either side of byte 256, and
    // 255 and 256 on either side of byte 512. 400 is the last prompt and has no next word to end
    // it.
    for (uint16_t n : {1, 2, 127, 128, 255, 256, 399, 400})
        EXPECT_EQ(bbs::get_prompt(n), "Prompt number " + std::to_string(n)) << n;
}

// The length is the next start less this start less 1, kept in one byte: 300 - 256 = 44. The next
// prompt has its own index word, so it isn't affected.
TEST_F(LanguageFile, TextsOverTwoHundredFiftyFiveCharactersWrap) {
    // The length is a byte: a 300-character text comes out as its first 44.
    const std::string long_text(300, 'L');
    use(ral_file::build({long_text, "after"}));
    EXPECT_EQ(bbs::get_prompt(1), std::string(44, 'L'));
    EXPECT_EQ(bbs::get_prompt(2), "after");
}

TEST_F(LanguageFile, DamagedIndexWordsStayInsideTheFile) {
    // one\0 two\0 three\0 four\0 five: texts at 12, 16, 20, 26 and 31.
    std::string f = ral_file::build({"one", "two", "three", "four", "five"});
    ral_file::put_word(f, 2, 0xFFFF);                    // prompt 1 starts past the end
    // Prompt 3 now starts at 26, so the length of prompt 2 is 26 - 33 - 1 = -8, which is 248 as a
    // byte. Only a few bytes follow position 33, so the read fails.
    ral_file::put_word(f, 4, ral_file::index_word(33));  // prompt 2 starts after its end
    ral_file::put_word(f, 6, ral_file::index_word(26));  // prompt 3 ends where it starts
    use(f);
    EXPECT_EQ(bbs::get_prompt(1), "");
    // Backwards and equal positions wrap to long lengths that run out of
    // file: a failed read, so empty.
    EXPECT_EQ(bbs::get_prompt(2), "");
    EXPECT_EQ(bbs::get_prompt(3), "");
    // Its own word and the one after it are untouched: 31 - 26 - 1 = 4 characters. Damage to a
    // word reaches just the prompt that starts there and the one that ends there.
    EXPECT_EQ(bbs::get_prompt(4), "four");
    EXPECT_EQ(bbs::get_prompt(5), "five");
}

// Equal positions give 0 - 1, which is 255 as a byte. The 600 z's make the file long enough for
// that read to succeed, where the short file in the test before made it fail.
TEST_F(LanguageFile, SelfPointingWordReadsAtMostAByteLength) {
    // A prompt whose end equals its start: 255 bytes, when the file has them.
    std::string f = ral_file::build({"one", "two", std::string(600, 'z')});
    ral_file::put_word(f, 4, 0);
    ral_file::put_word(f, 2, 0);
    use(f);
    const std::string p = bbs::get_prompt(1);
    EXPECT_EQ(p.size(), 255u);
    // A word of 0 leads to byte 1, so the text begins inside the count and the index. NULs at the
    // front are kept, and the text ends among the z's, so nothing is trimmed from its end.
    EXPECT_EQ(p, f.substr(1, 255));
}

// The count is reported as stored and not checked against the file size. Each prompt is looked up
// on its own, so prompt 1 still works, while the word for prompt 59999 would be at byte 119998.
TEST_F(LanguageFile, CountBeyondTheIndexTable) {
    std::string f = ral_file::build({"one", "two"});
    ral_file::put_word(f, 0, 60000);
    use(f);
    EXPECT_EQ(bbs::language().PromptCount, 60000);
    EXPECT_EQ(bbs::get_prompt(1), "one");
    EXPECT_EQ(bbs::get_prompt(59999), "");   // its index word is past the end
    EXPECT_EQ(bbs::get_prompt(60000), "");
}

TEST_F(LanguageFile, TooShortForACountMeansDefaultsOnly) {
    // No bytes and one byte can't hold the two-byte count, and two zero bytes hold a count of
    // zero. All three have to end the same way.
    for (const std::string& bytes : {std::string(), std::string(1, '\x05'), std::string(2, '\0')}) {
        use(bytes);
        EXPECT_EQ(bbs::language().PromptCount, 0) << bytes.size();
        EXPECT_EQ(bbs::get_prompt(1), "Y Yes");
        bbs::close_language();
    }
}

TEST_F(Language, TableShorterThanARecord) {
    ral_file::write("ENGLISH.RAL", ral_file::build({"Y Yes"}));
    // A record cut short doesn't count as a record, so language 1 is refused although ENGLISH.RAL
    // exists. The same file then opens as the default, without a record.
    ral_file::write("LANGUAGE.RA", ral_file::record("English", "ENGLISH.RAL", "").substr(0, 465));
    bbs::session().d.LanguageNumber = 1;
    bbs::select_language();
    EXPECT_EQ(said, msg_retry + msg_default + "ENGLISH.RAL\r\n");
    EXPECT_EQ(bbs::language_name(), "Default");
}

TEST_F(Language, CloseGoesBackToTheDefaults) {
    // "Ja" differs from the built-in "Y Yes", so prompt 1 shows which of the two is in use before
    // and after the close.
    ral_file::write("ENGLISH.RAL", ral_file::build({"Ja"}));
    bbs::select_language();
    EXPECT_EQ(bbs::get_prompt(1), "Ja");
    bbs::close_language();
    EXPECT_EQ(bbs::language().PromptCount, 0);
    EXPECT_EQ(bbs::get_prompt(1), "Y Yes");
    bbs::close_language();   // twice is harmless
}

}  // namespace

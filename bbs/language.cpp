// Choosing the caller's language file and reading prompts out of it. The
// file stays open for the whole call; a prompt it does not give falls back to
// the English text the door carries itself.
#include "bbs/language.h"

#include <cstring>

#include "common/text.h"
#include "posix/env.h"
#include "pc/halt.h"
#include "pc/pc.h"
#include "pc/stdtext.h"

namespace velk::bbs {

namespace {

// Other programs may still read the table and the language file while the door has them open, but
// not write them.
constexpr uint8_t read_deny_write = platform::open_read | platform::share_deny_write;

struct default_prompt {
    uint16_t number;
    const char* text;
};

// The prompts the door itself asks for, in case the language file lacks them.
constexpr default_prompt defaults[] = {
    {1, "Y Yes"},
    {2, "N No"},
    {37, "Sorry, but your access to this system has been suspended by the sysop."},
    {40, "minutes"},
    {64, "Sorry, daily time limit exceeded -- call back tomorrow."},
    {65, "WARNING -- Time remaining:"},
    {66, "* User Inactivity Timeout, Disconnecting *"},
    {67, "You are about to be disconnected for inactivity!"},
    {68, "YN= Continue? [Yep/nope/=]"},
    {69, "Sysop breaking in for a chat:"},
    {71, "Sysop chat mode ended"},
    {98, "Choose a user (enter the line number): "},
    {99, "Sorry, there isn't anyone on that line"},
    {100, "doesn't wish to be disturbed."},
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
    {252, "Monday"},
    {253, "Tuesday"},
    {254, "Wednesday"},
    {255, "Thursday"},
    {256, "Friday"},
    {257, "Saturday"},
    {258, "Press (Enter) to continue:"},
    {384, "Jan"},
    {385, "Feb"},
    {386, "Mar"},
    {387, "Apr"},
    {388, "May"},
    {389, "Jun"},
    {390, "Jul"},
    {391, "Aug"},
    {392, "Sep"},
    {393, "Oct"},
    {394, "Nov"},
    {395, "Dec"},
    {477, "DD-MM-YY"},
    {478, "MM-DD-YY"},
    {479, "YY-MM-DD"},
    {480, "DD-Mmm-YY"},
    {489, "Nobody"},
};

// A number the table lacks gives empty text, so get_prompt can return an empty prompt.
std::string default_text(uint16_t n) {
    for (const auto& d : defaults)
        if (d.number == n) return d.text;
    return {};
}

// The file tried when neither the caller's language nor language 1 works.
std::string default_ral_name() {
    std::string name = platform::get_env("VELK_DEFAULT_RAL");
    return name.empty() ? "ENGLISH.RAL" : name;
}

// Exactly n bytes from position pos, or false.
bool read_at(platform::dos_file& f, int64_t pos, void* buf, size_t n) {
    // A read that ends early can still succeed, so got must match n as well.
    size_t got = 0;
    return platform::dos_seek(f, pos) == platform::io_ok &&
           platform::dos_read(f, buf, n, got) == platform::io_ok && got == n;
}

// Low byte first, whatever the host's byte order: the bytes 34 12 (hex) give 0x1234.
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// An index word stands for a file position in the BBS's own arithmetic.
uint16_t index_position(uint16_t w) { return static_cast<uint16_t>(w - w / 256 + 1); }

bool can_open(std::string_view name) {
    platform::dos_file f;
    return platform::dos_open(f, name, read_deny_write) == platform::io_ok;
}

void pause_a_second() { platform::pc.delay_ms(1000); }

}  // namespace

// Loads record n of the language table into current and tells whether its language file opens. The
// table is tried under its bare name first, then in the system directory.
bool try_language(uint8_t n) {
    platform::dos_file table;
    if (platform::dos_open(table, "Language.Ra", read_deny_write) != platform::io_ok &&
        platform::dos_open(table, bbs::config().SystemDirectory + "Language.Ra", read_deny_write) !=
            platform::io_ok)
        return false;
    int64_t size = 0;
    // Records are numbered from 1, so n 0 is refused, and only whole records count: a table of
    // 1000 bytes holds two (1000 / 466), so n 3 fails. Record 2 is then read from byte 466.
    bool have = platform::dos_size(table, size) == platform::io_ok && n != 0 &&
                size / static_cast<int64_t>(language_record_size) >= n;
    uint8_t record[language_record_size];
    have = have && read_at(table, int64_t{n - 1} * language_record_size, record, sizeof record);
    if (!have) return false;
    // The record read stays current even when its language file is missing.
    std::memcpy(&language().current, record, sizeof record);
    return can_open(language().current.RalFileName.str());
}

// Tries the caller's language, then language 1, then the fallback name, and keeps the file that
// worked open for get_prompt. The previous file is closed first, while PromptCount still tells
// that ral is open.
void select_language() {
    close_language();
    if (!try_language(bbs::session().d.LanguageNumber)) {
        platform::out_line("Unable to use requested .RAL file. Trying language 1.");
        pause_a_second();
        if (!try_language(1)) {
            std::string fallback = default_ral_name();
            platform::out_line("Unable to use language 1. Trying " + fallback);
            // A failed try_language may have left its record in current, so that is cleared before
            // the default names go in.
            language().current = language_record{};
            language().current.LanguageName.set("Default");
            language().current.RalFileName.set(common::trim(fallback));
            if (language().current.RalFileName.empty() || !can_open(language().current.RalFileName.str())) {
                platform::out_line("WARNING: Unable to open any .RAL file. Some text may be suppressed!");
                pause_a_second();
                return;
            }
        }
    }
    if (language().current.RalFileName.empty()) return;
    int result = platform::dos_open(language().ral, language().current.RalFileName.str(), read_deny_write);
    if (result != platform::io_ok) platform::run_error(result);
    uint8_t count[2];
    // The first two bytes hold the number of prompts; if they cannot be read, PromptCount keeps
    // the 0 that close_language set.
    if (read_at(language().ral, 0, count, sizeof count)) language().PromptCount = word_at(count);
    // A file too short for its prompt count, or one that counts none, is no
    // language file: defaults only, and nothing left open.
    if (language().PromptCount == 0) platform::dos_close(language().ral);
}

std::string get_prompt(uint16_t n) {
    std::string text;
    if (n != 0 && n <= language().PromptCount) {
        uint8_t words[4];
        bool last = n == language().PromptCount;
        int64_t size = 0;
        // Index word n sits at byte 2 * n, so word 1 follows the count directly. The next word
        // tells where the prompt ends; the last prompt has none, so the file size is fetched
        // instead.
        if (!read_at(language().ral, 2 * int64_t{n}, words, last ? 2 : 4) ||
            (last && platform::dos_size(language().ral, size) != platform::io_ok))
            return {};
        uint16_t start = index_position(word_at(words));
        uint16_t end = last ? static_cast<uint16_t>(size + 1) : index_position(word_at(words + 2));
        // Index words 100 and 111 give start 101 and end 112, so length is 10 and the byte before
        // the next start is left out. For the last prompt, size 200 and start 180 give 201 - 180 -
        // 1 = 20, up to the end of the file. The cast keeps length within the 255 bytes of buf.
        size_t length = static_cast<uint8_t>(end - start - 1);
        char buf[255];
        if (!read_at(language().ral, start, buf, length)) return {};
        // Trailing 0 and 255 bytes are dropped as padding. The cast matters where char is signed,
        // since the byte 255 would compare as -1.
        while (length > 0 && (buf[length - 1] == 0 || static_cast<uint8_t>(buf[length - 1]) == 255))
            --length;
        text.assign(buf, length);
    }
    // Text is empty for a number outside the file and for a prompt that was nothing but padding;
    // both get the built-in text.
    return text.empty() ? default_text(n) : text;
}

// PromptCount above 0 marks ral as open, so a second call closes nothing.
void close_language() {
    if (language().PromptCount != 0) platform::dos_close(language().ral);
    language().PromptCount = 0;
}

std::string language_name() { return language().current.LanguageName.str(); }

std::string language_text_path() { return language().current.LanguageTextPath.str(); }

}  // namespace velk::bbs

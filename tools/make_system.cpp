// velk-bbs make: a complete system directory as the BBS would leave it for
// the door, from a short description and sensible defaults for the rest.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bbs/drop_writers.h"
#include "bbs/records.h"
#include "bbs/useron.h"
#include "bbs/language.h"
#include "posix/dosfile.h"
#include "tools/bbs.h"

namespace velk::tools {

namespace {

#pragma pack(push, 1)
// The BBS's user file, as far as anyone reads it; the rest of each record
// is left zero.
struct users_record {
    // With their length bytes the two texts take 36 and 26 bytes, so the reserved part begins at
    // byte 62.
    bbs::ptext<35> Name;
    bbs::ptext<25> Location;
    uint8_t reserved_62[96];
};
// Message base totals: the three words first, then one count per board.
struct msginfo_record {
    // Packed, this is 203 words or 406 bytes, written to MSGINFO.BBS as it lies in memory.
    uint16_t LowMsg, HighMsg, TotalMsgs;
    uint16_t ActiveMsgs[200];
};
#pragma pack(pop)
// write_users writes its array straight from memory, so this size is also the distance between
// records in USERS.BBS: 36 + 26 + 96.
static_assert(sizeof(users_record) == 158);

// The per-level limits written to LIMITS.CTL: level, daily minutes, then
// the values for local/300, 1200, 2400, 4800 and 9600 bps. The last line
// leaves its speeds to the repeat rule.
struct limits_line {
    int level, daily;
    std::vector<int> speeds;
};
// Serves both write_limits, which prints it, and derive_speed_limit, which looks the caller up in
// it, so file and record agree. Each row needs at least one speed, because the lookup takes the
// last one for columns beyond the row's end.
const limits_line limits_table[] = {
    {5, 10, {0, 0, 0, 0, 0}},
    {10, 30, {100, 100, 200, 300, 400}},
    {50, 45, {200, 200, 400, 600, 800}},
    {100, 60, {500, 500, 1000, 1500, 2000}},
    {200, 90, {1000, 1000, 2000, 3000, 4000}},
    {32000, 999, {9999}},
};

// Goes to the file exactly as written here, so each line carries its own CR and LF.
const char* const page_tune =
    "; PAGE.RA - what the speaker plays while a caller pages the sysop.\r\n"
    "; TONE frequency duration, WAIT duration; durations in 1/100 s.\r\n"
    "TONE 523 15\r\n"
    "TONE 659 15\r\n"
    "TONE 784 15\r\n"
    "TONE 1047 30 ; top C\r\n"
    "WAIT 40\r\n";

// Prompts in the English language file: every number the door may ask for
// by itself, with the texts it would use without a language file.
constexpr uint16_t ral_prompts = 500;

// Everything the writers need, filled in order by set_defaults, read_description and
// derive_speed_limit. The first three members are images that go to disk byte for byte; most of
// the others supply values that those images do not hold.
struct system_files {
    bbs::exitinfo_image e{};
    bbs::config_image c{};
    bbs::language_record language{};
    std::string bbs_name = "The Stand-in BBS";
    int com_port = 1;
    int node = 1;
    std::string other_caller = "Ford Prefect";
    int other_node = 2;
    int users = 12;
    int page_stat = 1;
    int low_msg = 1, high_msg = 1234, total_msgs = 1187;
    // A separate flag, because a SpeedLimit of 0 in the description is a valid choice and could
    // not be told from one never set.
    bool speed_limit_given = false;
};

// Returns false in every case, so a caller can report and give up in one return statement.
bool fail(const std::string& what) {
    std::fprintf(stderr, "velk-bbs: %s\n", what.c_str());
    return false;
}

// The field itself, or one of a group such as PagingStart.Sun for
// PagingStart.
bool in_group(const field& f, const std::string& name) {
    // For "PagingStart", eleven characters long, "PagingStart.Sun" matches because its character
    // 11 is the dot. The size is compared first, which keeps that index in range. "Paging" matches
    // nothing, as the character after it is an S.
    const std::string_view fname = f.name;
    return same_name(fname, name) ||
           (fname.size() > name.size() && fname[name.size()] == '.' && same_name(fname.substr(0, name.size()), name));
}

// Sets a default field, or all of its group; only a path can fail to fit,
// when DIR is too long.
bool set_default(void* record, std::span<const field> table, const std::string& name, const std::string& value) {
    // The record and the table must belong together, since set_field trusts the offsets. A name
    // that matches no field changes nothing and still returns true, so a misspelt default goes
    // unnoticed.
    std::string error;
    for (const field& f : table)
        if (in_group(f, name) && !set_field(static_cast<uint8_t*>(record), f, value, error))
            return fail(error + " (the directory name is too long for the BBS's files)");
    return true;
}

void set_bit(uint8_t& byte, uint8_t mask, bool on) { byte = on ? byte | mask : byte & ~mask; }

// A caller who has been here before, on a single-line system, on a local
// session with ANSI.
bool set_defaults(system_files& s, const std::string& dir) {
    // The values are texts so that they pass through the same parsing and checks as a description.
    // Baud is not listed and stays 0, which derive_speed_limit treats as a local session.
    const char* const caller[][2] = {
        {"TotalCalls", "4711"},      {"LastCaller", "Trillian Astra"}, {"UserName", "Arthur Dent"},
        {"Location", "Islington, London"}, {"DataPhone", "555-0142"},  {"VoicePhone", "555-0199"},
        {"LastTime", "21:14"},       {"LastDate", "12-18-26"},       {"Attribute", "$0E"},
        {"FlagsA", "$03"},           {"NetmailCredit", "25"},        {"MsgsPosted", "17"},
        {"HighRead", "1180"},        {"SecurityLevel", "100"},       {"TimesCalled", "42"},
        {"UploadFiles", "3"},        {"DownloadFiles", "11"},        {"UploadKB", "128"},
        {"DownloadKB", "2048"},      {"TimeUsedToday", "15"},        {"ScreenLength", "24"},
        {"Attribute2", "$01"},       {"Group", "1"},                 {"EventStatus", "1"},
        {"EventTime", "04:30"},      {"EventErrorLevel", "99"},      {"TimeLeft", "45"},
        {"Handle", "Earthman"},      {"Comment", "Always carries a towel"},
        {"FirstCallDate", "03-14-94"}, {"BirthDate", "07-04-70"},    {"F6Date", "01-01-27"},
        {"LanguageNumber", "1"},     {"DateFormat", "1"},
    };
    for (const auto& [name, value] : caller)
        if (!set_default(&s.e, exitinfo_fields(), name, value)) return false;

    // File names are joined to dir directly, so dir must already end in "/". PagingStart and
    // PagingEnd name groups, and one entry sets all seven days.
    const std::string system[][2] = {
        {"PagingStart", "08:00"},     {"PagingEnd", "22:00"},        {"TextFilesPath", dir + "TEXT/"},
        {"MsgBasePath", dir},         {"SysPath", dir},              {"SysopName", "Sam Sysop"},
        {"LogFileName", dir + "RA.LOG"}, {"DirectVideoOn", "1"},     {"PageLength", "30"},
        {"StatusFore", "0"},          {"StatusBack", "3"},           {"WantChatFore", "15"},
        {"WantChatBack", "4"},        {"SpeedSuffix", "ARQ/V.42"},
    };
    for (const auto& [name, value] : system)
        if (!set_default(&s.c, config_fields(), name, value)) return false;

    // RalFileName is also the path make_system later hands to write_ral, so the record and the
    // prompt file stay together.
    return set_default(&s.language, language_fields(), "LanguageName", "English") &&
           set_default(&s.language, language_fields(), "RalFileName", dir + "ENGLISH.RAL") &&
           set_default(&s.language, language_fields(), "LanguageTextPath", dir + "TEXT/");
}

// One `Field = value` of the description: the stand-in's own settings
// first, then any field of EXITINFO.BBS, CONFIG.RA or the language record
// by name. A name like PagingStart sets all seven days.
bool apply_setting(system_files& s, const std::string& name, const std::string& value, std::string& error) {
    // Shared by the two helpers below, which each parse the value into it before use.
    int64_t n = 0;
    // The target is written only after the value has parsed and lies in range, so a bad line
    // leaves the earlier setting. The limits are also what make the later casts to 16 bits in
    // write_msginfo lossless.
    auto number = [&](int& target, int lo, int hi) {
        if (!parse_number(value, n) || n < lo || n > hi) {
            error = name + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi);
            return false;
        }
        target = static_cast<int>(n);
        return true;
    };
    // parse_number turns yes and no into 1 and 0. Only the bits of the mask change: "Ansi = no"
    // takes the default Attribute $0E to $06.
    auto flag = [&](uint8_t& byte, uint8_t mask) {
        if (!parse_number(value, n) || n < 0 || n > 1) {
            error = name + " is yes or no";
            return false;
        }
        set_bit(byte, mask, n != 0);
        return true;
    };
    auto is = [&](const char* key) { return same_name(key, name); };
    // These two are plain strings outside any record, so they resolve escapes themselves and have
    // no length limit here. An empty OtherCaller is allowed and leaves that caller out of
    // USERON.BBS and USERS.BBS.
    if (is("SystemName")) return s.bbs_name = unescape_text(value), true;
    if (is("OtherCaller")) return s.other_caller = unescape_text(value), true;
    if (is("ComPort")) return number(s.com_port, 0, 9);
    if (is("Node")) return number(s.node, 0, 255);
    if (is("OtherNode")) return number(s.other_node, 0, 255);
    if (is("Users")) return number(s.users, 0, 100000);
    if (is("PageStat")) return number(s.page_stat, 0, 255);
    if (is("LowMsg")) return number(s.low_msg, 0, 65535);
    if (is("HighMsg")) return number(s.high_msg, 0, 65535);
    if (is("TotalMsgs")) return number(s.total_msgs, 0, 65535);
    // These switches change one bit of a byte that can also be set whole. Lines apply in order, so
    // a later "Attribute = ..." replaces what Ansi and ClearScreen have set.
    if (is("Ansi")) return flag(s.e.Attribute, 0x08);
    if (is("ClearScreen")) return flag(s.e.Attribute, 0x02);
    if (is("Avatar")) return flag(s.e.Attribute2, 0x02);

    if (const field* f = find_field(exitinfo_fields(), name)) {
        // Compared by offset, since the name may come in any mix of cases. From here on
        // derive_speed_limit leaves the value alone.
        if (f->offset == offsetof(bbs::exitinfo_image, SpeedLimit)) s.speed_limit_given = true;
        return set_field(reinterpret_cast<uint8_t*>(&s.e), *f, value, error);
    }
    if (const field* f = find_field(language_fields(), name))
        return set_field(reinterpret_cast<uint8_t*>(&s.language), *f, value, error);
    // The loop goes through the whole table instead of stopping at the first match, because a
    // group name stands for several fields.
    bool found = false;
    for (const field& f : config_fields()) {
        if (!in_group(f, name)) continue;
        if (!set_field(reinterpret_cast<uint8_t*>(&s.c), f, value, error)) return false;
        found = true;
    }
    if (!found) error = "no field called " + name;
    return found;
}

// Stops at the first bad line and reports it with its number. Settings from the lines before it
// remain in s, but make_system then ends without writing the files.
bool read_description(system_files& s, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The file is opened as binary and getline stops at LF, so a CR from a DOS text file would
        // otherwise end up in the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(" \t");
        // Skipped lines still count, because continue runs the loop's increment. Only a ";" or "#"
        // at the start of a line marks a comment; later ones belong to the value.
        if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
        // The first "=" divides the line, so a value may itself contain one.
        const size_t eq = line.find('=');
        std::string error;
        if (eq == std::string::npos) {
            error = "expected Field = value";
        } else {
            // Searches backwards from just before the "=". In "  Node = 3" the name starts at 2
            // and the "=" is at 7, so the search ends at 5 and the length is 5 + 1 - 2 = 4.
            const size_t name_end = line.find_last_not_of(" \t", eq == 0 ? 0 : eq - 1);
            const std::string name = line.substr(start, name_end == std::string::npos ? 0 : name_end + 1 - start);
            const size_t value_start = line.find_first_not_of(" \t", eq + 1);
            const size_t value_end = line.find_last_not_of(" \t");
            // Nothing after the "=" gives an empty value: that clears a text field, while a number
            // field refuses it.
            const std::string value =
                value_start == std::string::npos ? std::string() : line.substr(value_start, value_end + 1 - value_start);
            // Success moves on to the next line; both kinds of failure fall through to the one
            // report below.
            if (apply_setting(s, name, value, error)) continue;
        }
        return fail(path + ":" + std::to_string(number) + ": " + error);
    }
    return true;
}

// The caller's limit at its level and speed, as LIMITS.CTL says it.
void derive_speed_limit(system_files& s) {
    if (s.speed_limit_given) return;
    // Takes the highest level not above the caller's: 75 uses the row for 50. Below level 5 no row
    // fits and SpeedLimit keeps its value.
    const limits_line* best = nullptr;
    for (const limits_line& l : limits_table)
        if (l.level <= s.e.SecurityLevel && (!best || l.level > best->level)) best = &l;
    // Stays -1 for a speed without a column, such as 19200, and then no limit is set.
    int column = -1;
    switch (s.e.Baud) {
        case 0: case 300: column = 0; break;
        case 1200: column = 1; break;
        case 2400: column = 2; break;
        case 4800: column = 3; break;
        case 9600: column = 4; break;
    }
    // Level 100 at 2400 bps takes column 2 of its row, 1000. At level 32000 the only entry is
    // index 0, so a column of 4 is cut to 0 and gives 9999.
    if (best && column >= 0)
        s.e.SpeedLimit = static_cast<uint16_t>(best->speeds[std::min<size_t>(column, best->speeds.size() - 1)]);
}

bool write_bytes(const std::string& path, const void* data, size_t n) {
    platform::dos_file f;
    // A file some node holds open stays as it is, as it would under the BBS.
    int result = platform::io_ok;
    // Opening with all sharing denied fails while another node has the file open, so dos_create is
    // not reached. The probe must be closed again first, or its own lock could stand in the way of
    // the create.
    if (platform::dos_exists(path) &&
        (result = platform::dos_open(f, path, platform::open_read_write | platform::share_deny_all)) == platform::io_ok)
        result = platform::dos_close(f);
    if (result == platform::io_ok) result = platform::dos_create(f, path);
    if (result == platform::io_ok) {
        result = platform::dos_write(f, data, n);
        // Closed even after a failed write, so the handle is not left open. The write's error is
        // the one reported; the close result counts only if the write went well.
        const int closed = platform::dos_close(f);
        if (result == platform::io_ok) result = closed;
    }
    return result == platform::io_ok || fail("cannot write " + path + " (I/O error " + std::to_string(result) + ")");
}

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets its CR and LF as well.
    for (const std::string& l : lines) text += l + "\r\n";
    return write_bytes(path, text.data(), text.size());
}

bool write_dorinfo(const system_files& s, const std::string& dir) {
    // Built from the same records that go into EXITINFO.BBS and CONFIG.RA, so the drop files
    // agree. The two masks are those the Ansi and Avatar settings change.
    const std::string text = bbs::dorinfo_text({
        .bbs_name = s.bbs_name,
        .sysop_name = s.c.SysopName.str(),
        .com_port = s.com_port,
        .baud = s.e.Baud,
        .wants_chat = s.e.WantsChat != 0,
        .user_name = s.e.UserName.str(),
        .location = s.e.Location.str(),
        .ansi = (s.e.Attribute & 0x08) != 0,
        .avatar = (s.e.Attribute2 & 0x02) != 0,
        .security = s.e.SecurityLevel,
        .minutes_left = s.e.TimeLeft,
    });
    return write_bytes(dir + "DORINFO1.DEF", text.data(), text.size());
}

bool write_limits(const std::string& dir) {
    std::vector<std::string> lines = {
        "; LIMITS.CTL - daily time and per-speed limits by security level",
        ";",
        "; Level  Daily  Local/300   1200   2400   4800   9600",
    };
    for (const limits_line& l : limits_table) {
        char buf[128];
        int n = std::snprintf(buf, sizeof buf, "%7d  %5d", l.level, l.daily);
        // n is the length so far and so the place where the next column starts. The widest row of
        // the table takes 14 + 11 + 4 * 7 = 53 characters, well inside the buffer; longer rows or
        // numbers need that sum checked again.
        for (size_t k = 0; k < l.speeds.size(); ++k)
            n += std::snprintf(buf + n, sizeof buf - n, k == 0 ? "  %9d" : "  %5d", l.speeds[k]);
        lines.push_back(buf);
    }
    return write_lines(dir + "LIMITS.CTL", lines);
}

// Index word w of a prompt at file position p: the door reads it back as
// w - (w div 256) + 1.
uint16_t index_word(size_t p) {
    // The low byte runs only from 0 to 254, which makes the reading rule exact. For p = 1002, 1001
    // is 3 * 255 + 236, so w = 3 * 256 + 236 = 1004, and 1004 - 3 + 1 is 1002 again. p must be at
    // least 1, and past 65280 the word no longer fits 16 bits.
    return static_cast<uint16_t>((p - 1) / 255 * 256 + (p - 1) % 255);
}

bool write_ral(const std::string& path) {
    // Room for the count word and one index word per prompt; the texts are appended behind it, so
    // the first one starts at 2 + 2 * 500 = 1002.
    std::vector<uint8_t> file(2 + 2 * ral_prompts);
    file[0] = ral_prompts & 0xFF;
    file[1] = ral_prompts >> 8;
    for (uint16_t n = 1; n <= ral_prompts; ++n) {
        // The file's size before appending is the position of this prompt, so the word must be
        // worked out before the text goes in.
        const uint16_t w = index_word(file.size());
        // Prompts count from 1 and the count word fills bytes 0 and 1, so the word for prompt n
        // falls at 2 * n without a correction.
        file[2 * n] = w & 0xFF;
        file[2 * n + 1] = w >> 8;
        const std::string text = bbs::get_prompt(n);
        file.insert(file.end(), text.begin(), text.end());
        if (n < ral_prompts) file.push_back(0);  // the last prompt runs to the end of the file
    }
    return write_bytes(path, file.data(), file.size());
}

bool write_useron(const system_files& s, const std::string& dir) {
    std::vector<bbs::useron_record> online;
    // The other caller comes first when there is one; the caller's own entry always follows.
    if (!s.other_caller.empty()) online.push_back(bbs::useron_entry(s.other_caller, s.other_node));
    online.push_back(bbs::useron_entry(s.e.UserName.str(), s.node));
    return write_bytes(dir + "USERON.BBS", online.data(), online.size() * sizeof(bbs::useron_record));
}

bool write_users(const system_files& s, const std::string& dir) {
    const char* const regulars[][2] = {
        {"Slartibartfast", "Magrathea"}, {"Tricia McMillan", "Islington, London"},
        {"Marvin", "Sirius Cybernetics"}, {"Eddie Computer", "Heart of Gold"},
    };
    std::vector<users_record> users(s.users);
    // The position decides who a record is: sysop, caller, other caller, the four regulars at 3 to
    // 6, then numbered names. The default 12 users end with "Caller 8" to "Caller 12". Fewer than
    // two users leave the caller out of the file.
    for (int i = 0; i < s.users; ++i) {
        users_record& u = users[i];
        if (i == 0) {
            u.Name.set(s.c.SysopName.str());
            u.Location.set("The Stand-in BBS");
        } else if (i == 1) {
            u.Name.set(s.e.UserName.str());
            u.Location.set(s.e.Location.str());
        } else if (i == 2 && !s.other_caller.empty()) {
            u.Name.set(s.other_caller);
            // Index 2 also arrives here when there is no other caller; the test for i >= 3 keeps
            // it from reading before the array and sends it on to become "Caller 3".
            u.Location.set("Betelgeuse");
        } else if (i - 3 < static_cast<int>(std::size(regulars)) && i >= 3) {
            u.Name.set(regulars[i - 3][0]);
            u.Location.set(regulars[i - 3][1]);
        } else {
            u.Name.set("Caller " + std::to_string(i + 1));
            u.Location.set("Somewhere");
        }
    }
    return write_bytes(dir + "USERS.BBS", users.data(), users.size() * sizeof(users_record));
}

bool write_msginfo(const system_files& s, const std::string& dir) {
    msginfo_record m{};
    m.LowMsg = static_cast<uint16_t>(s.low_msg);
    m.HighMsg = static_cast<uint16_t>(s.high_msg);
    m.TotalMsgs = static_cast<uint16_t>(s.total_msgs);
    // Puts all messages on the first board and leaves the others at 0, so the counts per board add
    // up to the total.
    m.ActiveMsgs[0] = m.TotalMsgs;
    return write_bytes(dir + "MSGINFO.BBS", &m, sizeof m);
}

}  // namespace

int make_system(const std::string& directory, const std::string& description) {
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // Only this call's error is tested below. That is enough, since TEXT cannot be made unless the
    // directory above it exists.
    std::filesystem::create_directories(std::filesystem::path(directory) / "TEXT", ec);
    if (ec) return fail("cannot make " + directory + ": " + ec.message()), 1;
    // The BBS's paths are host paths ending in "/", which the door takes as
    // they stand.
    std::string dir = std::filesystem::absolute(directory).lexically_normal().string();
    if (dir.empty() || dir.back() != '/') dir += '/';

    system_files s;
    // The order matters: the description overrides the defaults, and the speed limit needs the
    // final SecurityLevel and Baud.
    if (!set_defaults(s, dir)) return 1;
    if (!description.empty() && !read_description(s, description)) return 1;
    derive_speed_limit(s);

    // The chain stops at the first file that fails, and the ones written before it stay on disk.
    // The prompt file goes to the path in the language record, so a description that sets
    // RalFileName moves it.
    const bool ok = write_bytes(dir + "EXITINFO.BBS", &s.e, sizeof s.e) && write_dorinfo(s, dir) &&
                    write_bytes(dir + "CONFIG.RA", &s.c, sizeof s.c) && write_limits(dir) &&
                    write_bytes(dir + "LANGUAGE.RA", &s.language, sizeof s.language) &&
                    write_ral(s.language.RalFileName.str()) && write_useron(s, dir) && write_users(s, dir) &&
                    write_msginfo(s, dir) && write_lines(dir + "PAGESTAT.RA", {std::to_string(s.page_stat)}) &&
                    write_bytes(dir + "PAGE.RA", page_tune, std::strlen(page_tune));
    return ok ? 0 : 1;
}

}  // namespace velk::tools
